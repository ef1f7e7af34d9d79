#include "Vidav/SettingsUI/AgentHookMutation.h"

#include "TestSupport.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vidav {
namespace {

class AgentHookMutationTests : public ::testing::Test {
protected:
    void SetUp() override {
        VidavHome::setCurrent(VidavHome(home.path().string()));
        observer = mutation.addObserver([this] { ++notifications; });
    }
    void TearDown() override {
        mutation.removeObserver(observer);
        VidavHome::setCurrent(std::nullopt);
    }

    testing::TemporaryDirectory home{"vidav-mutation-home"};
    InMemorySettingsBackend defaults;
    AgentHookMutation mutation;
    std::size_t observer = 0;
    int notifications = 0;
};

TEST_F(AgentHookMutationTests, BeginMarksBusyAndForgetsThatAgentsFailure) {
    mutation.setFailure("gemini", "install_failed");
    mutation.setFailure("cursor", "hooks_remove_failed");
    notifications = 0;

    EXPECT_TRUE(mutation.begin("gemini"));
    EXPECT_TRUE(mutation.isBusy());
    EXPECT_EQ(mutation.writingSource(), "gemini");
    EXPECT_EQ(mutation.failure("gemini"), std::nullopt);
    EXPECT_EQ(mutation.failure("cursor"), "hooks_remove_failed");
    EXPECT_EQ(notifications, 1);

    // While busy nothing changes.
    EXPECT_FALSE(mutation.begin("cursor"));
    EXPECT_EQ(mutation.writingSource(), "gemini");
    EXPECT_EQ(mutation.failure("cursor"), "hooks_remove_failed");
    EXPECT_EQ(notifications, 1);

    mutation.setBusy(false);
    mutation.setWritingSource(std::nullopt);
    EXPECT_TRUE(mutation.begin(std::nullopt));
    EXPECT_EQ(mutation.writingSource(), std::nullopt);
    EXPECT_EQ(mutation.failures().size(), 1u);
}

TEST_F(AgentHookMutationTests, FailingRowsCountOnlyAgentsWhoseHooksAreOn) {
    mutation.setFailure("gemini", "install_failed");
    mutation.setFailure("cursor", "install_failed");
    mutation.setFailure("claude", "install_failed");
    defaults.setValue("cli_enabled_gemini", JSONValue(true));
    defaults.setValue("cli_enabled_cursor", JSONValue(false));
    defaults.setValue("cli_enabled_claude", JSONValue(true));
    defaults.setValue("cli_hooks_enabled_claude", JSONValue(false));

    auto rows = mutation.failingRowsWithHooksOn(defaults);
    std::ranges::sort(rows);
    EXPECT_EQ(rows, (std::vector<std::string>{"gemini"}));
    EXPECT_EQ(mutation.failure("cursor"), "install_failed");

    defaults.setValue("cli_hooks_enabled_claude", JSONValue(true));
    defaults.setValue("cli_enabled_claude", JSONValue(false));
    rows = mutation.failingRowsWithHooksOn(defaults);
    std::ranges::sort(rows);
    EXPECT_EQ(rows, (std::vector<std::string>{"claude", "gemini"}));

    mutation.clearFailures({"claude", "gemini", "absent"});
    EXPECT_EQ(mutation.failures().size(), 1u);
    EXPECT_EQ(mutation.failure("cursor"), "install_failed");
}

TEST_F(AgentHookMutationTests, SharedInstanceStartsIdle) {
    AgentHookMutation& shared = AgentHookMutation::shared();
    EXPECT_EQ(&shared, &AgentHookMutation::shared());
    EXPECT_FALSE(shared.isBusy());
    EXPECT_TRUE(shared.failures().empty());
}

} // namespace
} // namespace vidav
