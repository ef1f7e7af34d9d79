// The live Virare sessions of a real session tree in a temporary folder, its logs dated with utimensat and
// the time given.
#include "Vidav/Claudechat/VirareAuditProbe.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

namespace vidav {
namespace {

namespace fs = std::filesystem;

const TimePoint probeNow = TimePoint(std::chrono::seconds(1'800'000'000));
constexpr const char* sessionU1 = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
constexpr const char* sessionU2 = "9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a";

/// A file at `path` (its folders made) whose modification time is `age` before `probeNow`.
void writeAuditLogDated(const fs::path& path, std::chrono::seconds age, std::string_view contents = "{}\n") {
    fs::create_directories(path.parent_path());
    testing::writeFile(path, contents);
    const auto when =
        std::chrono::duration_cast<std::chrono::seconds>((probeNow - age).time_since_epoch()).count();
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class VirareAuditProbeTests : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder;
    fs::path root = folder.path() / "local-agent-mode-sessions";
    fs::path second = root / "org-1" / "user-1";

    void SetUp() override { fs::create_directories(second); }

    std::vector<VirareAuditSessionHandle> live() const {
        return SystemVirareAuditProbe(root.string()).liveAuditSessions(probeNow);
    }
    VirareAuditSessionHandle handle(const fs::path& where, const std::string& uuid, const fs::path& log,
                                    std::chrono::seconds age) const {
        return {uuid, log.string(), probeNow - age, (where / ("local_" + uuid + ".json")).string()};
    }
};

TEST_F(VirareAuditProbeTests, AMissingOrUnlistableRootHasNoSessions) {
    EXPECT_TRUE(live().empty());
    fs::remove_all(root);
    EXPECT_TRUE(live().empty());
    testing::writeFile(root, "a file where the root should be");
    EXPECT_TRUE(live().empty());
}

TEST_F(VirareAuditProbeTests, ASessionsFolderAndSidecarGiveOneHandle) {
    const auto log = second / (std::string("local_") + sessionU1) / "audit.jsonl";
    writeAuditLogDated(log, std::chrono::minutes(10));
    testing::writeFile(second / (std::string("local_") + sessionU1 + ".json"), "{}");
    EXPECT_EQ(live(), (std::vector{handle(second, sessionU1, log, std::chrono::minutes(10))}));
}

TEST_F(VirareAuditProbeTests, OnlyALogWrittenLessThanHalfAnHourAgoIsLive) {
    const struct {
        std::chrono::seconds age;
        bool live;
    } cases[] = {{std::chrono::seconds(1799), true},
                 {std::chrono::seconds(1800), false},
                 {std::chrono::seconds(7200), false},
                 {std::chrono::seconds(-600), true}}; // written "in the future": a clock ahead
    for (const auto& example : cases) {
        writeAuditLogDated(second / (std::string("local_") + sessionU1) / "audit.jsonl", example.age);
        EXPECT_EQ(live().size(), example.live ? 1u : 0u) << example.age.count();
    }
}

TEST_F(VirareAuditProbeTests, TheShortFolderIsTheFallbackOnlyWithoutTheSessionsOwnFolder) {
    // Only the sidecar names the session: the log is looked for in the folder of the UUID's first group.
    testing::writeFile(second / (std::string("local_") + sessionU1 + ".json"), "{}");
    const auto shortLog = second / "0a1b2c3d" / "audit.jsonl";
    writeAuditLogDated(shortLog, std::chrono::minutes(1));
    EXPECT_EQ(live(), (std::vector{handle(second, sessionU1, shortLog, std::chrono::minutes(1))}));

    // Its own folder without a log: no fallback.
    fs::create_directories(second / (std::string("local_") + sessionU1));
    EXPECT_TRUE(live().empty());
}

TEST_F(VirareAuditProbeTests, OddNamesAndOddUUIDsAreLeftOut) {
    // A folder named exactly "local_" with a fresh log, a sidecar named "local_.json" and other names.
    writeAuditLogDated(second / "local_" / "audit.jsonl", std::chrono::minutes(1));
    for (const char* name : {"local_.json", "session_x", "audit.jsonl"})
        testing::writeFile(second / name, "{}");
    // An upper-case UUID has no short folder.
    const std::string upper = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    testing::writeFile(second / ("local_" + upper + ".json"), "{}");
    writeAuditLogDated(second / "0A1B2C3D" / "audit.jsonl", std::chrono::minutes(1));
    // Files at the first and second levels are passed over.
    testing::writeFile(root / "stray", "x");
    testing::writeFile(root / "org-1" / "stray", "x");
    EXPECT_TRUE(live().empty());
}

TEST_F(VirareAuditProbeTests, OneUUIDUnderTwoFoldersIsTwoHandlesInUUIDOrderWithinEach) {
    const auto other = root / "org-2" / "user-1";
    const auto logA = second / (std::string("local_") + sessionU2) / "audit.jsonl";
    const auto logB = second / (std::string("local_") + sessionU1) / "audit.jsonl";
    const auto logC = other / (std::string("local_") + sessionU1) / "audit.jsonl";
    writeAuditLogDated(logA, std::chrono::minutes(2));
    writeAuditLogDated(logB, std::chrono::minutes(3));
    writeAuditLogDated(logC, std::chrono::minutes(4));
    const auto handles = live();
    ASSERT_EQ(handles.size(), 3u);
    // The folder levels come in the file system's order; within one folder, by UUID.
    const bool secondFirst = handles.front().auditPath.starts_with(second.string());
    const auto inSecond = std::vector{handle(second, sessionU1, logB, std::chrono::minutes(3)),
                                      handle(second, sessionU2, logA, std::chrono::minutes(2))};
    const auto inOther = handle(other, sessionU1, logC, std::chrono::minutes(4));
    if (secondFirst)
        EXPECT_EQ(handles, (std::vector{inSecond[0], inSecond[1], inOther}));
    else
        EXPECT_EQ(handles, (std::vector{inOther, inSecond[0], inSecond[1]}));
}

TEST(VirareAuditProbeShortFolderTests, OnlyALowerCaseUUIDHasAShortFolder) {
    const struct {
        const char* uuid;
        std::optional<std::string> name;
    } cases[] = {
        {sessionU1, "0a1b2c3d"},
        {"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", std::nullopt},
        {"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4", std::nullopt},
        {"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d-", std::nullopt},
        {"0a1b2c3d-4e5f-4a6b-8c7d9e0f1a2b3c4d", std::nullopt},
        {"0a1b2c3g-4e5f-4a6b-8c7d-9e0f1a2b3c4d", std::nullopt},
        {"0a1b2c3d--4e5f-4a6b-8c7d-9e0f1a2b3c4", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& example : cases)
        EXPECT_EQ(SystemVirareAuditProbe::shortFolderName(example.uuid), example.name) << example.uuid;
}

TEST(VirareAuditProbeShortFolderTests, TheDefaultRootIsInTheChatAppsSupportFolder) {
    testing::ScopedVariable config("XDG_CONFIG_HOME");
    ::setenv("XDG_CONFIG_HOME", "/tmp/vidav-xdg", 1);
    EXPECT_EQ(SystemVirareAuditProbe().root(), "/tmp/vidav-xdg/Claude/local-agent-mode-sessions");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SystemVirareAuditProbe().root(),
              (testing::testHome() / ".config/Claude/local-agent-mode-sessions").string());
}

} // namespace
} // namespace vidav
