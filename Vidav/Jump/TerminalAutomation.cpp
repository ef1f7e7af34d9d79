#include "Vidav/Jump/TerminalAutomation.h"

#include "ZovirOrez/Jump/AppleScriptError.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <vector>

namespace vidav::TerminalAutomation {
namespace {

/// The run of spaces and tabs a line begins with.
std::string_view leadingBlanks(std::string_view line) {
    return line.substr(0, std::min(line.find_first_not_of(" \t"), line.size()));
}

/// Carries the string-literal state across one line: "--" outside a string ends the line's code.
bool insideStringAfter(std::string_view line, bool inside) {
    for (std::size_t index = 0; index < line.size(); ++index) {
        const char c = line[index];
        if (inside) {
            if (c == '\\')
                ++index;
            else if (c == '"')
                inside = false;
        } else if (c == '-' && index + 1 < line.size() && line[index + 1] == '-') {
            break;
        } else if (c == '"') {
            inside = true;
        }
    }
    return inside;
}

} // namespace

std::string applicationName(Target target) {
    switch (target) {
    case Target::terminal:
        return "Terminal";
    case Target::iterm2:
        return "iTerm2";
    case Target::ghostty:
        return "Ghostty";
    case Target::systemEvents:
        return "System Events";
    }
    return "Terminal";
}

std::string preservingPermissionErrors(std::string_view script) {
    std::vector<bool> tryHasHandler;
    bool inString = false;
    std::string out;
    std::size_t start = 0;
    while (true) {
        const auto end = script.find('\n', start);
        const std::string_view line =
            script.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!inString) {
            const auto code = trimmedSpacesAndTabs(line);
            if (code == "try") {
                tryHasHandler.push_back(false);
            } else if (code.starts_with("on error")) {
                if (!tryHasHandler.empty())
                    tryHasHandler.back() = true;
            } else if (code == "end try" && !tryHasHandler.empty()) {
                const bool handled = tryHasHandler.back();
                tryHasHandler.pop_back();
                if (!handled) {
                    const auto indent = leadingBlanks(line);
                    out.append(indent).append("on error ciMessage number ciNumber\n");
                    out.append(indent).append("    if ciNumber is -1743 or ciNumber is -25211 then error "
                                              "ciMessage number ciNumber\n");
                }
            }
        }
        out.append(line);
        inString = insideStringAfter(line, inString);
        if (end == std::string_view::npos)
            break;
        out.push_back('\n');
        start = end + 1;
    }
    return out;
}

JumpFailure classifyFailure(int code, std::string_view message, Target target, bool accessibilityTrusted) {
    const std::string name = applicationName(target);
    if (code == AppleScriptError::accessibilityRefused)
        return JumpFailure::accessibilityDenied(name);
    const auto accessibilityCheck = [&](const std::string& refusedFor) {
        return accessibilityTrusted ? JumpFailure::terminalScriptingError(AppleScriptError::eventNotHandled)
                                    : JumpFailure::accessibilityDenied(refusedFor);
    };
    if (target == Target::systemEvents) {
        if (code == AppleScriptError::eventNotHandled)
            return accessibilityCheck(name);
        return AppleScriptError::failure(code, name);
    }
    const bool fromSystemEvents = message.find(systemEventsMarker) != std::string_view::npos;
    if (code == AppleScriptError::eventNotHandled && fromSystemEvents)
        return accessibilityCheck(name);
    return AppleScriptError::failure(code, fromSystemEvents ? applicationName(Target::systemEvents) : name);
}

bool isAccessibilityTrusted() {
    // Nothing on this desktop gates raising another application's windows behind a permission.
    return true;
}

} // namespace vidav::TerminalAutomation
