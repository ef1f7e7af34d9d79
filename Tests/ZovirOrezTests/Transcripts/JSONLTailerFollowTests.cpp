// The live tailer over real files that another process writes: what it delivers as lines are appended, and
// how it follows a file that is truncated, deleted, renamed or replaced.
#include "TailerHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::appendFromChild;
using testing::TailerHarness;
using testing::tailExpectedIds;
using testing::tailTaskIds;
using testing::tailTaskLine;
using testing::tailUserLine;

std::string followTaskLines(std::size_t first, std::size_t count) {
    std::string lines;
    for (std::size_t k = first; k < first + count; ++k)
        lines += tailTaskLine(k);
    return lines;
}

/// Appends task line `last` to `followed` and a stray one to `passedOver`: the records hold tasks 1 to `last`
/// of `followed` (the earlier ones were in it already), each once, and nothing of `passedOver`.
void expectFollowsOnly(TailerHarness& harness, const std::filesystem::path& followed,
                       const std::filesystem::path& passedOver, std::size_t last) {
    appendFromChild(passedOver, tailTaskLine(99));
    appendFromChild(followed, tailTaskLine(last));
    EXPECT_EQ(tailTaskIds(harness.waitForTaskIds(2 * last)), tailExpectedIds(1, last));
    EXPECT_TRUE(harness.settle().empty());
}

/// One session besides the barrier is followed, through one more descriptor than `before` and one watch.
void expectOneSessionFollowed(TailerHarness& harness, std::size_t before) {
    EXPECT_EQ(harness.tailer->activeSessionCount(), 2U);
    EXPECT_EQ(testing::openDescriptorCount(), before + 1);
    EXPECT_EQ(testing::kernelInotifyWatches(harness.files->descriptor()), 2U);
}

TEST(JSONLTailerFollowTest, DeliversWhatIsAppendedAsOneRecordPerBatch) {
    TailerHarness harness;
    const auto file = harness.path("session.jsonl");
    std::string old;
    for (int k = 0; k < 10; ++k)
        old += tailUserLine("old " + std::to_string(k));
    testing::writeFile(file, old);
    harness.attach("s", file);
    EXPECT_TRUE(harness.settle().empty()) << "attaching at the end reads nothing";

    appendFromChild(file, tailUserLine("one"));
    auto records = harness.waitForRecords(1);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].sessionId, "s");
    EXPECT_EQ(records[0].lastUserPrompt, "one");

    // A line in two writes: nothing for the first half, the whole line once the newline comes.
    const std::string split = tailUserLine("written in two halves");
    appendFromChild(file, split.substr(0, 20));
    EXPECT_TRUE(harness.settle().empty());
    appendFromChild(file, split.substr(20));
    records = harness.waitForRecords(1);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].lastUserPrompt, "written in two halves");

    // Three lines in one write: one record with all three.
    appendFromChild(file, followTaskLines(1, 3));
    records = harness.waitForRecords(1);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].completedBackgroundTaskIds, tailExpectedIds(1, 3));

    // Lines no rule reads give no record at all.
    appendFromChild(
        file, "{\"type\":\"progress\",\"data\":{}}\n\n{\"type\":\"system\",\"subtype\":\"x\"}\nnot json\n");
    EXPECT_TRUE(harness.settle().empty());
}

TEST(JSONLTailerFollowTest, TruncationStartsOverFromTheFirstByte) {
    TailerHarness harness;
    const auto file = harness.path("session.jsonl");
    testing::writeFile(file, tailUserLine("a long first line before the truncation"));
    harness.attach("s", file);
    ASSERT_EQ(::truncate(file.c_str(), 0), 0);
    appendFromChild(file, tailUserLine("after"));
    const auto records = harness.waitForRecords(1);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].lastUserPrompt, "after");
}

TEST(JSONLTailerFollowTest, ADeletedOrRenamedFileIsFollowedAgainAtThePathFromItsStart) {
    enum class Change { replacedByRename, renamedAway };
    for (const Change change : {Change::replacedByRename, Change::renamedAway}) {
        SCOPED_TRACE(change == Change::replacedByRename ? "replaced" : "renamed away");
        TailerHarness harness;
        const auto file = harness.path("session.jsonl");
        const auto other = harness.path("other.jsonl");
        testing::writeFile(file, tailUserLine("old"));
        harness.attach("s", file);
        testing::writeFile(other, followTaskLines(1, 2));
        if (change == Change::replacedByRename) {
            // The old file loses its last link while we hold it open.
            ASSERT_EQ(::rename(other.c_str(), file.c_str()), 0);
        } else {
            // The old file moves to the other name as the new one takes its place.
            ASSERT_EQ(::renameat2(AT_FDCWD, other.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE), 0);
        }
        EXPECT_TRUE(harness.settle().empty()) << "nothing is read in the batch of the event";
        harness.passReattachDelay();
        EXPECT_EQ(harness.tailer->activeSessionCount(), 2U);

        expectFollowsOnly(harness, file, other, 3);
    }
}

TEST(JSONLTailerFollowTest, ADeletedFileWithNothingAtThePathStaysUnfollowed) {
    TailerHarness harness;
    const auto file = harness.emptyFile("session.jsonl");
    const std::size_t descriptors = testing::openDescriptorCount();
    harness.attach("s", file);
    ASSERT_EQ(::unlink(file.c_str()), 0);
    EXPECT_TRUE(harness.settle().empty());
    harness.passReattachDelay();
    EXPECT_EQ(harness.tailer->activeSessionCount(), 1U);
    EXPECT_EQ(testing::openDescriptorCount(), descriptors);
    appendFromChild(file, tailUserLine("too late"));
    EXPECT_TRUE(harness.settle().empty());
}

TEST(JSONLTailerFollowTest, ANewFileSeenAtAnEventIsFollowedAtOnceFromItsStart) {
    TailerHarness harness;
    const auto file = harness.path("session.jsonl");
    const auto kept = harness.path("kept.jsonl");
    const auto fresh = harness.path("fresh.jsonl");
    testing::writeFile(file, tailUserLine("old"));
    harness.attach("s", file);
    // A second link keeps the old file alive, so the event on it is not a delete: only the path now names
    // another file.
    ASSERT_EQ(::link(file.c_str(), kept.c_str()), 0);
    testing::writeFile(fresh, followTaskLines(1, 2));
    ASSERT_EQ(::rename(fresh.c_str(), file.c_str()), 0);
    EXPECT_TRUE(harness.settle().empty());
    EXPECT_EQ(harness.tailer->activeSessionCount(), 2U) << "followed again at once, without the delay";

    expectFollowsOnly(harness, file, kept, 3);
}

TEST(JSONLTailerFollowTest, AttachingAFollowedSessionReplacesItsWatch) {
    for (const bool samePath : {true, false}) {
        SCOPED_TRACE(samePath ? "the same path" : "another path");
        TailerHarness harness;
        const auto first = harness.emptyFile("first.jsonl");
        const auto second = samePath ? first : harness.emptyFile("second.jsonl");
        const std::size_t descriptors = testing::openDescriptorCount();
        harness.attach("s", first);
        harness.attach("s", second);
        expectOneSessionFollowed(harness, descriptors);
        expectFollowsOnly(harness, second, samePath ? harness.path("stray.jsonl") : first, 1);
    }
}

TEST(JSONLTailerFollowTest, AnAttachBetweenADeleteAndTheDelayedReattachLeavesOneWatch) {
    TailerHarness harness;
    const auto file = harness.emptyFile("session.jsonl");
    const auto fresh = harness.emptyFile("fresh.jsonl");
    const std::size_t descriptors = testing::openDescriptorCount();
    harness.attach("s", file);
    ASSERT_EQ(::rename(fresh.c_str(), file.c_str()), 0);
    EXPECT_TRUE(harness.settle().empty()); // the delete is handled, the re-attach waits
    harness.attach("s", file);
    harness.passReattachDelay(); // the delayed re-attach has had its turn
    expectOneSessionFollowed(harness, descriptors);
    appendFromChild(file, followTaskLines(1, 2));
    EXPECT_EQ(tailTaskIds(harness.waitForTaskIds(4)), tailExpectedIds(1, 2));
    EXPECT_TRUE(harness.settle().empty()) << "each line once";

    // A detach in the same gap leaves the session unfollowed.
    testing::writeFile(fresh, "");
    ASSERT_EQ(::rename(fresh.c_str(), file.c_str()), 0);
    EXPECT_TRUE(harness.settle().empty());
    harness.tailer->detach("s");
    harness.passReattachDelay();
    EXPECT_EQ(harness.tailer->activeSessionCount(), 1U);
    EXPECT_EQ(testing::openDescriptorCount(), descriptors);
}

TEST(JSONLTailerFollowTest, TwoSessionsOnOneFileShareItsWatch) {
    TailerHarness harness;
    const auto file = harness.emptyFile("shared.jsonl");
    harness.attach("a", file);
    harness.attach("b", file);
    EXPECT_EQ(harness.files->kernelWatchCount(), 2U);
    harness.tailer->detach("a");
    harness.queue.waitUntilIdle();
    appendFromChild(file, tailTaskLine(1));
    const auto records = harness.waitForRecords(1);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].sessionId, "b");
    EXPECT_TRUE(harness.settle().empty());
}

TEST(JSONLTailerFollowTest, AChildsRandomWritesArriveExactlyOnceInOrder) {
    TailerHarness harness;
    const auto file = harness.emptyFile("busy.jsonl");
    harness.attach("s", file);
    constexpr std::size_t lines = 3000;
    std::mt19937 random(71);
    std::vector<std::size_t> pieces(512);
    for (auto& piece : pieces)
        piece = 1 + random() % 700;
    appendFromChild(file, followTaskLines(1, lines), pieces);
    const auto records = harness.waitForTaskIds(2 * lines);
    EXPECT_EQ(tailTaskIds(records), tailExpectedIds(1, lines));
    EXPECT_TRUE(harness.settle().empty());
}

TEST(JSONLTailerFollowTest, NoDescriptorOrWatchOutlivesItsSession) {
    TailerHarness harness;
    const auto first = harness.emptyFile("first.jsonl");
    const auto second = harness.emptyFile("second.jsonl");
    const std::size_t descriptors = testing::openDescriptorCount();
    const std::size_t watches = testing::kernelInotifyWatches(harness.files->descriptor());

    for (int cycle = 0; cycle < 1000; ++cycle) {
        const std::string session = "s" + std::to_string(cycle % 7);
        harness.tailer->attach(session, (cycle % 2 == 0 ? first : second).string(), cycle % 3 == 0);
        if (cycle % 5 != 0)
            harness.tailer->detach(session);
    }
    harness.tailer->detachAll();
    harness.queue.waitUntilIdle();
    EXPECT_EQ(harness.tailer->activeSessionCount(), 0U);

    // The rename cases: the delayed re-attach, and a new file at the path.
    harness.attach("barrier", harness.barrierPath);
    harness.attach("r", first);
    harness.attach("n", second);
    const auto moved = harness.path("moved.jsonl");
    ASSERT_EQ(::rename(first.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::link(second.c_str(), harness.path("kept.jsonl").c_str()), 0);
    testing::writeFile(first, "");
    ASSERT_EQ(::rename(first.c_str(), second.c_str()), 0);
    harness.settle();
    harness.passReattachDelay();
    harness.tailer->detachAll();
    harness.attach("barrier", harness.barrierPath);

    EXPECT_EQ(testing::openDescriptorCount(), descriptors);
    EXPECT_EQ(testing::kernelInotifyWatches(harness.files->descriptor()), watches);
    EXPECT_EQ(harness.files->kernelWatchCount(), 1U);
}

/// The descriptors this process has open on files in `folder`.
std::size_t descriptorsInto(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().starts_with(folder.string() + "/"))
            ++count;
    }
    return count;
}

TEST(JSONLTailerFollowTest, FollowsMoreFilesThanItKeepsOpenWithoutLosingALine) {
    // Three files open at most, the barrier's among them: the others are closed and opened again when they
    // change, where the last read ended.
    constexpr std::size_t budget = 3;
    constexpr std::size_t sessions = 8;
    TailerHarness harness(TimePoint(std::chrono::seconds(1'800'000'000)), budget);
    std::vector<std::filesystem::path> paths;
    for (std::size_t index = 0; index < sessions; ++index) {
        paths.push_back(harness.emptyFile("s" + std::to_string(index) + ".jsonl"));
        harness.attach("s" + std::to_string(index), paths.back());
    }
    EXPECT_EQ(harness.tailer->activeSessionCount(), sessions + 1);
    EXPECT_LE(descriptorsInto(harness.folder.path()), budget);

    // Half a line goes into the first file while it is open; every other file's turn then closes it; the
    // rest of the line, and one more, arrive when it is opened again.
    const std::string split = tailTaskLine(100);
    appendFromChild(paths[0], split.substr(0, split.size() / 2));
    EXPECT_TRUE(harness.settle().empty());
    std::map<std::string, std::vector<std::string>> ids;
    const auto collect = [&](const std::vector<ConversationTailDelta>& records) {
        for (const auto& record : records)
            for (const auto& id : record.completedBackgroundTaskIds)
                ids[record.sessionId].push_back(id);
    };
    for (std::size_t round = 0; round < 3; ++round)
        for (std::size_t index = 1; index < sessions; ++index) {
            appendFromChild(paths[index], tailTaskLine(round * 10 + index));
            collect(harness.settle());
            EXPECT_LE(descriptorsInto(harness.folder.path()), budget);
        }
    appendFromChild(paths[0], split.substr(split.size() / 2) + tailTaskLine(101));
    collect(harness.settle());
    EXPECT_LE(descriptorsInto(harness.folder.path()), budget);

    EXPECT_EQ(ids["s0"], (std::vector<std::string>{"t100", "u100", "t101", "u101"}));
    for (std::size_t index = 1; index < sessions; ++index) {
        std::vector<std::string> expected;
        for (std::size_t round = 0; round < 3; ++round) {
            expected.push_back("t" + std::to_string(round * 10 + index));
            expected.push_back("u" + std::to_string(round * 10 + index));
        }
        EXPECT_EQ(ids["s" + std::to_string(index)], expected) << index;
    }

    // A closed file deleted, and one replaced by another file at its path, are followed as open ones are.
    ASSERT_EQ(::unlink(paths[1].c_str()), 0);
    const auto replacement = harness.path("new.jsonl");
    testing::writeFile(replacement, tailTaskLine(200));
    ASSERT_EQ(::rename(replacement.c_str(), paths[2].c_str()), 0);
    harness.settle();
    harness.passReattachDelay();
    appendFromChild(paths[2], tailTaskLine(201));
    std::vector<std::string> replaced;
    for (const auto& record : harness.waitForTaskIds(4))
        if (record.sessionId == "s2")
            replaced.insert(replaced.end(), record.completedBackgroundTaskIds.begin(),
                            record.completedBackgroundTaskIds.end());
    EXPECT_EQ(replaced, (std::vector<std::string>{"t200", "u200", "t201", "u201"}));
    EXPECT_LE(descriptorsInto(harness.folder.path()), budget);
}

TEST(JSONLTailerFollowTest, AFifoADirectoryOrADeviceIsNeverFollowed) {
    TailerHarness harness;
    const auto fifo = harness.path("pipe.jsonl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = harness.path("folder.jsonl");
    std::filesystem::create_directory(folder);
    const std::size_t descriptors = testing::openDescriptorCount();
    for (const std::string& path : {fifo.string(), folder.string(), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        harness.attach("s", path);
        harness.attach("c", path, true);
        EXPECT_EQ(harness.tailer->activeSessionCount(), 1U);
    }
    EXPECT_EQ(testing::openDescriptorCount(), descriptors);
}

} // namespace
} // namespace vidav
