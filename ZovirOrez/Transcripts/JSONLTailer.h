// The JSON Lines transcript tailer: it follows the transcripts of many sessions as the agents append to them
// and turns each read into one change record. Its line scan (a buffer of Claude Code, Codex or Cursor records
// becomes one scan record, with the pieces a following read of the same file needs: the line not yet
// complete, the Codex turn and the open permission asks) also serves one-shot reads of whole buffers.
#pragma once

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Session/TailErrorRecord.h"
#include "ZovirOrez/Support/JSONValueFwd.h"
#include "ZovirOrez/Support/SerialQueueLink.h"
#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Transcripts/BackgroundCompletion.h"
#include "ZovirOrez/Transcripts/ClaudeTranscriptInterrupt.h"
#include "ZovirOrez/Transcripts/CodexPermissionAsk.h"
#include "ZovirOrez/Transcripts/CodexQuestion.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

class InotifyWatcher;
class SerialQueue;
struct ConversationTailDelta;

enum class ConversationTurnStatus { processing, idle };

/// Whether a Cursor ask-question call waits for the person.
struct CursorQuestionSignal {
    enum class Kind { pending, cleared };
    Kind kind = Kind::cleared;
    std::string prompt; ///< pending: the question as shown

    static CursorQuestionSignal pending(std::string prompt) { return {Kind::pending, std::move(prompt)}; }
    static CursorQuestionSignal cleared() { return {}; }

    bool operator==(const CursorQuestionSignal&) const = default;
};

/// Follows transcripts: every piece of a tailer's state lives on its serial queue, where the reads, the
/// folds and `onDelta` run; the file events arrive through an inotify instance read on the I/O thread.
class JSONLTailer {
public:
    using DeltaHandler = std::function<void(ConversationTailDelta)>;

    /// How much one read of a followed file takes.
    static constexpr std::size_t readChunkBytes = 16384;
    /// How much of a Codex rollout's end an attach scans for the turn and the open permission asks.
    static constexpr std::uint64_t codexSeedWindowBytes = 65536;
    /// How long after a delete, rename or revoke the session's path is opened again.
    static constexpr std::chrono::milliseconds reattachDelay{50};
    /// How old a desktop rollout may be for an attach to report its newest open permission ask.
    static constexpr std::chrono::seconds codexStandingAskMaxAge{1800};
    /// A line longer than this is skipped as it streams by instead of being held.
    static constexpr std::size_t maxLineBytes = std::size_t{64} << 20;
    /// How many followed files stay open at once: a quarter of the smallest common descriptor limit, so
    /// that thousands of sessions leave descriptors for the sockets and the saves.
    static constexpr std::size_t defaultOpenFileBudget = 256;

    /// A tailer with no watches. `files` may be null (no inotify instance): then nothing is followed. At
    /// most `openFileBudget` (at least 1) of the followed files are open at a time, the most recently
    /// active; the others are opened again, by their path, when they change.
    JSONLTailer(SerialQueue& queue, std::shared_ptr<InotifyWatcher> files, DeltaHandler onDelta,
                VidavClock clock = VidavClock::system(), std::size_t openFileBudget = defaultOpenFileBudget);
    ~JSONLTailer();
    JSONLTailer(const JSONLTailer&) = delete;
    JSONLTailer& operator=(const JSONLTailer&) = delete;

    /// Returns at once; on the queue, stops the session's watch, if any, and follows `filePath` from its
    /// current end. `seedCodexTurnAtEOF` makes it a Codex watch, seeded from the end of the rollout.
    void attach(std::string sessionId, std::string filePath, bool seedCodexTurnAtEOF);
    /// Returns at once; on the queue, stops and forgets the session's watch, if any.
    void detach(std::string sessionId);
    void detachAll();
    /// The number of followed sessions, read on the queue. Must not be called from the queue itself.
    std::size_t activeSessionCount() const;

    /// A line's verdict from its bytes alone. Only lines that are not `noMarker` are parsed.
    enum class QuickTypeKind {
        user,             ///< type "user" or "USER_INPUT"
        assistant,        ///< type "assistant" or "PLANNER_RESPONSE"
        codexContext,     ///< type "event_msg" or "turn_context"
        codexInteraction, ///< type "response_item" mentioning a question, an answer or a permission call
        cursorRole,       ///< a Cursor role record of a user or an assistant
        queueOperation,   ///< type "queue-operation"
        attachment,       ///< type "attachment"
        noMarker,         ///< none of these
    };

    /// The key "type" in quotes, a colon and an opening quote.
    static constexpr std::string_view typeMarker = "\"type\":\"";
    static constexpr std::string_view requestPermissionsBytes = "request_permissions";

    static constexpr std::string_view codexDesktopOriginator = "Codex Desktop";
    static constexpr std::array<std::string_view, 2> codexAppOriginators{"Codex Desktop",
                                                                         "codex_work_desktop"};
    /// Completion statuses that count as finished.
    static constexpr std::array<std::string_view, 2> terminalCompletionStatuses{"completed", "failed"};

    /// The permission asks of one scan.
    struct PermissionScan {
        std::optional<bool> reachesPerson; ///< from the latest turn context; absent when it does not tell
        std::vector<CodexPermissionAsk> pendingAsks; ///< carried ones first
        bool sawAsk = false;
        std::vector<std::string> answeredCallIds;
        bool asksCleared = false;

        /// Records an ask when asks reach a person and the call is not open already.
        void ask(const std::string& callId, std::vector<CodexPermissionKind> kinds);
        /// Answers the open ask of `callId`, if any.
        void output(const std::string& callId);
        /// Drops every open ask (the turn ended, or the person spoke).
        void dropPending();
        /// None when nothing happened in this scan; else `asked` with the newest open ask, `cleared`, or
        /// `answered`.
        std::optional<CodexPermissionAskSignal> signal() const;
        /// Whether the line holds the quoted call id of an open ask.
        bool namesAStandingCall(std::string_view line) const;
    };

    /// The scan record: what the complete lines of one read said, newest state per field.
    struct ScanResult {
        struct Delta {
            std::optional<std::string> lastUserPrompt;
            std::optional<std::string> lastAssistantMessage;
            std::optional<ConversationTurnStatus> turnStatus;
            bool hasActivity = false;
            std::optional<CursorQuestionSignal> cursorQuestion;
            std::optional<CodexQuestionSignal> codexQuestion;
            std::vector<CodexQuestionLifecycleEvent> codexQuestionEvents;
            std::optional<CodexAsyncQuestionSignal> codexAsyncQuestion;
            std::optional<CodexPermissionAskSignal> codexPermissionAsk;
            std::optional<CodexPermissionAskState> codexPermissionAskState;
            bool codexAsyncAsksCleared = false;
            std::vector<CodexAsyncQuestionSignal> codexAsyncQuestionEvents;
            std::vector<BackgroundCompletion> backgroundCompletions;
            std::optional<TailErrorRecord> tailError;
            bool lastAssistantMessageIsRealReply = true;
            std::optional<ClaudeTranscriptInterrupt> claudeInterrupt;

            /// True when nothing was found; `lastAssistantMessageIsRealReply` plays no part.
            bool isEmpty() const;
            /// Each completion's task id, then its tool-use id, in order; duplicates kept.
            std::vector<std::string> completedBackgroundTaskIds() const;

            bool operator==(const Delta&) const = default;
        };

        Delta delta;
        std::string trailingFragment; ///< the bytes after the last newline
        std::optional<std::string> finalCodexTurnID;
        CodexPermissionAskCarry finalPermissionCarry;

        bool operator==(const ScanResult&) const = default;
    };

    /// One scan fed piece by piece: after the pieces, `finish` gives what `scanLines` gives for their
    /// concatenation. It holds at most the one line not yet complete; a line longer than `maxLine` is
    /// dropped as it streams by and not read.
    class LineFold {
    public:
        LineFold(std::optional<std::string> codexTurnID, const CodexPermissionAskCarry& carry,
                 std::string fragment = {}, bool skippingLine = false,
                 std::size_t maxLine = std::numeric_limits<std::size_t>::max());

        void feed(std::string_view bytes);
        /// Whether the line not yet complete is one being skipped.
        bool skippingLine() const { return skipping_; }
        /// The work so far: bytes searched for a line end, bytes copied into the held line.
        std::size_t bytesScanned() const { return scanned_; }
        std::size_t bytesCopied() const { return copied_; }
        ScanResult finish() &&;

    private:
        void complete(std::string_view line);

        ScanResult::Delta delta_;
        std::optional<std::string> turnID_;
        PermissionScan permission_;
        std::string fragment_;
        bool skipping_;
        std::size_t maxLine_;
        std::size_t scanned_ = 0;
        std::size_t copied_ = 0;
    };

    struct StatusSignals {
        std::vector<std::string> completedTaskIds;
        std::optional<TailErrorRecord> error;
    };

    // Whole-buffer scans. Pure; any thread.

    /// Interprets every complete line of `bytes` in file order into one fresh scan record, starting from the
    /// Codex turn (an empty id counts as none) and the permission context a previous read left.
    static ScanResult scanLines(std::string_view bytes, const std::optional<std::string>& initialCodexTurnID,
                                const CodexPermissionAskCarry& initialPermissionCarry);
    /// The scan's field for `bytes` as they are: a last line without its newline is not read.
    static std::optional<ConversationTurnStatus> latestTurnStatus(std::string_view bytes);
    static std::optional<CursorQuestionSignal> latestCursorQuestion(std::string_view bytes);
    static std::optional<CodexQuestionSignal> latestCodexQuestion(std::string_view bytes);
    /// Finished background tasks and the failure in a transcript tail; its last line is read even without
    /// a newline.
    static StatusSignals scanForStatusSignals(std::string_view bytes);
    /// Whether a rollout's originator is the Codex desktop app's.
    static bool isCodexAppOriginator(const std::optional<std::string>& originator);

    // The record prefilter (allocates nothing).

    static QuickTypeKind quickTypeProbe(std::string_view lineBytes);
    /// Whether a line the probe calls a user record or an attachment holds nothing any rule acts on: a
    /// Claude Code user record whose message content is a list without text blocks (tool results), or an
    /// attachment without a task notification, and no marker of another type a rule reads.
    static bool cannotAct(std::string_view lineBytes);
    /// Whether `marker` occurs in the first `total` bytes of `bytes`.
    static bool containsMarker(const char* bytes, std::size_t total, std::string_view marker);
    /// Whether the bytes hold a Codex permission call: "request_permissions" followed by "(", or as the
    /// value of a "name" key written without blanks.
    static bool containsPermissionCall(const char* bytes, std::size_t total);

    // Record interpretation.

    /// Interprets one complete line into `delta`, moving the Codex turn and the permission scan on.
    static void apply(std::string_view line, ScanResult::Delta& delta,
                      std::optional<std::string>& codexTurnID, PermissionScan& permission);
    /// `apply` without the byte checks: the line is parsed whatever it holds.
    static void applyParsed(std::string_view line, ScanResult::Delta& delta,
                            std::optional<std::string>& codexTurnID, PermissionScan& permission);
    /// The text of a message content: a string (the part inside "<USER_REQUEST>" tags when it has them) or
    /// the "text" blocks of a list joined by newlines; trimmed, absent when empty.
    static std::optional<std::string> extractText(const JSONValue* content);
    /// False for API error records and the agent's "<synthetic>" messages.
    static bool isRealAssistantReply(const JSONValue& record, const JSONValue& message);
    /// An ISO 8601 internet date-time, with or without fractional seconds; absent for absent, empty or
    /// unreadable text.
    static std::optional<TimePoint> recordTimestamp(std::optional<std::string_view> text);
    /// Codex text fit to show on one line: control characters become blanks, bidirectional overrides are
    /// dropped, white space runs collapse to one blank; more than `max` characters are cut and end in "…".
    static std::optional<std::string> sanitizedCodexText(std::string_view text, std::size_t max);
    static void harvestCompletion(const std::optional<std::string>& text,
                                  BackgroundCompletion::Delivery delivery, ScanResult::Delta& delta);

    // Codex response items and questions.

    static void applyCodexResponseItem(const JSONValue& record, ScanResult::Delta& delta,
                                       const std::optional<std::string>& turnID, PermissionScan& permission);
    static void applyCodexUserMessage(const std::optional<std::string>& text,
                                      const std::optional<std::string>& kind, ScanResult::Delta& delta,
                                      PermissionScan& permission);
    static void applyCodexAsyncReply(const std::vector<std::string>& callIds, ScanResult::Delta& delta);
    static std::vector<CodexQuestion> codexQuestions(const JSONValue* arguments);
    static std::vector<CodexQuestion> codexAsyncQuestions(const JSONValue* arguments);
    static std::optional<bool> codexNativeOutputHasHumanAnswers(const JSONValue* output);
    static bool codexOutputCarriesAnswers(const JSONValue* output);
    /// Whether the Codex desktop app wrote the rollout open at `fd`, from its first line; absent when that
    /// cannot be told (no first line within 1,999,999 bytes, a read error, another record first).
    static std::optional<bool> codexRolloutDesktopAnswer(int fd);
    static std::optional<bool> codexFirstLineDesktopAnswer(std::string_view line);

    // Failures, interrupts and Cursor questions.

    /// An API error record: "isApiErrorMessage" true, a non-blank "error" or an integer "apiErrorStatus".
    static bool isErrorRecord(const JSONValue& record);
    static std::optional<TailErrorRecord> tailError(const JSONValue& record, const JSONValue& message);
    /// The text after the last middle dot, or the whole text.
    static std::optional<std::string> recoveryHint(const JSONValue* content);
    static std::optional<ClaudeTranscriptInterrupt> claudeInterrupt(const JSONValue& record,
                                                                    const std::optional<std::string>& text);
    static void applyCursorRoleLine(std::string_view role, const JSONValue& message,
                                    ScanResult::Delta& delta);
    static std::optional<std::string> cursorQuestionPrompt(const JSONValue* content);
    static std::string cursorQuestionText(const JSONValue* input);

    // Codex permission asks.

    static void applyCodexPermissionOutputRow(std::string_view line, PermissionScan& permission);
    /// Whether a turn context's approval settings send permission asks to a person.
    static std::optional<bool> codexPermissionAskReachesPerson(const JSONValue* turnContext);
    static std::vector<CodexPermissionKind> codexPermissionKinds(const JSONValue* arguments);
    /// The rights a code-mode script asks for through "tools.request_permissions(", or absent when it
    /// makes no such call.
    static std::optional<std::vector<CodexPermissionKind>>
    codexPermissionKindsFromCodeModeSource(std::string_view source);

    struct Live;
    /// The queue as the I/O thread sees it: gone once the tailer is, so a late event or timer posts nowhere.
    using QueueLink = SerialQueueLink;

private:
    SerialQueue& queue_;
    std::shared_ptr<QueueLink> link_; // how the I/O thread reaches the queue while this tailer exists
    std::shared_ptr<Live> live_;      // the state on the queue; work put there holds it weakly
};

} // namespace vidav
