// How the session list heads the groups of sessions that live inside a desktop application (Codex in the
// ChatGPT app, Virare and Claude Chat in the Claude app), the caption it shows when a dragged card may not go
// there, and which caption texts are spoken.
#pragma once

#include "Vidav/L10n/L10n.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav {

struct AppGroupHeaderModel {
    enum class Mark { codex, claude };

    Mark mark = Mark::codex;
    std::string name;
    std::string appName;
    std::string word;
    /// `name`, ", " and `word` in lower case.
    std::string accessibilityLabel;

    bool operator==(const AppGroupHeaderModel&) const = default;
};

/// The header of the app group keyed by `source`; nothing for any other word (a folder or workspace group).
[[nodiscard]] std::optional<AppGroupHeaderModel> appGroupModel(std::string_view source,
                                                               const L10n& l10n = L10n::shared());
/// "<name> lives in the <app> app. Cards can't move here." for an app group's source word; nothing otherwise.
[[nodiscard]] std::optional<std::string> appGroupRefusalCaption(const std::optional<std::string>& source,
                                                                const L10n& l10n = L10n::shared());

/// What one caption on screen has spoken. A caption that leaves and comes back starts afresh.
struct DragCaptionAnnouncer {
    std::optional<std::string> spoken;

    /// The caption now shows `text`; true when it is to be spoken: every text but the one spoken last.
    [[nodiscard]] bool textSet(const std::string& text);
};

namespace DragCaptionLayout {

inline constexpr int maximumLines = 2;
inline constexpr double horizontalPadding = 6;
inline constexpr double verticalPadding = 3;
inline constexpr double cornerRadius = 6;
inline constexpr double fillOpacity = 0.92;

} // namespace DragCaptionLayout

} // namespace vidav
