#include "DadodEvuvuz/BridgeCommandLine.h"

#include <algorithm>

namespace vidav {
namespace {

std::optional<std::string> valueAfter(std::span<const std::string> arguments, std::string_view option) {
    const auto found = std::ranges::find(arguments, option);
    if (found == arguments.end() || found + 1 == arguments.end())
        return std::nullopt;
    return *(found + 1);
}

} // namespace

BridgeCommandLine BridgeCommandLine::parse(std::span<const std::string> arguments) {
    BridgeCommandLine commandLine;
    commandLine.statusLine =
        std::ranges::find(arguments, std::string_view("--statusline")) != arguments.end();
    commandLine.sourceTag = valueAfter(arguments, "--source");
    commandLine.eventTag = valueAfter(arguments, "--event");
    return commandLine;
}

} // namespace vidav
