#include "ZovirOrez/Support/ProcessEnvironment.h"

#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <string_view>

extern char** environ;

namespace vidav {

EnvironmentVariables processEnvironment() {
    EnvironmentVariables variables;
    if (!environ)
        return variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const auto separator = text.find('=');
        if (separator == std::string_view::npos)
            continue;
        variables.emplace(text.substr(0, separator), text.substr(separator + 1));
    }
    return variables;
}

std::optional<EnvironmentVariables> parseEnvironmentBlock(std::string_view block) {
    EnvironmentVariables variables;
    std::size_t start = 0;
    while (start < block.size()) {
        const auto end = std::min(block.find('\0', start), block.size());
        const std::string_view text = block.substr(start, end - start);
        start = end + 1;
        if (text.empty())
            break;
        const auto separator = text.find('=');
        if (separator == std::string_view::npos || !isValidUTF8(text))
            continue;
        variables.insert_or_assign(std::string(text.substr(0, separator)),
                                   std::string(text.substr(separator + 1)));
    }
    if (variables.empty())
        return std::nullopt;
    return variables;
}

} // namespace vidav
