#include "Vidav/Card/TerminalFolderDoor.h"

#include <filesystem>
#include <system_error>

namespace vidav {

bool TerminalFolderDoor::isShown(const SessionSnapshot& session) {
    return session.source != "virare" && !session.isRemote() && session.cwd && !session.cwd->empty();
}

std::string_view TerminalFolderDoor::ink(bool pointerInSeat, bool cardHovering) {
    if (pointerInSeat)
        return "textPrimary";
    return cardHovering ? "textSecondary" : "textTertiary";
}

std::string TerminalFolderDoor::hoverText(std::string_view cwd, const L10n& l10n) {
    std::string text = l10n["open_path"];
    text += ' ';
    text += cwd;
    return text;
}

bool FolderDoorTarget::isOpenable(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
        return false;
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(path), error);
}

} // namespace vidav
