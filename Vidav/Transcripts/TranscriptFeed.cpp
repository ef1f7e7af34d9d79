#include "Vidav/Transcripts/TranscriptFeed.h"

#include "ZovirOrez/Platform/InotifyWatcher.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"
#include "ZovirOrez/Transcripts/TranscriptTailFile.h"

#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <utility>

namespace vidav {

/// Both ends of the hop: the tailer's queue posts through `mainQueue` (under the lock, which it reads from
/// that queue), and the posted record finds `handler` on the main thread. Posted work holds it weakly, so a
/// record arriving after the feed is gone is dropped.
struct TranscriptFeed::Delivery {
    std::mutex lock;
    MainQueue* mainQueue = nullptr;
    RecordHandler handler;
};

TranscriptFeed::TranscriptFeed() : delivery_(std::make_shared<Delivery>()) {}

TranscriptFeed::TranscriptFeed(std::shared_ptr<InotifyWatcher> files, VidavClock clock)
    : delivery_(std::make_shared<Delivery>()), queue_(std::make_unique<SerialQueue>("transcript-tailer")) {
    std::weak_ptr<Delivery> delivery = delivery_;
    // The main queue runs work in posting order, and the tailer posts from its one serial queue, so the
    // records of a session are applied in the order the tailer produced them.
    tailer_ = std::make_unique<JSONLTailer>(
        *queue_, std::move(files),
        [delivery](ConversationTailDelta record) {
            const auto target = delivery.lock();
            if (!target)
                return;
            const std::scoped_lock hold(target->lock);
            if (target->mainQueue == nullptr)
                return;
            target->mainQueue->post([delivery, record = std::move(record)]() mutable {
                const auto reached = delivery.lock();
                if (reached && reached->handler)
                    reached->handler(std::move(record));
            });
        },
        std::move(clock));
}

TranscriptFeed::~TranscriptFeed() {
    deliverNowhere();
    tailer_.reset();
    if (queue_)
        queue_->waitUntilIdle();
}

void TranscriptFeed::deliverTo(MainQueue& mainQueue, RecordHandler handler) {
    const std::scoped_lock hold(delivery_->lock);
    delivery_->mainQueue = &mainQueue;
    delivery_->handler = std::move(handler);
}

void TranscriptFeed::deliverNowhere() {
    const std::scoped_lock hold(delivery_->lock);
    delivery_->mainQueue = nullptr;
    delivery_->handler = nullptr;
}

void TranscriptFeed::attach(const std::string& sessionId, const std::string& path, bool seedCodexTurnAtEOF) {
    if (tailer_)
        tailer_->attach(sessionId, path, seedCodexTurnAtEOF);
}

void TranscriptFeed::detach(const std::string& sessionId) {
    if (tailer_)
        tailer_->detach(sessionId);
}

std::size_t TranscriptFeed::followedSessionCount() const {
    return tailer_ ? tailer_->activeSessionCount() : 0;
}

std::optional<TailErrorRecord> TranscriptFeed::tailError(const std::string& path, std::size_t maxBytes) {
    const auto bytes = TranscriptTailFile::readTail(path.c_str(), maxBytes);
    if (!bytes)
        return std::nullopt;
    return JSONLTailer::scanForStatusSignals(*bytes).error;
}

std::optional<std::string> TranscriptFeed::readTailData(const std::string& path, std::uint64_t maxBytes) {
    const auto file = TranscriptTailFile::open(path.c_str());
    if (!file || file->size() == 0)
        return std::nullopt;
    return file->tail(maxBytes);
}

bool TranscriptFeed::isFollowable(const std::string& path) {
    return TranscriptTailFile::open(path.c_str()).has_value();
}

std::optional<TimePoint> TranscriptFeed::modificationTime(const std::string& path) {
    const auto file = TranscriptTailFile::open(path.c_str());
    struct stat status {};
    if (!file || ::fstat(file->descriptor(), &status) != 0)
        return std::nullopt;
    const auto sinceEpoch =
        std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
    return TimePoint(std::chrono::duration_cast<Duration>(sinceEpoch));
}

} // namespace vidav
