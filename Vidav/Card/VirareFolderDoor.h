// The card's folder button for Virare sessions, which may work in several folders: which folder a click opens
// and what the tooltip lists.
#pragma once

#include "Vidav/L10n/L10n.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

struct VirareFolderDoor {
    /// How the button is presented.
    enum class Style { stage, well, linkRow };

    std::vector<std::string> folders; ///< as the session reported them
    Style style = Style::stage;

    /// The first folder that is not blank (white space and newlines count as blank), as stored; nothing
    /// when every one is blank.
    [[nodiscard]] static std::optional<std::string> destination(const std::vector<std::string>& folders);
    /// "Open <first>" and every further non-blank folder on a line of its own; empty when all are blank.
    [[nodiscard]] static std::string tooltip(const std::vector<std::string>& folders,
                                             const L10n& l10n = L10n::shared());
    /// "Access Folder <last component of destination>", the door's spoken name.
    [[nodiscard]] static std::string spokenLabel(std::string_view destination,
                                                 const L10n& l10n = L10n::shared());
};

} // namespace vidav
