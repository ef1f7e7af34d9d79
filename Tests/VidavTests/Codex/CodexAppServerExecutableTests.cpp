#include "Vidav/Codex/CodexAppServerExecutable.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vidav {
namespace {

namespace fs = std::filesystem;

class CodexAppServerExecutableTest : public ::testing::Test {
protected:
    /// A bundle whose "codex-cli" holds a "codex-package.json" naming `entrypoint` (none when empty).
    fs::path bundleWithEntrypoint(const std::string& name, const std::string& entrypointJSON) {
        const fs::path cli = scratch.path() / name / "Contents/Resources/codex-cli";
        fs::create_directories(cli / "bin");
        if (!entrypointJSON.empty())
            testing::writeFile(cli / "codex-package.json", "{\"entrypoint\":" + entrypointJSON + "}");
        return scratch.path() / name;
    }
    static void makeExecutable(const fs::path& path) {
        fs::create_directories(path.parent_path());
        testing::writeFile(path, "#!/bin/sh\n");
        fs::permissions(path, fs::perms::owner_all);
    }

    testing::TemporaryDirectory scratch{"vidav-codex-bundle"};
};

TEST_F(CodexAppServerExecutableTest, PackageEntrypointStaysInsideItsFolder) {
    const struct {
        const char* entrypoint;
        const char* expected; // relative to codex-cli; empty for none
    } cases[] = {
        {R"("bin/app-server")", "bin/app-server"},
        {R"("  ./bin/../bin/codex \n")", "bin/codex"},
        {R"("../codex")", ""},
        {R"("bin/../../../escape")", ""},
        {R"("/usr/bin/codex")", ""},
        {R"("   ")", ""},
        {R"(7)", ""},
        {R"("..")", ""},
        {R"(".")", ""},
    };
    int index = 0;
    for (const auto& testCase : cases) {
        const auto bundle = bundleWithEntrypoint("B" + std::to_string(index++) + ".app", testCase.entrypoint);
        const fs::path cli = bundle / "Contents/Resources/codex-cli";
        const auto found = CodexAppServerExecutable::packageEntrypoint(cli);
        if (*testCase.expected == '\0')
            EXPECT_EQ(found, std::nullopt) << testCase.entrypoint;
        else
            EXPECT_EQ(found, cli / testCase.expected) << testCase.entrypoint;
    }
    EXPECT_EQ(CodexAppServerExecutable::packageEntrypoint(scratch.path() / "none"), std::nullopt);
    testing::writeFile(scratch.path() / "codex-package.json", "[\"bin/codex\"]");
    EXPECT_EQ(CodexAppServerExecutable::packageEntrypoint(scratch.path()), std::nullopt);
}

TEST_F(CodexAppServerExecutableTest, FindsTheRealBinaryThroughTheNpmPlatformFolder) {
    std::string failure;
    const auto peers =
        testing::npmPeer("codex-0.177.3", "@openai/codex@0.177.3", "node_modules/.bin/codex", failure);
    ASSERT_TRUE(peers) << failure;
    const fs::path platform =
        *peers / "node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl";
    const fs::path bundle = scratch.path() / "Codex.app";
    fs::create_directories(bundle / "Contents/Resources");
    fs::create_directory_symlink(platform, bundle / "Contents/Resources/codex-cli");
    EXPECT_EQ(CodexAppServerExecutable::find({bundle}, {}),
              bundle / "Contents/Resources/codex-cli/bin/codex");
}

TEST_F(CodexAppServerExecutableTest, CandidatesInOrderEachPathOnce) {
    const fs::path first = bundleWithEntrypoint("First.app", R"("bin/app-server")");
    const fs::path second = bundleWithEntrypoint("Second.app", "");
    EXPECT_EQ(CodexAppServerExecutable::candidates(first),
              (std::vector<fs::path>{first / "Contents/Resources/codex-cli/bin/app-server",
                                     first / "Contents/Resources/codex-cli/bin/codex",
                                     first / "Contents/Resources/codex"}));
    // Nothing executable in the first bundle: the second's plain "codex" wins over the fallbacks.
    testing::writeFile(first / "Contents/Resources/codex-cli/bin/app-server", "not executable");
    makeExecutable(second / "Contents/Resources/codex");
    const fs::path fallback = scratch.path() / "fallback/codex";
    makeExecutable(fallback);
    EXPECT_EQ(CodexAppServerExecutable::find({first, second}, {fallback}),
              second / "Contents/Resources/codex");
    EXPECT_EQ(CodexAppServerExecutable::find({first}, {fallback}), fallback);
    // A folder named like the executable is no executable.
    fs::create_directories(scratch.path() / "folder/codex");
    EXPECT_EQ(CodexAppServerExecutable::find({}, {scratch.path() / "folder/codex"}), std::nullopt);
    EXPECT_EQ(CodexAppServerExecutable::fallbackPaths("/home/u")[3],
              fs::path("/home/u/Applications/Codex.app/Contents/Resources/codex"));
}

} // namespace
} // namespace vidav
