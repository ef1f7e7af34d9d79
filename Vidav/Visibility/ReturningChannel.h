// The evidence behind the returning-session rule: when a Claude card came back, and when a person last
// interacted with it as its transcript's end tells. The hidden set hides the card as returning when that
// interaction lies more than the return window before its reappearance. The channel owns what it learnt of
// each transcript, each card's latest stamp and the queue a restored card's read runs on; it changes cards
// only through the card store. Main thread, but for the queued reads.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Discovery/ReturningStamps.h"
#include "Vidav/SessionFacts/RestoredCardReads.h"
#include "Vidav/Visibility/ReturningInteractionMemo.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vidav {

class SessionVisibility;
class SettingsBackend;

class ReturningChannel : public ReturningStamps, public ReturningReads {
public:
    /// "returnWindowHours" is read from the settings; a queued read's result is dropped once the token
    /// turns false.
    struct Links : ChannelBasics {
        /// The transcripts' facts and their newest real interaction.
        std::shared_ptr<SessionVisibility> visibility;
        // What it asks of the state's chores (in the basics): a queued stamp that changed its card: the
        // derived state is refreshed and the cards saved.
    };

    ReturningChannel(CardStore& store, Links links);
    ReturningChannel(const ReturningChannel&) = delete;
    ReturningChannel& operator=(const ReturningChannel&) = delete;

    /// A Claude card came back (a "SessionStart", a scan): stamps `reappearedAt` with now and
    /// `lastRealInteractionAt` with the newest real interaction its transcript's end shows (the given path
    /// when not empty, else the card's), moving `enteredBucketAt` back to it when that is earlier; an unknown
    /// answer clears it. The answer comes from the memo while the transcript's time and size and the return
    /// window stay the same. Nothing for other cards or a card without a transcript; no save.
    void stamp(const std::string& sessionId, const std::optional<std::string>& transcriptPath) override;
    /// The same stamp for a card the restore brought back, from the card's own transcript, but a transcript
    /// the memo cannot answer for is read on the "returning-evidence" queue: the stamp (with the now of this
    /// call) lands on the main thread under the card's latest stamp while the card keeps its start time and
    /// transcript, leaves alone an interaction or a bucket time that changed meanwhile, and is saved.
    void queue(const std::string& sessionId) override;
    /// Blocks until the queued reads have run; their results then wait on the main queue.
    void waitForReads();
    const ReturningInteractionMemo& memo() const { return memo_; }

private:
    /// What one stamp was asked with, and what the card held when it was asked.
    struct Request {
        std::string key;
        std::string path;
        TimePoint now{};
        long long windowHours = 0;
        std::optional<TimePoint> horizon;
        std::optional<TranscriptFacts> facts;
        TimePoint startTime{};
        std::optional<TimePoint> lastRealInteractionAt;
        TimePoint enteredBucketAt{};
        std::uint64_t generation = 0;
    };
    /// Starts a stamp of a Claude card with a transcript: bumps its generation, prunes the memo and takes the
    /// transcript's facts. None for any other card.
    std::optional<Request> request(const std::string& sessionId,
                                   const std::optional<std::string>& transcriptPath);
    /// Stamps the card with `answer`; false when that changed nothing.
    bool apply(const Request& request, const TranscriptInteraction::Newest& answer);
    /// Lands a queued read: dropped unless it is the card's latest stamp and the card is the one asked about.
    void accept(const Request& request, const TranscriptInteraction::Newest& answer);

    /// Brings what is kept per card up to date with the cards changed since the last look: a gone card's
    /// generation is forgotten, and the memo drops every transcript no card follows any more, but `asked`.
    void prune(const std::string& asked);
    /// Stores a memo entry; one for a transcript no card follows is dropped at the next prune.
    void remember(const std::string& path, const std::optional<TranscriptFacts>& facts, long long windowHours,
                  TranscriptInteraction::Newest value);
    /// Follows `path` for the card under `key`, or nothing for an empty path; a transcript no card follows
    /// any more is dropped from the memo at the next prune.
    void follow(const std::string& key, std::string path);

    CardStore& store_;
    Links links_;
    ReturningInteractionMemo memo_;
    /// Each card's latest stamp, numbered over all cards, so a stamp of a gone card never matches a later
    /// card under the same key.
    std::map<std::string, std::uint64_t> generation_;
    std::uint64_t lastGeneration_ = 0;
    /// The transcript each card follows, and how many cards follow each transcript.
    std::map<std::string, std::string> followed_;
    std::map<std::string, std::size_t> followers_;
    /// Memo entries that may no longer be followed by any card.
    std::set<std::string> unfollowed_;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace vidav
