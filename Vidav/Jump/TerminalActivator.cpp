#include "Vidav/Jump/TerminalActivator.h"

#include "ZovirOrez/Jump/AppleScriptError.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Support/ThreadSignalStack.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace vidav::TerminalActivator {
namespace {

const Logger& jumpLog() {
    static const Logger logger("Jump");
    return logger;
}

enum class NameTest { contains, equals };

struct NameRow {
    NameTest test;
    std::string_view lowered;
    std::string_view canonical;
};

// First hit wins, so the order matters: "wezterm" must not be taken for "terminal" and so on.
constexpr std::array<NameRow, 14> applicationNameRows{{
    {NameTest::contains, "cmux", "cmux"},
    {NameTest::equals, "ghostty", "Ghostty"},
    {NameTest::contains, "iterm", "iTerm2"},
    {NameTest::contains, "terminal", "Terminal"},
    {NameTest::equals, "kaku", "Kaku"},
    {NameTest::contains, "wezterm", "WezTerm"},
    {NameTest::contains, "wez", "WezTerm"},
    {NameTest::contains, "alacritty", "Alacritty"},
    {NameTest::contains, "lacritty", "Alacritty"},
    {NameTest::contains, "kitty", "kitty"},
    {NameTest::contains, "warp", "Warp"},
    {NameTest::contains, "hyper", "Hyper"},
    {NameTest::contains, "tabby", "Tabby"},
    {NameTest::contains, "rio", "Rio"},
}};

void unhideAndActivate(Workspace& workspace, const RunningApplication& application) {
    if (application.hidden)
        workspace.unhide(application.pid);
    workspace.activate(application.pid);
}

} // namespace

void activateByBundleId(Workspace& workspace, const std::string& bundleId) {
    const auto running = workspace.runningApplications();
    const auto found = std::ranges::find_if(running, [&](const RunningApplication& application) {
        return application.bundleIdentifier == bundleId;
    });
    if (found != running.end())
        unhideAndActivate(workspace, *found);
}

std::string canonicalApplicationName(std::string_view name) {
    const std::string lowered = lowercased(name);
    for (const NameRow& row : applicationNameRows) {
        const bool hit = row.test == NameTest::equals ? lowered == row.lowered
                                                      : lowered.find(row.lowered) != std::string::npos;
        if (hit)
            return std::string(row.canonical);
    }
    return std::string(name);
}

std::optional<RunningApplication> runningByName(Workspace& workspace, std::string_view name) {
    const std::string canonical = canonicalApplicationName(name);
    // An empty name is held by every text, and so names no application.
    if (canonical.empty())
        return std::nullopt;
    const std::string loweredCanonical = lowercased(canonical);
    for (RunningApplication& application : workspace.runningApplications())
        if (application.localizedName == canonical ||
            lowercased(application.bundleIdentifier).find(loweredCanonical) != std::string::npos)
            return std::move(application);
    return std::nullopt;
}

bool bringToFront(Workspace& workspace, std::string_view name) {
    if (const auto application = runningByName(workspace, name)) {
        unhideAndActivate(workspace, *application);
        return true;
    }
    // Nothing is launched: a raiser only raises what runs.
    jumpLog().info(std::string("bringToFront: nothing running as ") + canonicalApplicationName(name));
    return false;
}

std::optional<JumpFailure> runAppleScriptCapturingFailure(std::string_view script,
                                                          TerminalAutomation::Target target) {
    (void)TerminalAutomation::preservingPermissionErrors(script);
    jumpLog().error(std::string("AppleScript for ") + TerminalAutomation::applicationName(target) +
                    " failed to compile");
    return JumpFailure::terminalScriptingError(0);
}

void runAppleScript(std::string script, TerminalAutomation::Target target,
                    std::function<void(JumpFailure)> onFailure) {
    std::thread([script = std::move(script), target, onFailure = std::move(onFailure)] {
        const ThreadSignalStack signalStack;
        const auto failure =
            runAppleScriptCapturingFailure(TerminalAutomation::preservingPermissionErrors(script), target);
        if (failure && onFailure)
            onFailure(*failure);
    }).detach();
}

std::optional<JumpFailure> runOsaScriptSync(std::string_view script, TerminalAutomation::Target target,
                                            const std::string& osascriptPath) {
    const std::string name = TerminalAutomation::applicationName(target);
    ChildCommand command{osascriptPath, {"-e", std::string(script)}, environmentWith({})};
    auto child = startChild(command, ChildOutput::nullDevice, ChildOutput::pipe);
    if (!child) {
        jumpLog().error(std::string("osascript for ") + name +
                        " failed to launch: " + std::strerror(child.error()));
        return JumpFailure::helperNotFound("osascript");
    }
    // Read to the end, then reap: osascript waits for the script, however long it takes.
    std::string errorOutput;
    std::array<char, 4096> chunk{};
    while (true) {
        const ssize_t got = ::read(child->standardError, chunk.data(), chunk.size());
        if (got > 0) {
            if (errorOutput.size() < maximumCapturedOutput)
                errorOutput.append(chunk.data(), static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(child->standardError);
    ::close(child->pidfd);
    const int status = reapChild(child->pid);
    if (!isValidUTF8(errorOutput))
        errorOutput.clear();
    const auto code = AppleScriptError::errorNumber(errorOutput);
    if (!code && status == 0)
        return std::nullopt;
    jumpLog().error(std::string("osascript for ") + name + " failed: " + trimmed(errorOutput));
    if (!code)
        return JumpFailure::terminalScriptingError(0);
    return TerminalAutomation::classifyFailure(*code, errorOutput, target,
                                               TerminalAutomation::isAccessibilityTrusted());
}

} // namespace vidav::TerminalActivator
