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

std::string VirareFolderDoor::spokenLabel(std::string_view destination, const L10n& l10n) {
    // The last component as a path names it: trailing slashes do not count, and the root is "/".
    std::string_view path = destination;
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    const std::string_view last =
        slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
    std::string label = l10n["virare_access_folder"];
    label += ' ';
    label += last;
    return label;
}

} // namespace vidav
