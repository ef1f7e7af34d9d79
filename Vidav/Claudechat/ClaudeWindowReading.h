// The values that cross the chat window's boundaries: what the application tells the window observer, what
// the observer hands the probe on every tick, one window's reading, the report delivered back to the
// application, and why one window yielded no reading. Plain values with derived equality.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// The host of the web origin whose pages the chat app shows.
inline constexpr std::string_view claudeChatWebHost = "claude.ai";

/// What one chat window shows at one poll.
struct ClaudeWindowReading {
    /// Lower-case UUID text of the conversation the window shows; absent off a conversation page.
    std::optional<std::string> conversationId;
    /// An answer is being produced in this window (or has not yet had its quiet reads after the stop left).
    bool streaming = false;
    /// The answer is paused on a permission card.
    bool awaitingPermission = false;

    friend bool operator==(const ClaudeWindowReading&, const ClaudeWindowReading&) = default;
};

/// The result of one probe tick, delivered on the main thread.
struct ClaudeWindowReport {
    enum class Kind {
        /// The chat app was read: one reading per window that produced one or still holds its last one, in
        /// the app's window order; possibly none.
        observed,
        /// The probe holds no chat app element, or the gate failed and the probe let go of the app's tree.
        closed,
        /// The probe has just asked the chat app to build its web accessibility tree and waits.
        warming,
        /// The probe has tripped and reads nothing until it is re-armed.
        disabled,
    };

    Kind kind = Kind::closed;
    /// Only for `observed`.
    std::vector<ClaudeWindowReading> readings;

    static ClaudeWindowReport observed(std::vector<ClaudeWindowReading> readings) {
        return {Kind::observed, std::move(readings)};
    }
    static ClaudeWindowReport closed() { return {Kind::closed, {}}; }
    static ClaudeWindowReport warming() { return {Kind::warming, {}}; }
    static ClaudeWindowReport disabled() { return {Kind::disabled, {}}; }

    friend bool operator==(const ClaudeWindowReport&, const ClaudeWindowReport&) = default;
};

/// Why one window yielded no reading on one poll; counted by kind.
enum class ClaudeWindowReadFailure {
    noArea,
    noTail,
    searchFailed,
    nameUncounted,
    stopUnread,
    waitUnknown,
    overBudget,
};

constexpr std::array<EnumName<ClaudeWindowReadFailure>, 7> enumNames(ClaudeWindowReadFailure) {
    return {{{ClaudeWindowReadFailure::noArea, "no claude.ai area"},
             {ClaudeWindowReadFailure::noTail, "no document tail"},
             {ClaudeWindowReadFailure::searchFailed, "button search failed"},
             {ClaudeWindowReadFailure::nameUncounted, "the stop's name uncounted"},
             {ClaudeWindowReadFailure::stopUnread, "a possible stop unread"},
             {ClaudeWindowReadFailure::waitUnknown, "the permission card unknown"},
             {ClaudeWindowReadFailure::overBudget, "the poll out of time"}}};
}

/// Every case in declaration order.
inline constexpr std::array<ClaudeWindowReadFailure, 7> allClaudeWindowReadFailures{
    ClaudeWindowReadFailure::noArea,       ClaudeWindowReadFailure::noTail,
    ClaudeWindowReadFailure::searchFailed, ClaudeWindowReadFailure::nameUncounted,
    ClaudeWindowReadFailure::stopUnread,   ClaudeWindowReadFailure::waitUnknown,
    ClaudeWindowReadFailure::overBudget};

/// The texts that name the chat web host are formed from it.
constexpr bool namesChatWebHost(std::string_view text, std::string_view before, std::string_view after) {
    return text.size() == before.size() + claudeChatWebHost.size() + after.size() &&
           text.starts_with(before) && text.ends_with(after) &&
           text.substr(before.size(), claudeChatWebHost.size()) == claudeChatWebHost;
}
static_assert(namesChatWebHost(rawValue(ClaudeWindowReadFailure::noArea), "no ", " area"));

/// The conditions of one tick, built by the observer.
struct ClaudeWindowGate {
    /// The running, not terminated chat app; absent when none runs.
    std::optional<std::int32_t> claudePid;
    bool sourceEnabled = false;
    bool hasFreshChatCard = false;
    /// The application is trusted to read other programs' windows.
    bool trusted = false;
    /// A screen reader or switch access runs.
    bool voiceOver = false;

    [[nodiscard]] bool holds() const { return sourceEnabled && hasFreshChatCard && trusted; }

    friend bool operator==(const ClaudeWindowGate&, const ClaudeWindowGate&) = default;
};

/// What the application reports to the observer whenever it asks.
struct ClaudeWindowAppFacts {
    bool sourceEnabled = false;
    /// Some chat card had activity less than 1800 seconds ago.
    bool hasFreshChatCard = false;
    /// Lower-case conversation ids of the chat cards whose store reading says an answer is in progress.
    std::set<std::string> answeringChats;

    friend bool operator==(const ClaudeWindowAppFacts&, const ClaudeWindowAppFacts&) = default;
};

} // namespace vidav
