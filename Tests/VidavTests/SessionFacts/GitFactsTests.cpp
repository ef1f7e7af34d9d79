// The branch, worktree mark and tree facts of real repositories that the installed git builds for each test.
#include "Vidav/SessionFacts/GitFactsReader.h"

#include "TestSupport.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/SessionFacts/GitBranchReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;

/// Repositories under a temporary folder, made with git under a home of their own and without the system's
/// configuration.
struct GitFixture {
    TemporaryDirectory root{"vidav-git"};
    ScopedVariable noSystemConfig{"GIT_CONFIG_NOSYSTEM"};

    GitFixture() {
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        fs::create_directories(root.path() / "home");
    }

    /// Runs git in `folder`; fails the test when git fails.
    std::string git(const fs::path& folder, std::vector<std::string> arguments) const {
        std::vector<std::string> all = {"-c", "user.name=Vidav Test",
                                        "-c", "user.email=test@example.invalid",
                                        "-c", "init.defaultBranch=main",
                                        "-c", "protocol.file.allow=always",
                                        "-C", folder.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const auto output =
            ProcessRunner::run("/usr/bin/git", all,
                               std::map<std::string, std::string>{{"HOME", (root.path() / "home").string()},
                                                                  {"GIT_CONFIG_NOSYSTEM", "1"}},
                               30.0);
        EXPECT_TRUE(output.has_value()) << "git " << arguments.front() << " in " << folder;
        return output.value_or("");
    }

    /// A repository with one commit, on the branch "main".
    fs::path repository(const std::string& name) const {
        const fs::path folder = root.path() / name;
        fs::create_directories(folder);
        git(folder, {"init", "-q"});
        writeFile(folder / "README", "hello\n");
        git(folder, {"add", "README"});
        git(folder, {"commit", "-q", "-m", "first"});
        return folder;
    }
    void commit(const fs::path& folder, const std::string& message) const {
        git(folder, {"commit", "-q", "--allow-empty", "-m", message});
    }
};

TEST(GitBranchReader, TheHeadFileNamesTheBranch) {
    struct Case {
        const char* head;
        std::optional<std::string> branch;
    };
    const std::vector<Case> cases = {
        {"ref: refs/heads/feature/x\n", "feature/x"},
        {"ref: refs/remotes/origin/main\n", "refs/remotes/origin/main"},
        {"ref: refs/heads/\n", std::nullopt},
        {"ref: \n", std::nullopt},
        {"  \n", std::nullopt},
        {"0123456789abcdef0123456789abcdef01234567\n", "0123456"},
        {"abcdef", std::nullopt},
        {"0123456789abcdeg0123456789abcdef01234567", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GitBranchReader::parseHEAD(c.head), c.branch) << c.head;
    EXPECT_EQ(GitBranchReader::parseGitdirPointer("gitdir: ../main/.git/worktrees/wt\n", "/r/wt"),
              "/r/main/.git/worktrees/wt");
    EXPECT_EQ(GitBranchReader::parseGitdirPointer("gitdir:/abs/./x/", "/r"), "/abs/x");
    EXPECT_EQ(GitBranchReader::parseGitdirPointer("gitdir:   ", "/r"), std::nullopt);
    EXPECT_EQ(GitBranchReader::parseGitdirPointer("worktree: x", "/r"), std::nullopt);
}

TEST(GitBranchReader, RealRepositoriesWorktreesAndSubmodules) {
    GitFixture f;
    const fs::path main = f.repository("main");
    f.git(main, {"checkout", "-q", "-b", "feature/x"});
    EXPECT_EQ(GitBranchReader::read(main.string()), (GitBranchInfo{"feature/x", false}));
    EXPECT_EQ(GitBranchReader::read((main / ".").string() + "/../main"), (GitBranchInfo{"feature/x", false}))
        << "the folder is standardised first";

    // A linked worktree: its ".git" file points into the main repository's worktrees folder.
    const fs::path linked = f.root.path() / "linked";
    f.git(main, {"worktree", "add", "-q", "-b", "side", linked.string()});
    EXPECT_EQ(GitBranchReader::read(linked.string()), (GitBranchInfo{"side", true}));
    // The same, through a relative pointer the test writes.
    writeFile(linked / ".git", "gitdir: ../main/.git/worktrees/linked\n");
    EXPECT_EQ(GitBranchReader::read(linked.string()), (GitBranchInfo{"side", true}));

    // A submodule's ".git" file points into ".git/modules": no worktree mark.
    const fs::path library = f.repository("library");
    f.git(main, {"submodule", "add", "-q", library.string(), "lib"});
    EXPECT_EQ(GitBranchReader::read((main / "lib").string()), (GitBranchInfo{"main", false}));

    // Detached: the first seven characters of the commit.
    const std::string commit = f.git(main, {"rev-parse", "HEAD"});
    f.git(main, {"checkout", "-q", "--detach"});
    EXPECT_EQ(GitBranchReader::read(main.string()), (GitBranchInfo{commit.substr(0, 7), false}));

    EXPECT_EQ(GitBranchReader::read((f.root.path() / "home").string()), std::nullopt) << "no repository";
}

TEST(GitBranchReader, TheSearchLooksAtTheFolderAndElevenAboveIt) {
    GitFixture f;
    const fs::path main = f.repository("deep");
    fs::path folder = main;
    for (int level = 1; level <= 12; ++level) {
        folder /= "d" + std::to_string(level);
        fs::create_directories(folder);
        const auto info = GitBranchReader::read(folder.string());
        if (level <= 11)
            EXPECT_EQ(info, (GitBranchInfo{"main", false})) << level << " below the root";
        else
            EXPECT_EQ(info, std::nullopt) << level << " below the root";
    }
}

TEST(GitFactsReader, TheTreeAndTheUpstreamOfRealRepositories) {
    GitFixture f;
    const fs::path work = f.repository("work");
    EXPECT_EQ(GitFactsReader::probe(work.string()),
              (GitProbeResult{GitBranchInfo{"main", false}, SessionGitFacts{true, false, 0}}))
        << "clean, no upstream";

    const fs::path upstream = f.root.path() / "upstream.git";
    f.git(f.root.path(), {"init", "-q", "--bare", upstream.string()});
    f.git(work, {"remote", "add", "origin", upstream.string()});
    f.git(work, {"push", "-q", "-u", "origin", "main"});
    EXPECT_EQ(GitFactsReader::probe(work.string()).second, (SessionGitFacts{true, true, 0}));
    f.commit(work, "second");
    f.commit(work, "third");
    writeFile(work / "README", "changed\n");
    EXPECT_EQ(GitFactsReader::probe(work.string()).second, (SessionGitFacts{false, true, 2}))
        << "dirty, two commits not pushed";

    EXPECT_EQ(GitFactsReader::probe((f.root.path() / "home").string()), (GitProbeResult{}))
        << "no repository: git is not asked";
}

TEST(GitFactsReader, ARepositorysFsmonitorIsNeverRun) {
    GitFixture f;
    const fs::path work = f.repository("monitored");
    const fs::path marker = f.root.path() / "monitor-ran";
    const fs::path monitor = f.root.path() / "monitor.sh";
    writeFile(monitor, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    fs::permissions(monitor, fs::perms::owner_all);
    f.git(work, {"config", "core.fsmonitor", monitor.string()});
    writeFile(work / "README", "changed\n");
    EXPECT_EQ(GitFactsReader::probe(work.string()).second, (SessionGitFacts{false, false, 0}));
    EXPECT_FALSE(fs::exists(marker)) << "the status ran the repository's monitor";
}

TEST(GitFactsReader, TheOutputsReadAsFacts) {
    EXPECT_EQ(GitFactsReader::facts(" \n\t\n", std::nullopt), (SessionGitFacts{true, false, 0}));
    EXPECT_EQ(GitFactsReader::facts(" M README\n", std::string("3\n")), (SessionGitFacts{false, true, 3}));
    EXPECT_EQ(GitFactsReader::facts("", std::string("+4")), (SessionGitFacts{true, true, 4}));
    for (const char* unpushed : {"", "-1", "two", "3 4", "99999999999999999999"})
        EXPECT_EQ(GitFactsReader::facts("", std::string(unpushed)), (SessionGitFacts{true, false, 0}))
            << unpushed;
}

} // namespace
} // namespace vidav::testing
