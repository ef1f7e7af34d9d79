#include "ZovirOrez/Agents/CodexArgv.h"

#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Support/UUID.h"

#include <algorithm>
#include <vector>

namespace vidav::CodexArgv {
namespace {

bool hasWhiteSpace(std::string_view text) {
    return std::ranges::any_of(text, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

std::string_view lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isValueOption(std::string_view option) {
    return std::ranges::find(valueOptions, option) != valueOptions.end();
}

/// The positional elements after the program, in order, up to "--"; options and their values skipped.
std::vector<std::string_view> positionalsAfterProgram(std::span<const std::string> argv) {
    std::vector<std::string_view> positionals;
    const auto program = programIndex(argv);
    if (!program)
        return positionals;
    std::size_t index = *program + 1;
    while (index < argv.size()) {
        const std::string& element = argv[index];
        if (element == "--")
            break;
        if (!element.starts_with("-")) {
            positionals.push_back(element);
            index += 1;
        } else if (element.find('=') != std::string::npos)
            index += 1;
        else
            index += isValueOption(element) ? 2 : 1;
    }
    return positionals;
}

} // namespace

std::optional<std::size_t> programIndex(std::span<const std::string> argv) {
    for (std::size_t index = 0; index < argv.size(); ++index) {
        const std::string& element = argv[index];
        if (element.empty() || hasWhiteSpace(element))
            continue;
        const std::string name = lowercased(lastComponent(element));
        if (name == "codex" || name == "codex.js" || name == "codex.mjs")
            return index;
        if (element == "@openai/codex" || element.starts_with("@openai/codex@") ||
            element.find("/@openai/codex/") != std::string::npos)
            return index;
    }
    return std::nullopt;
}

bool isCodexProcess(std::span<const std::string> argv) {
    return programIndex(argv).has_value();
}

std::optional<std::string> subcommand(std::span<const std::string> argv) {
    const auto positionals = positionalsAfterProgram(argv);
    if (positionals.empty())
        return std::nullopt;
    return std::string(positionals.front());
}

bool isExec(std::span<const std::string> argv) {
    const auto command = subcommand(argv);
    return command == "exec" || command == "e";
}

bool isCodexHost(std::span<const std::string> argv) {
    return isCodexProcess(argv) && !isExec(argv);
}

bool isManagedDaemon(std::span<const std::string> argv) {
    if (subcommand(argv) != "app-server")
        return false;
    const auto program = programIndex(argv);
    const auto rest = argv.subspan(*program + 1);
    return std::ranges::find(rest, std::string_view("--managed-daemon")) != rest.end();
}

std::optional<std::string> workingFolderOption(std::span<const std::string> argv) {
    const auto program = programIndex(argv);
    if (!program)
        return std::nullopt;
    const auto given = [](std::string_view value) {
        return value.empty() ? std::nullopt : std::optional<std::string>(value);
    };
    for (std::size_t index = *program + 1; index < argv.size(); ++index) {
        const std::string_view element = argv[index];
        if (element == "--")
            break;
        if (element == "-C" || element == "--cd")
            return index + 1 < argv.size() ? given(argv[index + 1]) : std::nullopt;
        if (element.starts_with("--cd="))
            return given(element.substr(5));
        if (element.starts_with("-C"))
            return given(element.substr(element.starts_with("-C=") ? 3 : 2));
        // Another option's value is never read as an option of its own.
        if (isValueOption(element))
            ++index;
    }
    return std::nullopt;
}

std::optional<std::string> resumedThreadId(std::span<const std::string> argv) {
    const auto positionals = positionalsAfterProgram(argv);
    if (positionals.size() < 2 || positionals[0] != "resume" || !isUUIDText(positionals[1]))
        return std::nullopt;
    return std::string(positionals[1]);
}

} // namespace vidav::CodexArgv
