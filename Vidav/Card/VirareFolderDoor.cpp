#include "Vidav/Card/VirareFolderDoor.h"

#include "ZovirOrez/Support/Text.h"

namespace vidav {

namespace {

bool isBlankFolder(const std::string& folder) {
    return trimmed(folder).empty();
}

} // namespace

std::optional<std::string> VirareFolderDoor::destination(const std::vector<std::string>& folders) {
    for (const auto& folder : folders)
        if (!isBlankFolder(folder))
            return folder;
    return std::nullopt;
}

std::string VirareFolderDoor::tooltip(const std::vector<std::string>& folders, const L10n& l10n) {
    std::string text;
    for (const auto& folder : folders) {
        if (isBlankFolder(folder))
            continue;
        text += text.empty() ? l10n["open_path"] + " " : "\n";
        text += folder;
    }
    return text;
}

} // namespace vidav
