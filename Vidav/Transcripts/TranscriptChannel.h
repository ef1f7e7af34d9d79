// The transcript channel: which transcript each card follows, the seed of a card from its transcript's end
// when it is attached, the application of each change record the tailer hands back, and the desktop-app asks
// found only in transcripts. It owns that state; it changes cards only through the card store and reaches the
// status engine, the Codex command-line questions and the rest of the application through its links.
// Main thread only.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Claudechat/AppCardSignals.h"
#include "Vidav/Subsessions/TranscriptFollowing.h"
#include "Vidav/Transcripts/AppAskPorts.h"
#include "ZovirOrez/Codex/CodexAppAsk.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Transcripts/CodexQuestion.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class EventSounds;
class RolloutQuestions;
class StatusEngine;
class TranscriptFeed;
struct ClaudeTranscriptInterrupt;
struct ConversationTailDelta;

class TranscriptChannel : public AppAskTranscripts, public TranscriptFollowing {
public:
    struct Links : ChannelBasics {
        TranscriptFeed* feed = nullptr;
        /// The application's engine; the channel applies copies of it to a card.
        const StatusEngine* engine = nullptr;
        /// The Codex command-line questions.
        Port<RolloutQuestions> cliQuestions;
        /// Plays the sound of a hook event.
        Port<EventSounds> sounds;
        // What it asks of the state's chores (in the basics): runs the application's derived-state pass (the
        // panel's surface and the queues), takes its log lines (an interrupt's among the state's own) and
        // answers the frontmost test the app cards' rule judges by.
        /// The app cards' rule for opening the panel by itself on an ask.
        Port<AppCardSignals> appCards;
    };

    /// How recent a transcript must be for a question still open at its end to be raised.
    static constexpr Duration standingQuestionMaxAge = std::chrono::seconds(1800);
    /// How much of a Codex rollout's end seeds the card's turn.
    static constexpr std::uint64_t codexTurnSeedBytes = 131'072;

    TranscriptChannel(CardStore& store, Links links);
    /// The desktop app's threads, which are built after the transcripts; bound once, before any record is
    /// applied.
    void bind(const ChatAppAnswers& answers) { chatAppAnswers_ = &answers; }
    TranscriptChannel(const TranscriptChannel&) = delete;
    TranscriptChannel& operator=(const TranscriptChannel&) = delete;

    /// Starts following the card's transcript unless it follows that path already: the card is first seeded
    /// from the transcript's end (rows, the Codex turn, asks still standing), then the tailer follows the
    /// file from its end. A path that does not open as a regular file is not followed.
    void attachIfNeeded(const std::string& sessionId) override;
    /// Applies one change record of the tailer to its card; a record for a card that is gone does nothing.
    void applyDelta(const ConversationTailDelta& record);
    /// Asks for the panel to open on an ask only the desktop app can answer; logged, then handed to the
    /// app cards' opening rule.
    void autoOpenForAppAsk(const std::string& sessionId, PromptKind kind);
    /// Stops following the card's transcript and forgets its asks: the card is gone.
    void forget(const std::string& sessionId);

    const std::map<std::string, std::string>& attachedPaths() const { return attachedPaths_; }
    void setAttachedPath(const std::string& sessionId, std::string path);
    const std::map<std::string, std::vector<CodexAppAsk>>& codexAppAsks() const { return codexAppAsks_; }
    void setCodexAppAsks(const std::string& sessionId, std::vector<CodexAppAsk> asks);
    bool hasCodexAppAsks(const std::string& sessionId) const override;

private:
    /// The seeds of an attachment: the card's rows, its Codex turn (true when it was seeded) and the asks
    /// standing at the transcript's end.
    void seedRecentRows(const std::string& sessionId, const std::string& path);
    bool seedCodexTurn(const std::string& sessionId, const std::string& path);
    void seedStandingQuestions(const std::string& sessionId, const std::string& path);
    /// The Claude interrupt of a record, fed to the status driver and logged.
    void applyInterrupt(const std::string& sessionId, const ClaudeTranscriptInterrupt& interrupt);
    /// Writes the session's desktop-app asks back (no entry for none).
    void storeCodexAppAsks(const std::string& sessionId, std::vector<CodexAppAsk> asks);
    /// Stores `card` under `sessionId` whole, and tells its observers.
    void storeCard(const std::string& sessionId, SessionSnapshot card);

    CardStore& store_;
    Links links_;
    Port<const ChatAppAnswers> chatAppAnswers_;
    std::map<std::string, std::string> attachedPaths_;
    std::map<std::string, std::vector<CodexAppAsk>> codexAppAsks_;
};

} // namespace vidav
