// The chat cards' keys and the memory their two sides share: the store side (the chat app's own store, read
// in cycles) and the window side (the chat window's reports). The chat card channel owns the tables; the
// window channel writes its half through the chat cards' port.
#pragma once

#include "ZovirOrez/Claudechat/ClaudechatState.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Support/Time.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

namespace ClaudechatCards {

inline constexpr std::string_view source = "claudechat";
inline constexpr std::string_view cardIdPrefix = "claudechat:";
inline constexpr std::string_view storeAskPrefix = "claudechat-store:";

/// "claudechat-store:" + the kind + ":" + the card id.
std::string storeAskId(PromptKind kind, std::string_view cardId);

} // namespace ClaudechatCards

/// Each side's memory of the chat cards, keyed by card id unless said otherwise; in memory only.
struct ClaudechatCardTables {
    // ---- The store side ----

    /// The activity of the card's last store reading that was not stale.
    std::map<std::string, ClaudechatActivity> storeActivity;
    /// When the read behind that activity began (the landing time when the read's start is unknown).
    std::map<std::string, TimePoint> storeReadAt;
    /// The conversation's transcript activity in that read; no entry when it had none.
    std::map<std::string, TimePoint> storeTranscriptAt;
    /// When the card's current turn started from rest (`finishedFlare` or `idle`).
    std::map<std::string, TimePoint> turnStartedAt;
    /// By conversation id in lower case: the conversation's links that are Virare cloud tasks, in order;
    /// never an empty list.
    std::map<std::string, std::vector<std::string>> cloudLinks;

    // ---- The window side ----

    /// Cards whose conversation the last window report showed.
    std::set<std::string> windowShown;
    /// Shown cards whose window shows an answer in progress (streaming, or paused on a permission card).
    std::set<std::string> windowStreaming;
    /// Shown cards whose window shows a permission card.
    std::set<std::string> windowAsking;
    /// When the window saw the card's answer end, or the store confirmed the end of one it had lost.
    std::map<std::string, TimePoint> windowEndedAt;
    /// When the window showed the chat going on after the store had called it waiting for the user.
    std::map<std::string, TimePoint> windowResumedAt;
    /// Start of an answer the window lost before its end and the store has yet to end.
    std::map<std::string, TimePoint> windowLostAnswerSince;
};

} // namespace vidav
