#include "ZovirOrez/Agents/CodexArgv.h"

#include "ZovirOrez/Support/Text.h"

#include <algorithm>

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

std::optional<std::string> subcommand(std::span<const std::string> argv) {
    const auto program = programIndex(argv);
    if (!program)
        return std::nullopt;
    std::size_t index = *program + 1;
    while (index < argv.size()) {
        const std::string& element = argv[index];
        if (element == "--")
            return std::nullopt;
        if (!element.starts_with("-"))
            return element;
        if (element.find('=') != std::string::npos)
            index += 1;
        else
            index += isValueOption(element) ? 2 : 1;
    }
    return std::nullopt;
}

bool isManagedDaemon(std::span<const std::string> argv) {
    if (subcommand(argv) != "app-server")
        return false;
    const auto program = programIndex(argv);
    const auto rest = argv.subspan(*program + 1);
    return std::ranges::find(rest, std::string_view("--managed-daemon")) != rest.end();
}

} // namespace vidav::CodexArgv
