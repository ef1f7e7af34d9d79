// Writes of files that matter (the sessions file, the census, the settings), off the thread that encoded
// them.
#pragma once

#include "ZovirOrez/Support/SerialQueue.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vidav {

/// Runs each write handed over, in order, on a serial queue of its own, so that the main thread only encodes
/// and a flush to disk (milliseconds on a busy disk) never holds a frame or an event. A write handed over
/// while an earlier one of the same file still waits replaces it: the file goes straight to its newest
/// contents. The destructor runs what waits and joins.
class SaveQueue {
public:
    explicit SaveQueue(std::string label = "saves");
    ~SaveQueue();
    SaveQueue(const SaveQueue&) = delete;
    SaveQueue& operator=(const SaveQueue&) = delete;

    /// Queues `write` for the file named `key` (its path, say). Any thread.
    void submit(const std::string& key, std::function<void()> write);
    /// Blocks until every write handed over before this call has run: at quit, and in tests in place of a
    /// sleep. Not from a write itself.
    void waitUntilIdle();

private:
    std::mutex mutex_;
    std::map<std::string, std::function<void()>> waiting_; // under mutex_: the newest write of each file
    SerialQueue queue_;
};

} // namespace vidav
