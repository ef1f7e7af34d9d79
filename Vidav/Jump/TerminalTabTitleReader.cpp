#include "Vidav/Jump/TerminalTabTitleReader.h"

#include "ZovirOrez/Jump/AppleScriptError.h"
#include "ZovirOrez/Support/Text.h"

namespace vidav {

std::vector<TerminalTabTitle> SystemTerminalTabTitleProbe::parse(std::string_view output) {
    std::vector<TerminalTabTitle> rows;
    while (!output.empty()) {
        const auto end = output.find_first_of("\r\n");
        const std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        const auto separator = line.find('\x1f');
        if (separator == std::string_view::npos)
            continue;
        const std::string_view tty = trimmedSpacesAndTabs(line.substr(0, separator));
        const std::string_view title = line.substr(separator + 1);
        if (tty.starts_with("/dev/") && !trimmed(title).empty())
            rows.push_back({std::string(tty), std::string(title)});
    }
    return rows;
}

TerminalTabTitleReadResult SystemTerminalTabTitleProbe::outcome(int exitStatus, std::string_view output,
                                                                std::string_view standardError) {
    if (exitStatus == 0)
        return TerminalTabTitleReadResult::titles(parse(output));
    const auto code = AppleScriptError::errorNumber(standardError);
    if (code == AppleScriptError::notPermitted)
        return TerminalTabTitleReadResult::automationRefused();
    return TerminalTabTitleReadResult::failed(code.value_or(0));
}

} // namespace vidav
