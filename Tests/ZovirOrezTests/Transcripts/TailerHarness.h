// A live tailer over real files for tests: the I/O thread, one inotify instance, the tailer's queue, and a
// barrier session that tells when every file event raised before it has been handled.
#pragma once

#include "TestClock.h"
#include "TestSupport.h"
#include "ZovirOrez/Platform/InotifyWatcher.h"
#include "ZovirOrez/Support/IoThread.h"
#include "ZovirOrez/Support/SerialQueue.h"
#include "ZovirOrez/Transcripts/ConversationTailDelta.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vidav::testing {

/// A Claude Code user record whose prompt is `text`, with its newline.
inline std::string tailUserLine(std::string_view text) {
    return R"({"type":"user","message":{"role":"user","content":")" + std::string(text) + "\"}}\n";
}

/// A Claude Code user record telling that background task "t<k>" (tool use "u<k>") completed.
inline std::string tailTaskLine(std::size_t k) {
    const std::string n = std::to_string(k);
    return R"({"type":"user","message":{"role":"user","content":"<task-notification>\n<task-id>t)" + n +
           R"(</task-id>\n<tool-use-id>u)" + n +
           R"(</tool-use-id>\n<status>completed</status>\n</task-notification>"}})" + "\n";
}

/// The task ids and tool-use ids of every record, in order.
inline std::vector<std::string> tailTaskIds(const std::vector<ConversationTailDelta>& records) {
    std::vector<std::string> ids;
    for (const auto& record : records)
        ids.insert(ids.end(), record.completedBackgroundTaskIds.begin(),
                   record.completedBackgroundTaskIds.end());
    return ids;
}

inline std::vector<std::string> tailExpectedIds(std::size_t first, std::size_t count) {
    std::vector<std::string> ids;
    for (std::size_t k = first; k < first + count; ++k) {
        ids.push_back("t" + std::to_string(k));
        ids.push_back("u" + std::to_string(k));
    }
    return ids;
}

/// Appends `bytes` to `path` from a child process, in writes of at most `piece` bytes, and waits for it.
inline void appendFromChild(const std::filesystem::path& path, std::string_view bytes,
                            std::vector<std::size_t> pieces = {}) {
    const std::string target = path.string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            ::_exit(2);
        std::size_t at = 0;
        for (std::size_t k = 0; at < bytes.size(); ++k) {
            const std::size_t want =
                pieces.empty() ? bytes.size() - at : std::min(pieces[k % pieces.size()], bytes.size() - at);
            const ssize_t wrote = ::write(fd, bytes.data() + at, want);
            if (wrote <= 0)
                ::_exit(3);
            at += static_cast<std::size_t>(wrote);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

/// How many descriptors this process has open.
inline std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

/// How many watches the kernel holds for the inotify instance open at `fd`.
inline std::size_t kernelInotifyWatches(int fd) {
    const std::string info = readFile("/proc/self/fdinfo/" + std::to_string(fd));
    std::size_t count = 0;
    for (auto at = info.find("inotify wd:"); at != std::string::npos; at = info.find("inotify wd:", at + 1))
        ++count;
    return count;
}

class TailerHarness {
public:
    static constexpr std::string_view barrierSession = "barrier";
    static constexpr std::chrono::seconds patience{20};

    explicit TailerHarness(TimePoint now = TimePoint(std::chrono::seconds(1'800'000'000)),
                           std::size_t openFileBudget = JSONLTailer::defaultOpenFileBudget)
        : clock(now), files(InotifyWatcher::create(io.context()).value()) {
        tailer = std::make_unique<JSONLTailer>(
            queue, files, [this](ConversationTailDelta record) { received(std::move(record)); },
            clock.clock(), openFileBudget);
        barrierPath = folder.path() / "barrier.jsonl";
        writeFile(barrierPath, "");
        attach(std::string(barrierSession), barrierPath);
    }

    ~TailerHarness() {
        tailer.reset();
        queue.waitUntilIdle();
    }
    TailerHarness(const TailerHarness&) = delete;
    TailerHarness& operator=(const TailerHarness&) = delete;

    std::filesystem::path path(std::string_view name) const { return folder.path() / name; }
    /// A new empty file in the test's folder.
    std::filesystem::path emptyFile(std::string_view name) const {
        writeFile(path(name), "");
        return path(name);
    }

    /// Attaches and waits until the attach has run.
    void attach(const std::string& sessionId, const std::filesystem::path& file, bool codex = false) {
        tailer->attach(sessionId, file.string(), codex);
        queue.waitUntilIdle();
    }

    /// Waits until the records of the other sessions hold `count` entries, and takes them all.
    std::vector<ConversationTailDelta> waitForRecords(std::size_t count) {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, patience, [&] { return records_.size() >= count; }))
            << "waited for " << count << " records, got " << records_.size();
        return std::exchange(records_, {});
    }

    /// Waits until the task ids of the records so far number `count`, and takes the records.
    std::vector<ConversationTailDelta> waitForTaskIds(std::size_t count) {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, patience, [&] { return tailTaskIds(records_).size() >= count; }))
            << "waited for " << count << " task ids, got " << tailTaskIds(records_).size();
        return std::exchange(records_, {});
    }

    /// Appends a line to the barrier file and waits for its record: every file event raised before it has
    /// then been handled. Takes the records of the other sessions that came meanwhile.
    std::vector<ConversationTailDelta> settle() {
        const std::size_t mark = ++barriers_;
        appendFromChild(barrierPath, tailUserLine("barrier " + std::to_string(mark)));
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, patience, [&] { return barriersSeen_ >= mark; }))
            << "the barrier record did not come";
        return std::exchange(records_, {});
    }

    /// Waits until a timer armed now for the re-attach delay has fired and the queue has run what it posted:
    /// every delayed re-attach scheduled before this call has then run.
    void passReattachDelay() {
        std::promise<void> fired;
        asio::steady_timer timer(io.context(), JSONLTailer::reattachDelay + std::chrono::milliseconds(5));
        timer.async_wait([&](const std::error_code&) { fired.set_value(); });
        EXPECT_EQ(fired.get_future().wait_for(patience), std::future_status::ready);
        queue.waitUntilIdle();
    }

    TemporaryDirectory folder{"vidav-tailer"};
    IoThread io;
    TestClock clock;
    std::shared_ptr<InotifyWatcher> files;
    SerialQueue queue{"tailer-test"};
    std::unique_ptr<JSONLTailer> tailer;
    std::filesystem::path barrierPath;

private:
    void received(ConversationTailDelta record) {
        const std::scoped_lock lock(mutex_);
        if (record.sessionId == barrierSession)
            ++barriersSeen_;
        else
            records_.push_back(std::move(record));
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ConversationTailDelta> records_;
    std::size_t barriers_ = 0;
    std::size_t barriersSeen_ = 0;
};

} // namespace vidav::testing
