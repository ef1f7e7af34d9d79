#include "ZovirOrez/Codex/CodexHome.h"

#include "ZovirOrez/Host/HostInputs.h"

#include <cstdlib>
#include <string_view>

namespace vidav::CodexHome {

std::string fromEnvironment() {
    const char* variable = std::getenv("CODEX_HOME");
    const std::string_view text = variable ? variable : "";
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string path() {
    const std::string home = VidavHome::current().standardizedPath;
    const std::string value = fromEnvironment();
    if (value.empty())
        return home + "/.codex";
    if (value == "~")
        return home;
    if (value.starts_with("~/"))
        return home + "/" + value.substr(2);
    return value;
}

} // namespace vidav::CodexHome
