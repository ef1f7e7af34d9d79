// The live half of the tailer: one watch per followed session, fed by inotify events from the I/O thread and
// read on the tailer's queue.
#include "ZovirOrez/Platform/InotifyWatcher.h"
#include "ZovirOrez/Support/SerialQueue.h"
#include "ZovirOrez/Transcripts/ConversationTailDelta.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"
#include "ZovirOrez/Transcripts/TranscriptTailFile.h"

#include <asio/steady_timer.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <list>
#include <mutex>
#include <unordered_map>

namespace vidav {

namespace {

TimePoint tailModificationTime(const struct stat& status) {
    return TimePoint(std::chrono::duration_cast<Duration>(std::chrono::seconds(status.st_mtim.tv_sec) +
                                                          std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

/// The scan of a rollout's last 65,536 bytes, from its first whole line; absent when the window holds none.
std::optional<JSONLTailer::ScanResult> tailCodexSeedScan(const TranscriptTailFile& file, std::uint64_t size) {
    if (size < 1)
        return std::nullopt;
    const std::uint64_t length = std::min(size, JSONLTailer::codexSeedWindowBytes);
    std::string window;
    if (!file.readRange(size - length, static_cast<std::size_t>(length), window))
        return std::nullopt;
    if (size > JSONLTailer::codexSeedWindowBytes) {
        const auto newline = window.find('\n');
        if (newline == std::string::npos)
            return std::nullopt;
        window.erase(0, newline + 1);
    }
    return JSONLTailer::scanLines(window, std::nullopt, {});
}

} // namespace

struct JSONLTailer::Live : std::enable_shared_from_this<JSONLTailer::Live> {
    Live(std::shared_ptr<QueueLink> link, std::shared_ptr<InotifyWatcher> files, DeltaHandler onDelta,
         VidavClock clock, std::size_t openFileBudget)
        : link(std::move(link)), files(std::move(files)), onDelta(std::move(onDelta)),
          clock(std::move(clock)), openFileBudget(std::max<std::size_t>(openFileBudget, 1)) {}

    /// Events of one watch gathered on the I/O thread until its read runs; at most one read is queued.
    struct TailWatchSignal {
        std::atomic<std::uint32_t> events{0};
        std::atomic<bool> queued{false};
    };

    struct TailWatch;
    /// The watches whose files are open, the most recently active first.
    using OpenOrder = std::list<TailWatch*>;

    /// One followed file. Its inotify watch names the file's inode, so it wakes the watch whether or not the
    /// file is open: only the most recently active files stay open, the others are opened again by their
    /// path when they change, and read from where the last read ended.
    struct TailWatch {
        std::uint64_t id = 0;
        std::string sessionId;
        std::string filePath;
        std::optional<TranscriptTailFile> file;
        /// Its place in `openOrder` while `file` is open.
        std::optional<OpenOrder::iterator> openSlot;
        std::uint64_t offset = 0;
        dev_t device = 0;
        ino_t inode = 0;
        std::string pendingFragment;
        bool skippingLine = false;
        std::optional<std::string> codexTurnID;
        bool isCodex = false;
        CodexPermissionAskCarry permissionCarry;
        std::optional<bool> desktopApp;
        InotifyWatcher::WatchId inotifyId = 0;
    };

    ~Live() {
        for (const auto& [sessionId, watch] : watches)
            files->remove(watch->inotifyId);
    }

    /// A public attach or detach: a delayed re-attach scheduled before it no longer applies.
    void advanceGeneration(const std::string& sessionId) { generations[sessionId] = ++lastGeneration; }

    void stopWatch(const std::string& sessionId) {
        const auto found = watches.find(sessionId);
        if (found == watches.end())
            return;
        files->remove(found->second->inotifyId);
        if (found->second->openSlot)
            openOrder.erase(*found->second->openSlot);
        watches.erase(found); // closes the descriptor
    }

    /// Makes the watch the most recently active and closes the least recently active open files past the
    /// budget. Each of them keeps its offset, its line not yet complete and its inotify watch.
    void touch(TailWatch& watch) {
        if (watch.openSlot)
            openOrder.erase(*watch.openSlot);
        openOrder.push_front(&watch);
        watch.openSlot = openOrder.begin();
        while (openOrder.size() > openFileBudget) {
            TailWatch* idle = openOrder.back();
            openOrder.pop_back();
            idle->openSlot.reset();
            idle->file.reset();
        }
    }

    enum class Reopened { open, gone, replaced };

    /// Makes sure the watch's file is open, opening it again by its path when it was closed: `gone` when
    /// the path names no regular file now, `replaced` when it names another file than the one followed.
    Reopened reopen(TailWatch& watch) {
        if (!watch.file) {
            auto file = TranscriptTailFile::open(watch.filePath.c_str());
            if (!file)
                return Reopened::gone;
            struct stat status {};
            if (::fstat(file->descriptor(), &status) != 0)
                return Reopened::gone;
            if (status.st_ino != watch.inode || status.st_dev != watch.device)
                return Reopened::replaced;
            watch.file = std::move(*file);
        }
        touch(watch);
        return Reopened::open;
    }

    void attachOnQueue(const std::string& sessionId, const std::string& filePath,
                       std::optional<std::uint64_t> initialOffset, bool codex) {
        stopWatch(sessionId);
        if (!files)
            return;
        auto file = TranscriptTailFile::open(filePath.c_str());
        if (!file)
            return;
        auto watch = std::make_unique<TailWatch>(TailWatch{.id = ++lastWatchId,
                                                           .sessionId = sessionId,
                                                           .filePath = filePath,
                                                           .file = std::move(*file),
                                                           .isCodex = codex});
        auto signal = std::make_shared<TailWatchSignal>();
        const auto added =
            files->add(watch->file->descriptor(), [link = link, signal, weak = weak_from_this(), sessionId,
                                                   watchId = watch->id](std::uint32_t events) {
                signal->events.fetch_or(events);
                if (signal->queued.exchange(true))
                    return;
                link->post([signal, weak, sessionId, watchId] {
                    signal->queued.store(false);
                    const std::uint32_t pending = signal->events.exchange(0);
                    if (const auto live = weak.lock())
                        live->handleEvents(sessionId, watchId, pending);
                });
            });
        if (!added)
            return;
        watch->inotifyId = *added;
        // The status after the watch exists: whatever is appended from here on raises an event.
        struct stat status {};
        if (::fstat(watch->file->descriptor(), &status) != 0) {
            files->remove(watch->inotifyId);
            return;
        }
        watch->device = status.st_dev;
        watch->inode = status.st_ino;
        const auto size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
        watch->offset = initialOffset.value_or(size);

        std::optional<CodexPermissionAsk> standingAsk;
        if (codex && !initialOffset) {
            const TimePoint now = clock();
            if (auto seed = tailCodexSeedScan(*watch->file, size)) {
                auto standing = std::move(seed->finalPermissionCarry.standing);
                if (!standing.empty()) {
                    const auto answer = JSONLTailer::codexRolloutDesktopAnswer(watch->file->descriptor());
                    watch->desktopApp = answer;
                    if (answer != true)
                        standing.clear();
                    else if (now - tailModificationTime(status) < codexStandingAskMaxAge)
                        standingAsk = standing.back();
                }
                watch->codexTurnID = std::move(seed->finalCodexTurnID);
                watch->pendingFragment = std::move(seed->trailingFragment);
                watch->permissionCarry = {.reachesPerson = seed->finalPermissionCarry.reachesPerson,
                                          .standing = std::move(standing)};
            }
        }
        TailWatch& stored = *(watches[sessionId] = std::move(watch));
        touch(stored);
        if (standingAsk) {
            ScanResult::Delta seeded;
            seeded.codexPermissionAsk =
                CodexPermissionAskSignal::standing(standingAsk->callId, standingAsk->kinds);
            seeded.codexPermissionAskState =
                CodexPermissionAskState{.standing = stored.permissionCarry.standing, .answered = {}};
            onDelta(ConversationTailDelta::fromScan(sessionId, seeded));
        }
    }

    void scheduleReattach(const std::string& sessionId, const std::string& filePath, bool codex) {
        const auto generation = generations.find(sessionId);
        if (generation == generations.end())
            return;
        auto timer = std::make_shared<asio::steady_timer>(files->context(), reattachDelay);
        timer->async_wait([timer, link = link, weak = weak_from_this(), sessionId, filePath, codex,
                           expected = generation->second](const std::error_code& error) {
            if (error)
                return;
            link->post([weak, sessionId, filePath, codex, expected] {
                const auto live = weak.lock();
                if (!live)
                    return;
                const auto current = live->generations.find(sessionId);
                if (current == live->generations.end() || current->second != expected)
                    return;
                live->attachOnQueue(sessionId, filePath, 0, codex);
            });
        });
    }

    void handleEvents(const std::string& sessionId, std::uint64_t watchId, std::uint32_t events) {
        const auto found = watches.find(sessionId);
        if (found == watches.end() || found->second->id != watchId)
            return;
        TailWatch& watch = *found->second;

        // While the file is open its inode lives on, so an unlink shows as a link count of 0 on our
        // descriptor rather than as a delete.
        bool gone =
            (events & (InotifyWatcher::moved | InotifyWatcher::deleted | InotifyWatcher::revoked)) != 0;
        struct stat own {};
        if (!gone && (events & InotifyWatcher::attributes) != 0 && watch.file &&
            ::fstat(watch.file->descriptor(), &own) == 0)
            gone = own.st_nlink == 0;
        if (gone) {
            const std::string filePath = watch.filePath;
            const bool codex = watch.isCodex;
            stopWatch(sessionId);
            scheduleReattach(sessionId, filePath, codex);
            return;
        }

        struct stat named {};
        if (::stat(watch.filePath.c_str(), &named) == 0) {
            if (named.st_ino != watch.inode || named.st_dev != watch.device) {
                const std::string filePath = watch.filePath;
                attachOnQueue(sessionId, filePath, 0, watch.isCodex);
                return;
            }
            if (static_cast<std::uint64_t>(std::max<off_t>(named.st_size, 0)) < watch.offset) {
                watch.offset = 0;
                watch.pendingFragment.clear();
                watch.skippingLine = false;
                watch.codexTurnID.reset();
                watch.permissionCarry = {};
                watch.desktopApp.reset();
            }
        }
        switch (reopen(watch)) {
        case Reopened::open:
            break;
        case Reopened::gone: {
            const std::string filePath = watch.filePath;
            const bool codex = watch.isCodex;
            stopWatch(sessionId);
            scheduleReattach(sessionId, filePath, codex);
            return;
        }
        case Reopened::replaced: {
            const std::string filePath = watch.filePath;
            attachOnQueue(sessionId, filePath, 0, watch.isCodex);
            return;
        }
        }
        readAppended(watch);
    }

    /// Reads what was appended, folding each chunk as it comes, and delivers the batch's record.
    void readAppended(TailWatch& watch) {
        LineFold fold(std::move(watch.codexTurnID),
                      watch.isCodex ? watch.permissionCarry : CodexPermissionAskCarry{},
                      std::move(watch.pendingFragment), watch.skippingLine, maxLineBytes);
        // A failed read ends the batch with what came before it; the rest is read at the next event.
        for (;;) {
            const auto got = watch.file->readSome(watch.offset, buffer.data(), buffer.size());
            if (!got || *got == 0)
                break;
            watch.offset += *got;
            fold.feed(std::string_view(buffer.data(), *got));
        }
        watch.skippingLine = fold.skippingLine();
        ScanResult scan = std::move(fold).finish();
        watch.codexTurnID = std::move(scan.finalCodexTurnID);
        watch.pendingFragment = std::move(scan.trailingFragment);
        CodexPermissionAskCarry carry = std::move(scan.finalPermissionCarry);

        // Permission asks matter only where the desktop app shows them.
        if (scan.delta.codexPermissionAsk || !carry.standing.empty()) {
            if (!watch.isCodex || !desktopGate(watch)) {
                scan.delta.codexPermissionAsk.reset();
                scan.delta.codexPermissionAskState.reset();
                carry.standing.clear();
            }
        }
        if (watch.isCodex)
            watch.permissionCarry = std::move(carry);
        if (!scan.delta.isEmpty())
            onDelta(ConversationTailDelta::fromScan(watch.sessionId, scan.delta));
    }

    static bool desktopGate(TailWatch& watch) {
        if (!watch.desktopApp)
            watch.desktopApp = JSONLTailer::codexRolloutDesktopAnswer(watch.file->descriptor());
        return watch.desktopApp == true;
    }

    std::shared_ptr<QueueLink> link;
    std::shared_ptr<InotifyWatcher> files;
    DeltaHandler onDelta;
    VidavClock clock;
    const std::size_t openFileBudget;
    std::unordered_map<std::string, std::unique_ptr<TailWatch>> watches;
    OpenOrder openOrder;
    std::unordered_map<std::string, std::uint64_t> generations; // sessions attached and not detached since
    std::uint64_t lastGeneration = 0;
    std::uint64_t lastWatchId = 0;
    std::array<char, readChunkBytes> buffer{};
};

JSONLTailer::JSONLTailer(SerialQueue& queue, std::shared_ptr<InotifyWatcher> files, DeltaHandler onDelta,
                         VidavClock clock, std::size_t openFileBudget)
    : queue_(queue), link_(std::make_shared<QueueLink>(queue)),
      live_(std::make_shared<Live>(link_, std::move(files), std::move(onDelta), std::move(clock),
                                   openFileBudget)) {}

JSONLTailer::~JSONLTailer() {
    link_->close();
}

void JSONLTailer::attach(std::string sessionId, std::string filePath, bool seedCodexTurnAtEOF) {
    queue_.async([weak = std::weak_ptr(live_), sessionId = std::move(sessionId),
                  filePath = std::move(filePath), seedCodexTurnAtEOF] {
        if (const auto live = weak.lock()) {
            live->advanceGeneration(sessionId);
            live->attachOnQueue(sessionId, filePath, std::nullopt, seedCodexTurnAtEOF);
        }
    });
}

void JSONLTailer::detach(std::string sessionId) {
    queue_.async([weak = std::weak_ptr(live_), sessionId = std::move(sessionId)] {
        if (const auto live = weak.lock()) {
            live->generations.erase(sessionId);
            live->stopWatch(sessionId);
        }
    });
}

void JSONLTailer::detachAll() {
    queue_.async([weak = std::weak_ptr(live_)] {
        const auto live = weak.lock();
        if (!live)
            return;
        live->generations.clear();
        while (!live->watches.empty())
            live->stopWatch(live->watches.begin()->first);
    });
}

std::size_t JSONLTailer::activeSessionCount() const {
    std::promise<std::size_t> count;
    auto counted = count.get_future();
    queue_.async([weak = std::weak_ptr(live_), &count] {
        const auto live = weak.lock();
        count.set_value(live ? live->watches.size() : 0);
    });
    return counted.get();
}

} // namespace vidav
