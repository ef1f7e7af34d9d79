#include "Vidav/CodexTrust/CodexPermissionRules.h"

#include "Vidav/Installer/AgentFile.h"
#include "Vidav/Installer/TOMLLines.h"
#include "ZovirOrez/Support/Text.h"

#include <filesystem>
#include <system_error>

namespace vidav::CodexPermissionRules {

namespace fs = std::filesystem;

std::mutex& persistenceLock() {
    static std::mutex lock;
    return lock;
}

std::expected<ApprovalFile, ReadError> readApprovalFile(const std::string& path, bool allowMissing) {
    ApprovalFile file;
    file.logical = path;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::path(path), error);
    file.resolved = error ? path : resolved.string();
    auto contents = AgentFile::read(file.resolved, kMaxApprovalFileBytes);
    if (!contents)
        return std::unexpected(ReadError{contents.error().message});
    if (!*contents) {
        if (!allowMissing)
            return std::unexpected(ReadError{path + " does not exist"});
        return file;
    }
    if (!isValidUTF8(**contents))
        return std::unexpected(ReadError{path + " is not UTF-8 text"});
    file.text = std::move(**contents);
    file.existed = true;
    return file;
}

bool replaceApprovalFile(const ApprovalFile& file, const std::string& text) {
    if (file.existed && text == file.text)
        return true;
    bool changedMeanwhile = false;
    const auto written = AgentFile::update(file.resolved, [&](const std::optional<std::string>& current) {
        if (current.has_value() != file.existed || (current && *current != file.text)) {
            changedMeanwhile = true;
            return std::optional<std::string>();
        }
        return std::optional<std::string>(text);
    });
    // A missing file that stays missing (empty text) writes nothing and is no failure.
    if (written && !*written && !changedMeanwhile && !file.existed && text.empty())
        return true;
    return written && *written;
}

std::optional<std::vector<std::string>> tomlTableSegments(const std::string& line) {
    return TOMLLines::tableSegments(line);
}

bool repairOwnedOrphanMCPRules() {
    return false;
}

} // namespace vidav::CodexPermissionRules
