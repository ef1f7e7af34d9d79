// One of Virare's cloud tasks: a session the chat app's agent mode runs away from this machine, as the app's
// persisted query cache lists it.
#pragma once

#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

struct VirareCloudTask {
    enum class LiveStatus { running, awaiting, idle };

    friend constexpr std::array<EnumName<LiveStatus>, 3> enumNames(LiveStatus) {
        return {{{LiveStatus::running, "running"},
                 {LiveStatus::awaiting, "awaiting"},
                 {LiveStatus::idle, "idle"}}};
    }

    /// The start of every cloud task's card id: "virare:" and then the task's `sessionId`.
    static constexpr std::string_view cardIdPrefix = "virare:cse_";

    /// Whether a card id names a cloud task (not the machine's card "virare:vm" nor an audit-log session).
    static bool isCardId(std::string_view id) { return id.starts_with(cardIdPrefix); }

    /// "cse_" and then 1 to 64 ASCII letters and digits.
    std::string sessionId;
    std::optional<std::string> title;
    std::optional<std::string> model;
    std::optional<LiveStatus> liveStatus;
    bool isArchived = false;
    std::optional<TimePoint> createdAt;
    std::optional<TimePoint> lastActivityAt;
    /// The attached conversation's UUID, lower case.
    std::optional<std::string> attachedChatId;
    /// When the app last fetched the list the task came from.
    std::optional<TimePoint> fetchedAt;

    friend bool operator==(const VirareCloudTask&, const VirareCloudTask&) = default;
};

} // namespace vidav
