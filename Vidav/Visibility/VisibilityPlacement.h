// Where the panel puts one card: in a group, on the pinned plate, hidden (and why) or archived, and the herdr
// pane it sits in when the witness roster joins one to it.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>
#include <optional>
#include <string>

namespace vidav {

struct VisibilityPlacement {
    enum class Kind { group, plate, hidden, archived };
    enum class GroupKind { workspace, folder, bucket };
    enum class Seat { herdrRef, captured, codexTitle };

    friend constexpr std::array<EnumName<Kind>, 4> enumNames(Kind) {
        return {{{Kind::group, "group"},
                 {Kind::plate, "plate"},
                 {Kind::hidden, "hidden"},
                 {Kind::archived, "archived"}}};
    }
    friend constexpr std::array<EnumName<GroupKind>, 3> enumNames(GroupKind) {
        return {{{GroupKind::workspace, "workspace"},
                 {GroupKind::folder, "folder"},
                 {GroupKind::bucket, "bucket"}}};
    }
    friend constexpr std::array<EnumName<Seat>, 3> enumNames(Seat) {
        return {
            {{Seat::herdrRef, "herdrRef"}, {Seat::captured, "captured"}, {Seat::codexTitle, "codexTitle"}}};
    }

    Kind kind = Kind::group;
    /// Only for `hidden`: "orphanChild", "automated", "returning", "pattern", "unknown" or "undrawn".
    std::optional<std::string> hiddenReason;
    /// Only for `group`.
    std::optional<GroupKind> groupKind;
    /// The group's identity, when one can be named.
    std::optional<std::string> groupId;
    /// The herdr pane of the roster row joined to the card.
    std::optional<std::string> pane;
    /// How the card was joined to `pane`; set exactly when `pane` is.
    std::optional<Seat> seat;

    bool operator==(const VisibilityPlacement&) const = default;
};

} // namespace vidav
