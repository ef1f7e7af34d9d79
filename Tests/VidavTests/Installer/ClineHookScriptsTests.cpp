#include "Vidav/Installer/ClineHookScripts.h"
#include "Vidav/Installer/ConfigInstaller.h"

#include "TestSupport.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>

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

TEST_F(ClineHookScriptsTests, EightExecutableScriptsOfOneHundredThirtyThreeBytes) {
    fs::create_directories(folder());
    writeFile(folder() / "notes.txt", "mine");
    EXPECT_TRUE(ConfigInstaller::installClineHooks(cline()));
    ASSERT_EQ(cline().events.size(), 8u);
    for (const auto& [event, timeout] : cline().events) {
        SCOPED_TRACE(event);
        EXPECT_EQ(fs::file_size(folder() / event), 133u);
        EXPECT_EQ(fileMode(folder() / event), 0755u);
        EXPECT_EQ(readFile(folder() / event), ConfigInstaller::clineHookScriptText());
    }
    EXPECT_TRUE(ConfigInstaller::isClineHooksInstalled(cline()));
    EXPECT_EQ(readFile(folder() / "notes.txt"), "mine");
    // A second install rewrites the same files.
    EXPECT_TRUE(ConfigInstaller::installClineHooks(cline()));
}

TEST_F(ClineHookScriptsTests, AScriptAnswersAtOnceAndHandsThePayloadToTheBridge) {
    EXPECT_TRUE(ConfigInstaller::installClineHooks(cline()));
    // A stand-in bridge records its arguments and input; the file appears whole once it is done.
    fs::create_directories(home.path() / ".vidav");
    const fs::path bridge = home.path() / ".vidav/vidav-bridge";
    writeFile(bridge, "#!/bin/bash\ncat > \"$HOME/received.tmp\"\necho \"$*\" >> \"$HOME/received.tmp\"\n"
                      "mv \"$HOME/received.tmp\" \"$HOME/received\"\n");
    ::chmod(bridge.c_str(), 0755);
    writeFile(home.path() / "payload.json", R"({"hook_event_name":"PreToolUse"})");

    const std::string command = "HOME='" + home.path().string() + "' bash '" +
                                (folder() / "PreToolUse").string() + "' extra < '" +
                                (home.path() / "payload.json").string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(output, R"({"cancel":false})");

    // The bridge runs in the background: wait for it, with a generous bound.
    const fs::path received = home.path() / "received";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(received) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(received));
    EXPECT_EQ(readFile(received), "{\"hook_event_name\":\"PreToolUse\"}--source cline extra\n");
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
