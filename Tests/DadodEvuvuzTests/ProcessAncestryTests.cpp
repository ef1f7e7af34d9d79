#include "DadodEvuvuz/ProcessAncestry.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vidav {
namespace {

TEST(ProcessAncestry, WalksFromTheStartToTheFirstProcessOrTheDepthLimit) {
    const Ancestry full = buildAncestry(::getpid(), 64);
    ASSERT_GE(full.size(), 2u);
    EXPECT_EQ(full[0].pid, ::getpid());
    EXPECT_EQ(full[0].executablePath, ProcessInfo::executablePath(::getpid()));
    EXPECT_EQ(full[1].pid, ::getppid());
    for (std::size_t index = 1; index < full.size(); ++index)
        EXPECT_EQ(ProcessInfo::readStat(full[index - 1].pid)->parentPID, full[index].pid);
    // The chain ends with the process whose parent is 0.
    EXPECT_EQ(ProcessInfo::readStat(full.back().pid)->parentPID, 0);

    EXPECT_EQ(buildAncestry(::getpid(), 1), Ancestry(full.begin(), full.begin() + 1));
    EXPECT_TRUE(buildAncestry(0, 6).empty());
    EXPECT_TRUE(buildAncestry(::getpid(), 0).empty());
}

TEST(ProcessAncestry, RunsACommandForItsTrimmedOutput) {
    EXPECT_EQ(runCommand("/bin/sh", {"-c", "printf '  /dev/pts/3 \\n'"}), "/dev/pts/3");
    EXPECT_EQ(runCommand("/bin/sh", {"-c", "echo out; echo err >&2; exit 1"}), std::nullopt);
    EXPECT_EQ(runCommand("/bin/sh", {"-c", "echo '   '"}), std::nullopt);
    EXPECT_EQ(runCommand("/nonexistent/tool", {}), std::nullopt);
}

TEST(ProcessAncestry, FindsBinariesInTheUsualFolders) {
    EXPECT_EQ(findBinary("no-such-tool-for-vidav"), std::nullopt);
    const auto tmux = findBinary("tmux");
    ASSERT_TRUE(tmux) << "tmux is installed by scripts/install-deps";
    EXPECT_TRUE(tmux->ends_with("/bin/tmux"));
}

} // namespace
} // namespace vidav
