// One agent in herdr's agent list that names a session reference.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>
#include <optional>
#include <string>

namespace vidav {

struct HerdrAgent {
    /// What the session reference's value is; only an `id` is matched against session ids.
    enum class SessionRefKind { id, path, unknown };

    std::string sessionID; ///< never empty
    SessionRefKind sessionRefKind = SessionRefKind::unknown;
    std::string paneID;      ///< never empty
    std::string tabID;       ///< empty when herdr gives none
    std::string workspaceID; ///< empty when herdr gives none
    bool focused = false;
    std::optional<std::string> agent; ///< herdr's name of the agent program
    std::optional<std::string> cwd;
    std::optional<std::string> terminalTitleStripped;

    bool operator==(const HerdrAgent&) const = default;
};

constexpr std::array<EnumName<HerdrAgent::SessionRefKind>, 3> enumNames(HerdrAgent::SessionRefKind) {
    return {{{HerdrAgent::SessionRefKind::id, "id"},
             {HerdrAgent::SessionRefKind::path, "path"},
             {HerdrAgent::SessionRefKind::unknown, "unknown"}}};
}

} // namespace vidav
