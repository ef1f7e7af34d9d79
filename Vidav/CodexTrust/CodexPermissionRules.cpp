#include "Vidav/CodexTrust/CodexPermissionRules.h"

#include "Vidav/Installer/CodexMCPApprovalDocument.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/AgentFiles/TOMLLines.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Support/UUID.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vidav::CodexPermissionRules {

namespace fs = std::filesystem;

std::string stripTomlComment(std::string_view line) {
    return std::string(TOMLLines::stripComment(line));
}

std::optional<std::vector<std::string>> tomlTableSegments(std::string_view line) {
    return TOMLLines::tableSegments(line);
}

std::optional<std::string> tomlTableName(std::string_view line) {
    return TOMLLines::tableName(line);
}

std::string tomlScalarString(std::string_view text) {
    return TOMLLines::scalarString(text);
}

} // namespace vidav::CodexPermissionRules
