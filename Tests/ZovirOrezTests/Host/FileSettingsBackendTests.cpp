#include "ZovirOrez/Host/FileSettingsBackend.h"

#include "SystemCallLog.h"
#include "TestSupport.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/SaveQueue.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <sys/wait.h>
#include <unistd.h>

namespace vidav {
namespace {

using testing::fileMode;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

class FileSettingsBackendTests : public ::testing::Test {
protected:
    TemporaryDirectory folder{"vidav-settings"};
    std::filesystem::path path = folder.path() / "vidav" / "settings.json";
};

TEST_F(FileSettingsBackendTests, UserValuesSurviveAReopenAndWinOverRegisteredOnes) {
    {
        FileSettingsBackend store(path);
        store.registerDefaults(JSONValue{{"sessionTimeout", 360}, {"soundBoot", true}});
        EXPECT_FALSE(std::filesystem::exists(path)) << "registering writes nothing";
        EXPECT_EQ(store.integer("sessionTimeout"), 360);

        store.setValue("sessionTimeout", 90);
        store.setValue("note", "caf\u00e9");
        EXPECT_EQ(store.integer("sessionTimeout"), 90);
    }
    EXPECT_EQ(fileMode(path), 0600u);
    EXPECT_EQ(fileMode(path.parent_path()), 0700u);
    EXPECT_EQ(parseJSON(readFile(path)).value(), (JSONValue{{"sessionTimeout", 90}, {"note", "caf\u00e9"}}))
        << "the registered default of soundBoot is never written";

    FileSettingsBackend reopened(path);
    reopened.registerDefaults(JSONValue{{"sessionTimeout", 360}});
    EXPECT_EQ(reopened.integer("sessionTimeout"), 90);
    EXPECT_EQ(reopened.string("note"), "caf\u00e9");

    reopened.removeValue("sessionTimeout");
    EXPECT_EQ(reopened.integer("sessionTimeout"), 360)
        << "with the user's value gone the default reads again";
    EXPECT_EQ(FileSettingsBackend(path).storedValue("sessionTimeout"), std::nullopt);
}

TEST_F(FileSettingsBackendTests, ACorruptFileIsKeptAsideAndTheDefaultsAreInForce) {
    const struct {
        const char* name;
        std::string contents;
    } cases[] = {
        {"cut short", R"({"sessionTimeout": 90, "soundB)"},
        {"not an object", R"([1, 2, 3])"},
        {"not JSON", "\x01\x02garbage"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::filesystem::create_directories(path.parent_path());
        writeFile(path, each.contents);
        auto aside = path;
        aside += ".corrupt";

        FileSettingsBackend store(path);
        store.registerDefaults(JSONValue{{"sessionTimeout", 360}});
        EXPECT_EQ(store.integer("sessionTimeout"), 360);
        EXPECT_EQ(readFile(aside), each.contents);

        store.setValue("soundBoot", false);
        EXPECT_EQ(readFile(aside), each.contents) << "the next save leaves the kept copy alone";
        EXPECT_EQ(FileSettingsBackend(path).boolean("soundBoot"), false);
        std::filesystem::remove(path);
    }
}

TEST_F(FileSettingsBackendTests, AFileThatCannotBeReadIsNeverReplaced) {
    // A folder where the file belongs: nothing to read, and nothing may be put in its place.
    std::filesystem::create_directories(path / "kept");
    {
        FileSettingsBackend store(path);
        store.setValue("sessionTimeout", 5);
        EXPECT_EQ(store.integer("sessionTimeout"), 5) << "kept in memory for this run";
    }
    EXPECT_TRUE(std::filesystem::is_directory(path / "kept"));
    std::filesystem::remove_all(path);

    if (::geteuid() == 0)
        return; // root reads every file
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, R"({"sessionTimeout": 90})");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    {
        FileSettingsBackend store(path);
        store.setValue("sessionTimeout", 5);
    }
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(readFile(path), R"({"sessionTimeout": 90})");
}

TEST_F(FileSettingsBackendTests, AKillDuringSavesLeavesAWholeFile) {
    {
        FileSettingsBackend store(path);
        store.setValue("seed", std::string(64 * 1024, 'x'));
    }
    // A child saves as fast as it can, each save a little larger, until it is killed somewhere in the middle.
    for (int round = 0; round < 5; ++round) {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            FileSettingsBackend store(path);
            for (long long index = 0;; ++index)
                store.setValue("counter" + std::to_string(index % 64), index);
        }
        ::usleep(20000 + round * 7000);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        auto parsed = parseJSON(readFile(path));
        ASSERT_TRUE(parsed && parsed->is_object()) << "round " << round;
        EXPECT_EQ(FileSettingsBackend(path).string("seed")->size(), 64u * 1024);
    }
    auto aside = path;
    aside += ".corrupt";
    EXPECT_FALSE(std::filesystem::exists(aside));
}

TEST_F(FileSettingsBackendTests, WithASaveQueueChangesAreWrittenThereTheNewestReplacingTheWaitingOne) {
    auto saves = std::make_shared<SaveQueue>("settings-saves");
    std::promise<void> release;
    saves->submit("held", [gate = release.get_future().share()] { gate.wait(); });
    const testing::SystemCallLog calls;
    FileSettingsBackend store(path, {}, saves);
    store.setValue("sessionTimeout", 5);
    store.setValue("sessionTimeout", 6);
    store.setValue("soundBoot", false);
    // Nothing is written on the thread that changed the values; what they read is the new value at once.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(store.storedValue("sessionTimeout"), JSONValue(6));
    release.set_value();
    saves->waitUntilIdle();
    EXPECT_EQ(parseJSON(readFile(path)), (JSONValue{{"sessionTimeout", 6}, {"soundBoot", false}}));
    EXPECT_EQ(calls.calls("rename").size(), 1u) << "three changes, one replace";
    EXPECT_TRUE(calls.placedDurably(path.string()));
    EXPECT_EQ(FileSettingsBackend(path).storedValue("sessionTimeout"), JSONValue(6));
}

TEST_F(FileSettingsBackendTests, DomainsLiveUnderTheConfigurationFolder) {
    const std::filesystem::path configHome = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(FileSettingsBackend::standardPath(), configHome / "vidav" / "settings.json");

    EXPECT_EQ(FileSettingsBackend::readDomain("vidav-absent-domain"), std::nullopt);
    const auto old = FileSettingsBackend::pathForDomain("vidav-old-domain");
    std::filesystem::create_directories(old.parent_path());
    writeFile(old, R"({"b": 1, "a": 2})");
    EXPECT_EQ(FileSettingsBackend::readDomain("vidav-old-domain")->dump(), R"({"b":1,"a":2})");
    writeFile(old, "[]");
    EXPECT_EQ(FileSettingsBackend::readDomain("vidav-old-domain"), std::nullopt);
    std::filesystem::remove_all(old.parent_path());
}

} // namespace
} // namespace vidav
