#include "Vidav/Installer/AgentFileRemoval.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/Support/Text.h"

#include <filesystem>

namespace vidav::ConfigInstaller {

std::string removalReadFailure(const std::string& path) {
    return path + " could not be read, so Quillmere's hook entries are still in it.";
}

std::string removalWriteFailure(const std::string& path) {
    return "Quillmere could not write " + path + ", so its hook entries are still there.";
}

std::string removalRefused(const std::string& path) {
    return path +
           " could not be changed without touching more than Quillmere's own entries, so Quillmere left "
           "it alone \u2014 its hook entries are still there. Fix the file and uninstall again.";
}

bool mentionsOurBridge(std::string_view text, std::string_view source) {
    return text.find("vidav-bridge") != std::string_view::npos &&
           text.find("--source " + std::string(source)) != std::string_view::npos;
}

std::string agentDisplayName(std::string_view source) {
    if (const auto row = builtInCLI(source))
        return row->name;
    return std::string(source);
}

std::optional<UninstallFailure> removeFromAgentFile(const std::string& cliName, const std::string& path,
                                                    const TextRemover& remover, const HoldsOurs& holdsOurs) {
    std::optional<std::string> reason;
    bool editing = false;
    const auto written = AgentFile::update(path, [&](const std::optional<std::string>& current) {
        reason.reset();
        editing = false;
        if (!current)
            return std::optional<std::string>();
        if (!isValidUTF8(*current)) {
            reason = removalReadFailure(path);
            return std::optional<std::string>();
        }
        auto edited = remover(*current);
        if (!edited) {
            reason = std::move(edited.error());
            return std::optional<std::string>();
        }
        if (*edited == *current) {
            if (holdsOurs(*current))
                reason = removalRefused(path);
            return std::optional<std::string>();
        }
        editing = true;
        return std::optional<std::string>(std::move(*edited));
    });
    // The file layer refuses what is not a regular file or is too large: it could not be read.
    if (!written && !reason)
        reason = editing ? removalWriteFailure(path) : removalReadFailure(path);
    if (reason)
        return UninstallFailure{cliName, std::move(*reason)};
    return std::nullopt;
}

std::optional<UninstallFailure> removeOurPath(const std::string& cliName, const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (!error && !std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return std::nullopt;
    return UninstallFailure{cliName, "Quillmere could not delete " + path + ", so it is still there."};
}

} // namespace vidav::ConfigInstaller
