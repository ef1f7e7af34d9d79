// The application's one transcript tailer, as the application state uses it: it follows the cards'
// transcripts and hands each change record to the state on the main thread. Also the bounded reads of a
// transcript's end the state makes when a card starts following it and when the status driver sniffs a
// stopped turn.
#pragma once

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Session/TailErrorRecord.h"
#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Transcripts/ConversationTailDelta.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class InotifyWatcher;
class MainQueue;
class SerialQueue;
class JSONLTailer;

class TranscriptFeed {
public:
    using RecordHandler = std::function<void(ConversationTailDelta)>;

    /// Follows nothing: attaching does nothing (a state built without the live tailer).
    TranscriptFeed();
    /// The live tailer over `files`.
    explicit TranscriptFeed(std::shared_ptr<InotifyWatcher> files, VidavClock clock = VidavClock::system());
    virtual ~TranscriptFeed();
    TranscriptFeed(const TranscriptFeed&) = delete;
    TranscriptFeed& operator=(const TranscriptFeed&) = delete;

    /// Main thread. Where the records go from now on: each is posted to `mainQueue` and handed to `handler`
    /// there, in the order the tailer produced them. `deliverNowhere` drops them from then on, also those
    /// posted already (the state is gone).
    void deliverTo(MainQueue& mainQueue, RecordHandler handler);
    void deliverNowhere();

    /// Follows `path` for the session from its current end, replacing the session's earlier watch.
    /// `seedCodexTurnAtEOF` makes it a Codex watch.
    virtual void attach(const std::string& sessionId, const std::string& path, bool seedCodexTurnAtEOF);
    /// Stops following the session's transcript.
    virtual void detach(const std::string& sessionId);
    /// The number of sessions the tailer follows (waits for the tailer's queue); 0 without a tailer.
    std::size_t followedSessionCount() const;

    // The bounded reads; any thread. A path opens only as a regular file, without blocking, so a FIFO,
    // a folder or a device named as a transcript is never read.

    /// The newest API or rate-limit error record in the last `maxBytes` of the transcript.
    [[nodiscard]] static std::optional<TailErrorRecord> tailError(const std::string& path,
                                                                  std::size_t maxBytes);
    /// The whole lines of the last `maxBytes` of the file (`TranscriptTailFile::tail`); absent when the
    /// file cannot be opened or is empty.
    [[nodiscard]] static std::optional<std::string> readTailData(const std::string& path,
                                                                 std::uint64_t maxBytes);
    /// Whether the path opens as a transcript can be followed.
    [[nodiscard]] static bool isFollowable(const std::string& path);
    /// The file's modification time; absent when it cannot be opened as a regular file.
    [[nodiscard]] static std::optional<TimePoint> modificationTime(const std::string& path);

private:
    struct Delivery;
    std::shared_ptr<Delivery> delivery_;
    std::unique_ptr<SerialQueue> queue_;
    std::unique_ptr<JSONLTailer> tailer_;
};

} // namespace vidav
