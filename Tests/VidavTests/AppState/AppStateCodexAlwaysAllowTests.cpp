// "Always allow" on a Codex ask with the real state and a real installer queue: the rule is written on that
// queue, never on the main thread, and the ask is answered, or marked and kept waiting, once the result is
// back on the main queue.
#include "AppStateTestSupport.h"

#include "Vidav/Installer/InstallerQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>

namespace vidav {
namespace {

/// The state's Codex rules written on a real installer queue, which a test holds shut until it opens it.
class AppStateCodexAlwaysAllow : public ::testing::Test, protected testing::AppStateFixture {
protected:
    AppStateCodexAlwaysAllow() {
        ::setenv("CODEX_HOME", codexHome.path().c_str(), 1);
        state->services().codex->installer = &installer;
        installer.async([opened = gate.get_future().share()] { opened.wait(); });
        addCard("s1");
    }
    ~AppStateCodexAlwaysAllow() override {
        openInstaller();
        state->services().codex->installer = nullptr;
    }

    void openInstaller() {
        if (!opened_) {
            gate.set_value();
            opened_ = true;
        }
        installer.waitUntilIdle();
    }

    /// A Codex `git commit` ask held on its connection as "conn:1".
    testing::HeldConnection queueCodexCommit() {
        testing::HeldConnection connection;
        const HookEvent event =
            testing::parseHookEvent(JSONValue{{"hook_event_name", "PermissionRequest"},
                                              {"session_id", "s1"},
                                              {"_source", "codex"},
                                              {"tool_name", "Bash"},
                                              {"tool_input", {{"command", "git commit -m \"x y\""}}}});
        state->permissionQueue().emplace_back(event, connection.channel(), "conn:1", true);
        return connection;
    }

    std::filesystem::path rulesFile() const { return codexHome.path() / "rules" / "vidav.rules"; }

    testing::ScopedVariable codexHomeVariable{"CODEX_HOME"};
    testing::TemporaryDirectory codexHome{"vidav-codex-home"};
    InstallerQueue installer{queue, settings};
    std::promise<void> gate;

private:
    bool opened_ = false;
};

TEST_F(AppStateCodexAlwaysAllow,
       TheRuleIsWrittenOnTheInstallerQueueAndTheAgentIsAnsweredWhenItsResultArrives) {
    const testing::HeldConnection connection = queueCodexCommit();

    state->approvePermission(true, "conn:1");
    EXPECT_FALSE(std::filesystem::exists(rulesFile())) << "the main thread wrote the rule";
    EXPECT_TRUE(connection.written->empty());

    openInstaller();
    EXPECT_NE(testing::readFile(rulesFile()).find(R"(pattern = ["git", "commit", "-m"],)"),
              std::string::npos);
    EXPECT_TRUE(connection.written->empty()) << "the result comes back on the main queue";
    ASSERT_EQ(state->permissions().size(), 1u);

    queue.runPending();
    ASSERT_EQ(connection.written->size(), 1u);
    EXPECT_NE(connection.written->front().find(R"("behavior":"allow")"), std::string::npos)
        << connection.written->front();
    EXPECT_TRUE(state->permissions().empty());
}

TEST_F(AppStateCodexAlwaysAllow, ARuleThatCannotBeWrittenLeavesTheAskWaitingAndMarkedOnceItsResultArrives) {
    // A file where the rules folder belongs: the folder cannot be made.
    testing::writeFile(codexHome.path() / "rules", "not a folder");
    const testing::HeldConnection connection = queueCodexCommit();

    state->approvePermission(true, "conn:1");
    openInstaller();
    ASSERT_EQ(state->permissions().size(), 1u);
    EXPECT_FALSE(state->permissions()[0].persistenceFailed()) << "the result comes back on the main queue";

    queue.runPending();
    ASSERT_EQ(state->permissions().size(), 1u);
    EXPECT_TRUE(state->permissions()[0].persistenceFailed());
    EXPECT_TRUE(connection.written->empty());

    state->approvePermission(false, "conn:1");
    ASSERT_EQ(connection.written->size(), 1u);
    EXPECT_NE(connection.written->front().find(R"("behavior":"allow")"), std::string::npos);
}

} // namespace
} // namespace vidav
