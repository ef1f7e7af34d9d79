// The permission plate's own decisions: its headline, the server name, the caption, the age of the ask and
// the four answer keys with their shortcut hints. The view draws what these return.
#pragma once

#include "Vidav/Settings/ShortcutAction.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vidav::ApprovalBar {

/// The age label is redrawn this often, counted from the moment of the ask.
inline constexpr Duration ageStep = std::chrono::seconds{30};

/// The request's short headline: the last component of "file_path" for any tool; for "Bash" a non-empty
/// "description"; for "Grep" and "Glob" the "pattern", even empty. Absent otherwise and without input.
std::optional<std::string> askHeadline(const std::string& tool, const std::optional<JSONValue>& toolInput);

/// "server_name" of the input when it is a string.
std::optional<std::string> serverName(const std::optional<JSONValue>& toolInput);

/// Whether the request well shows a Bash request's own description: not when the headline already does.
bool wellShowsDescription(const std::string& tool, const std::optional<JSONValue>& toolInput);

/// The caption over the headline: a non-empty pane name, else the session's card title, else none.
std::optional<std::string> captionTitle(const std::optional<std::string>& paneName,
                                        const std::optional<SessionSnapshot>& session);

/// When the session opened the prompt `promptId`, from its open prompts.
std::optional<TimePoint> askedAt(const std::optional<std::string>& promptId,
                                 const std::optional<SessionSnapshot>& session);

/// The next time after `now` the age label changes its reading: `askedAt` plus a whole number of steps.
TimePoint nextAgeRedraw(TimePoint askedAt, TimePoint now);

/// One answer key of the plate, in the order shown.
struct Key {
    enum class Answer { deny, dismiss, allowOnce, always };
    Answer answer = Answer::deny;
    /// The localisation key of its label.
    std::string labelKey;
    /// The keys of the global shortcut that does the same ("Ctrl+Alt+Y"); empty when none is on.
    std::string hint;
    bool primary = false;

    bool operator==(const Key&) const = default;
};

constexpr std::array<EnumName<Key::Answer>, 4> enumNames(Key::Answer) {
    return {{{Key::Answer::deny, "deny"},
             {Key::Answer::dismiss, "dismiss"},
             {Key::Answer::allowOnce, "allowOnce"},
             {Key::Answer::always, "always"}}};
}

/// DENY, DISMISS, ALLOW ONCE and, only when an always-allow may be offered, ALWAYS. A key shows its
/// shortcut's keys when shortcuts are on and the action's own switch is; DISMISS never shows any.
std::vector<Key> keys(bool allowsPersistentApproval, const SettingsBackend& settings);

} // namespace vidav::ApprovalBar
