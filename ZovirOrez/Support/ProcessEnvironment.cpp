#include "ZovirOrez/Support/ProcessEnvironment.h"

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

} // namespace vidav
