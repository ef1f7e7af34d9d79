// A Virare session's sidecar, read from real files of every shape a folder may hold at its path.
#include "ZovirOrez/Claudechat/VirareSessionSidecar.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace vidav {
namespace {

using VirareSidecar = VirareSessionSidecar;

TEST(VirareSessionSidecarTests, TheFileGivesItsThreeKeysOrNothing) {
    testing::TemporaryDirectory folder;
    const auto path = folder.path() / "local_a.json";
    const struct {
        const char* name;
        std::string contents;
        std::optional<VirareSidecar> expected;
    } cases[] = {
        {"all three", R"({"title":"Fix the build","userSelectedFolders":["/w/a","/w/b"],"model":"m","x":1})",
         VirareSidecar{"Fix the build", std::vector<std::string>{"/w/a", "/w/b"}, "m"}},
        {"the empty object", "{}", VirareSidecar{}},
        {"a null title and a model", R"({"title":null,"model":"claude-opus-4"})",
         VirareSidecar{std::nullopt, std::nullopt, "claude-opus-4"}},
        {"a numeric title", R"({"title":3,"model":"m"})", std::nullopt},
        {"a folder list with a number", R"({"userSelectedFolders":["/w",2]})", std::nullopt},
        {"an empty file", "", std::nullopt},
        {"an array", R"([{"title":"t"}])", std::nullopt},
        {"cut short", R"({"title":"t")", std::nullopt},
    };
    for (const auto& example : cases) {
        testing::writeFile(path, example.contents);
        EXPECT_EQ(VirareSidecar::read(path.string()), example.expected) << example.name;
    }
}

TEST(VirareSessionSidecarTests, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
    testing::TemporaryDirectory folder;
    // A sidecar padded with blanks to the limit, then one byte past it.
    const std::string object = R"({"title":"t"})";
    const auto atLimit = folder.path() / "at-limit.json";
    testing::writeFile(atLimit, object + std::string(VirareSidecar::maxBytes - object.size(), ' '));
    EXPECT_EQ(VirareSidecar::read(atLimit.string()), (VirareSidecar{"t", std::nullopt, std::nullopt}));
    const auto pastLimit = folder.path() / "past-limit.json";
    testing::writeFile(pastLimit, object + std::string(VirareSidecar::maxBytes + 1 - object.size(), ' '));
    EXPECT_EQ(VirareSidecar::read(pastLimit.string()), std::nullopt);

    const auto link = folder.path() / "link.json";
    std::filesystem::create_symlink(atLimit, link);
    const auto directory = folder.path() / "folder.json";
    std::filesystem::create_directory(directory);
    const auto fifo = folder.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& refused :
         {link, directory, fifo, folder.path() / "missing.json", std::filesystem::path()})
        EXPECT_EQ(VirareSidecar::read(refused.string()), std::nullopt) << refused;
}

} // namespace
} // namespace vidav
