#include "Vidav/Installer/ClineHookScripts.h"
#include "Vidav/Installer/ConfigInstaller.h"

#include "TestSupport.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::fileMode;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

class ClineHookScriptsTests : public ::testing::Test {
protected:
    void SetUp() override { VidavHome::setCurrent(VidavHome(home.path().string())); }
    void TearDown() override { VidavHome::setCurrent(std::nullopt); }

    CLIConfig cline() const { return *ConfigInstaller::builtInCLI("cline"); }
    fs::path folder() const { return cline().fullPath(); }

    TemporaryDirectory home{"vidav-cline-home"};
};

TEST_F(ClineHookScriptsTests, EightExecutableScriptsOfNinetyFiveBytes) {
    fs::create_directories(folder());
    writeFile(folder() / "notes.txt", "mine");
    EXPECT_TRUE(ConfigInstaller::installClineHooks(cline()));
    ASSERT_EQ(cline().events.size(), 8u);
    for (const auto& [event, timeout] : cline().events) {
        SCOPED_TRACE(event);
        EXPECT_EQ(fs::file_size(folder() / event), 95u);
        EXPECT_EQ(fileMode(folder() / event), 0755u);
        EXPECT_EQ(readFile(folder() / event), ConfigInstaller::clineHookScriptText());
    }
    EXPECT_TRUE(ConfigInstaller::isClineHooksInstalled(cline()));
    EXPECT_EQ(readFile(folder() / "notes.txt"), "mine");
    // A second install rewrites the same files.
    EXPECT_TRUE(ConfigInstaller::installClineHooks(cline()));
}

TEST_F(ClineHookScriptsTests, AScriptHandsThePayloadToTheBridgeBeforeItAnswers) {
    EXPECT_TRUE(ConfigInstaller::installClineHooks(cline()));
    // A stand-in bridge that records its arguments and input, slowly, and prints what the script must not
    // pass on; the file appears whole once it is done.
    fs::create_directories(home.path() / ".vidav");
    const fs::path bridge = home.path() / ".vidav/vidav-bridge";
    writeFile(bridge,
              "#!/bin/bash\ncat > \"$HOME/received.tmp\"\necho \"$*\" >> \"$HOME/received.tmp\"\n"
              "sleep 0.2\nmv \"$HOME/received.tmp\" \"$HOME/received\"\necho noise; echo noise >&2\n");
    ::chmod(bridge.c_str(), 0755);
    writeFile(home.path() / "payload.json", R"({"hook_event_name":"PreToolUse"})");

    const auto answer = [&](const std::string& event) {
        const std::string command = "HOME='" + home.path().string() + "' bash '" +
                                    (folder() / event).string() + "' extra < '" +
                                    (home.path() / "payload.json").string() + "' 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        if (pipe == nullptr)
            return output;
        char buffer[256];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, count);
        EXPECT_EQ(::pclose(pipe), 0);
        return output;
    };
    EXPECT_EQ(answer("PreToolUse"), R"({"cancel":false})");
    // Cline goes on once the script has answered: the event must be delivered by then, or the next one
    // (the tool's end) could reach the application first.
    ASSERT_TRUE(fs::exists(home.path() / "received"));
    EXPECT_EQ(readFile(home.path() / "received"),
              "{\"hook_event_name\":\"PreToolUse\"}--source cline extra\n");

    // Without a bridge, or with one that fails, Cline is still told to go on.
    fs::remove(bridge);
    EXPECT_EQ(answer("PostToolUse"), R"({"cancel":false})");
    writeFile(bridge, "#!/bin/bash\nexit 3\n");
    ::chmod(bridge.c_str(), 0755);
    EXPECT_EQ(answer("PostToolUse"), R"({"cancel":false})");
}

TEST_F(ClineHookScriptsTests, TheUsersScriptsAreNeverReplacedNorDeleted) {
    fs::create_directories(folder());
    writeFile(folder() / "TaskStart", "#!/bin/sh\necho mine\n");
    EXPECT_FALSE(ConfigInstaller::installClineHooks(cline()));
    EXPECT_EQ(readFile(folder() / "TaskStart"), "#!/bin/sh\necho mine\n");
    EXPECT_FALSE(ConfigInstaller::isClineHooksInstalled(cline()));
    // The other seven were written.
    EXPECT_EQ(readFile(folder() / "PreCompact"), ConfigInstaller::clineHookScriptText());

    EXPECT_EQ(ConfigInstaller::uninstallClineHooks(cline()), std::nullopt);
    EXPECT_EQ(readFile(folder() / "TaskStart"), "#!/bin/sh\necho mine\n");
    for (const auto& [event, timeout] : cline().events)
        EXPECT_EQ(fs::exists(folder() / event), event == "TaskStart") << event;
    EXPECT_TRUE(fs::is_directory(folder()));
}

TEST_F(ClineHookScriptsTests, AScriptThatCannotBeDeletedIsReported) {
    EXPECT_TRUE(ConfigInstaller::installClineHooks(cline()));
    if (::geteuid() == 0)
        GTEST_SKIP() << "root deletes from a read-only folder";
    ::chmod(folder().c_str(), 0555);
    const auto failure = ConfigInstaller::uninstallClineHooks(cline());
    ::chmod(folder().c_str(), 0755);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure,
              "Quillmere could not write " + folder().string() + ", so its hook entries are still there.");
}

} // namespace
} // namespace vidav
