#include "ZovirOrez/Support/SaveQueue.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace vidav {
namespace {

/// A save queue held by a first write until the test lets it go, so that what is handed over meanwhile waits.
struct HeldSaveQueue {
    HeldSaveQueue() {
        saves.submit("held", [gate = release.get_future().share()] { gate.wait(); });
    }
    ~HeldSaveQueue() { letGo(); }
    void letGo() {
        if (!released) {
            release.set_value();
            released = true;
        }
        saves.waitUntilIdle();
    }
    std::function<void()> recording(std::string name) {
        return [this, name] {
            const std::lock_guard lock(mutex);
            ran.push_back(name);
        };
    }

    std::promise<void> release;
    bool released = false;
    std::mutex mutex;
    std::vector<std::string> ran;
    SaveQueue saves{"saves-test"};
};

TEST(SaveQueue, TheNewestWriteOfAFileReplacesTheOneWaitingAndEachFileIsWrittenInTurn) {
    HeldSaveQueue held;
    held.saves.submit("sessions", held.recording("sessions 1"));
    held.saves.submit("settings", held.recording("settings 1"));
    held.saves.submit("sessions", held.recording("sessions 2"));
    held.saves.submit("sessions", held.recording("sessions 3"));
    held.letGo();
    EXPECT_EQ(held.ran, (std::vector<std::string>{"sessions 3", "settings 1"}));

    // Once written, the next change is written again.
    held.saves.submit("sessions", held.recording("sessions 4"));
    held.saves.waitUntilIdle();
    EXPECT_EQ(held.ran.back(), "sessions 4");
}

TEST(SaveQueue, TheQueuesEndWritesWhatWaits) {
    std::vector<std::string> ran;
    {
        SaveQueue saves("saves-test");
        saves.submit("sessions", [&] { ran.push_back("sessions"); });
    }
    EXPECT_EQ(ran, std::vector<std::string>{"sessions"});
}

} // namespace
} // namespace vidav
