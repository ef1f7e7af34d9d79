// The first-run card's model over actions the test answers by hand, the card's decisions, and the four
// announcements; then the window's real actions over the real installer in a home of the test's own.
#include "../Installer/InstallerHome.h"
#include "RecordingDeskHost.h"
#include "Vidav/CodexTrust/CodexHookTrustModel.h"
#include "Vidav/Installer/LaunchInstaller.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Onboarding/OnboardingCardFace.h"
#include "Vidav/Onboarding/OnboardingCardModel.h"
#include "Vidav/Onboarding/OnboardingWindowContent.h"
#include "Vidav/Onboarding/OnboardingWindowController.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vidav {
namespace {

OnboardingAgent codexAgent(bool enabled, bool connected, bool detected = true) {
    return {"codex", "Codex", detected, enabled, connected};
}

/// Actions that hold each call until the test answers it.
struct HeldOnboardingActions {
    std::vector<bool> codexAsks;
    std::function<void(OnboardingCodexUpdate)> codexDone;
    int settles = 0;
    std::function<void()> settleDone;
    std::vector<bool> bridgeAsks;
    std::function<void(OnboardingUsageBridge)> bridgeDone;
    int closes = 0;
    int agentPages = 0;

    OnboardingCardModel::Actions actions() {
        return {[this](bool on, auto done) {
                    codexAsks.push_back(on);
                    codexDone = std::move(done);
                },
                [this] { ++agentPages; }, [this] { ++closes; },
                [this](auto done) {
                    ++settles;
                    settleDone = std::move(done);
                },
                [this](bool on, auto done) {
                    bridgeAsks.push_back(on);
                    bridgeDone = std::move(done);
                }};
    }
};

OnboardingInventory inventoryWith(std::optional<OnboardingAgent> codex) {
    OnboardingInventory inventory{{{"claude", "Claude Code", true, true, true}}};
    if (codex)
        inventory.agents.push_back(*codex);
    return inventory;
}

TEST(OnboardingCardModel, AConnectEndsOnlyAfterTheTrustSettles) {
    HeldOnboardingActions held;
    OnboardingCardModel model(inventoryWith(codexAgent(false, false)), held.actions(), std::nullopt);
    model.setCodexEnabled(true);
    EXPECT_TRUE(model.isChangingCodex());
    EXPECT_FALSE(model.codexIsConnected());
    model.setCodexEnabled(false);
    EXPECT_EQ(held.codexAsks, std::vector<bool>{true}) << "a flip while changing does nothing";

    held.codexDone({codexAgent(true, true), true});
    EXPECT_EQ(held.settles, 1);
    EXPECT_TRUE(model.isChangingCodex()) << "still changing until the trust read has landed";
    EXPECT_FALSE(model.codexIsConnected());
    EXPECT_FALSE(model.codexError());
    held.settleDone();
    EXPECT_FALSE(model.isChangingCodex());
    EXPECT_TRUE(model.codexIsConnected());
}

TEST(OnboardingCardModel, CodexOutcomesDecideTheError) {
    struct CodexCase {
        const char* name;
        OnboardingAgent before;
        bool on;
        OnboardingCodexUpdate update;
        std::optional<OnboardingCodexError> error;
    };
    const std::vector<CodexCase> cases = {
        {"hooks not found after a connect",
         codexAgent(false, false),
         true,
         {codexAgent(true, false), true},
         OnboardingCodexError::connect},
        {"the integration reported failure",
         codexAgent(false, false),
         true,
         {codexAgent(true, true), false},
         OnboardingCodexError::connect},
        {"the switch did not stick",
         codexAgent(false, false),
         true,
         {codexAgent(false, false), true},
         OnboardingCodexError::connect},
        {"a disconnect needs only success and off",
         codexAgent(true, true),
         false,
         {codexAgent(false, false), true},
         std::nullopt},
        {"a disconnect that left it on",
         codexAgent(true, true),
         false,
         {codexAgent(true, true), true},
         OnboardingCodexError::disconnect},
        {"Codex vanished mid-connect",
         codexAgent(false, false),
         true,
         {codexAgent(false, false, false), true},
         OnboardingCodexError::connect},
    };
    for (const CodexCase& each : cases) {
        HeldOnboardingActions held;
        OnboardingCardModel model(inventoryWith(each.before), held.actions(), std::nullopt);
        model.setCodexEnabled(each.on);
        held.codexDone(each.update);
        EXPECT_EQ(model.codexError(), each.error) << each.name;
        EXPECT_EQ(model.codex(), each.update.agent) << each.name;
        EXPECT_FALSE(model.isChangingCodex()) << each.name;
        EXPECT_EQ(held.settles, 0) << each.name;
        if (each.error) {
            EXPECT_FALSE(model.codexIsConnected()) << "an error hides the connection: " << each.name;
        }
    }
}

TEST(OnboardingCardModel, FlipsThatCannotChangeCodexDoNothing) {
    HeldOnboardingActions held;
    OnboardingCardModel without(inventoryWith(std::nullopt), held.actions(), std::nullopt);
    without.setCodexEnabled(true);
    EXPECT_TRUE(held.codexAsks.empty()) << "no Codex";

    // A Codex no longer found after a change keeps that agent, and the switch is dead from then on.
    OnboardingCardModel vanished(inventoryWith(codexAgent(false, false)), held.actions(), std::nullopt);
    vanished.setCodexEnabled(true);
    held.codexDone({codexAgent(false, false, false), true});
    vanished.setCodexEnabled(true);
    EXPECT_EQ(held.codexAsks.size(), 1u);
}

TEST(OnboardingCardModel, BridgeChangesTakeWhatWasStoredAndRunAgainWhenAsked) {
    HeldOnboardingActions held;
    OnboardingCardModel model(inventoryWith(std::nullopt), held.actions(),
                              OnboardingUsageBridge{false, true, {}});
    model.setUsageBridgeEnabled(true);
    EXPECT_TRUE(model.isChangingUsageBridge());
    EXPECT_TRUE(model.isBusy());
    model.setUsageBridgeEnabled(true);
    EXPECT_EQ(held.bridgeAsks.size(), 1u) << "not while one runs";
    model.done();
    model.openAgents();
    EXPECT_EQ(held.closes, 0) << "the buttons wait for the change";
    EXPECT_EQ(held.agentPages, 0);
    held.bridgeDone({false, true, UsageBridgeConsent::Failure::unwritable});
    EXPECT_FALSE(model.isChangingUsageBridge());
    EXPECT_EQ(model.usageBridge(),
              (OnboardingUsageBridge{false, true, UsageBridgeConsent::Failure::unwritable}));
    model.setUsageBridgeEnabled(true);
    EXPECT_EQ(held.bridgeAsks, (std::vector<bool>{true, true})) << "the same wish runs again";

    // Without the row nothing runs.
    HeldOnboardingActions none;
    OnboardingCardModel without(inventoryWith(std::nullopt), none.actions(), std::nullopt);
    without.setUsageBridgeEnabled(true);
    EXPECT_TRUE(none.bridgeAsks.empty());
    without.openAgents();
    EXPECT_EQ(none.agentPages, 1);
    EXPECT_EQ(none.closes, 1);
}

TEST(OnboardingCardModel, AResultAfterTheModelIsGoneLandsNowhere) {
    HeldOnboardingActions held;
    {
        OnboardingCardModel model(inventoryWith(codexAgent(false, false)), held.actions(), std::nullopt);
        model.setCodexEnabled(true);
    }
    held.codexDone({codexAgent(true, true), true});
    EXPECT_EQ(held.settles, 0);
}

TEST(OnboardingCardFace, TheCardsDecisions) {
    EXPECT_EQ(OnboardingCardFace::listHeight(0), 0);
    EXPECT_EQ(OnboardingCardFace::listHeight(6), 192);
    EXPECT_EQ(OnboardingCardFace::listHeight(7), 192);

    OnboardingCardInputs card;
    card.codex = codexAgent(true, true);
    card.codexIsConnected = true;
    card.codexTrust = CodexTrustPresentation::prompt(false);
    card.codexError = OnboardingCodexError::connect;
    EXPECT_EQ(OnboardingCardFace::codexBelow(card), OnboardingCardFace::CodexBelow::error)
        << "error beats prompt";
    card.codexError.reset();
    EXPECT_EQ(OnboardingCardFace::codexBelow(card), OnboardingCardFace::CodexBelow::trustPrompt);
    card.codexTrust.reset();
    EXPECT_EQ(OnboardingCardFace::codexBelow(card), OnboardingCardFace::CodexBelow::connected);
    card.codexIsConnected = false;
    card.codexTrust = CodexTrustPresentation::prompt(false);
    EXPECT_EQ(OnboardingCardFace::codexBelow(card), OnboardingCardFace::CodexBelow::nothing);

    // A disconnect keeps "Enable"; a connect says "Connecting…".
    card.isChangingCodex = true;
    EXPECT_EQ(OnboardingCardFace::codexCaptionKey(card), "onboarding_activate");
    card.codex = codexAgent(false, false);
    EXPECT_EQ(OnboardingCardFace::codexCaptionKey(card), "onboarding_connecting");
    EXPECT_FALSE(OnboardingCardFace::buttonsEnabled(card));
    EXPECT_FALSE(OnboardingCardFace::escapeEnabled(card));
    card.isChangingCodex = false;
    card.isChangingUsageBridge = true;
    EXPECT_FALSE(OnboardingCardFace::buttonsEnabled(card));
    EXPECT_TRUE(OnboardingCardFace::escapeEnabled(card));
    EXPECT_TRUE(OnboardingCardFace::codexSwitchEnabled(card));
    EXPECT_FALSE(OnboardingCardFace::usageSwitchEnabled(card));

    struct NoteCase {
        OnboardingUsageBridge bridge;
        std::optional<std::string> note;
        std::optional<std::string> failure;
    };
    const std::vector<NoteCase> notes = {
        {{false, false, {}}, std::nullopt, std::nullopt},
        {{false, true, {}}, "usage_bridge_no_statusline", std::nullopt},
        {{true, true, {}}, "usage_bridge_added_statusline", std::nullopt},
        {{false, true, UsageBridgeConsent::Failure::unparseable},
         "usage_bridge_no_statusline",
         "usage_bridge_failed"},
        {{false, false, UsageBridgeConsent::Failure::unwritable}, std::nullopt, "usage_bridge_unwritable"},
    };
    for (const NoteCase& each : notes) {
        EXPECT_EQ(OnboardingCardFace::statusLineNoteKey(each.bridge), each.note);
        EXPECT_EQ(OnboardingCardFace::usageFailureKey(each.bridge), each.failure);
    }
}

TEST(OnboardingAnnouncements, EachChangeSaysItsSentenceOnce) {
    using Kind = CodexTrustPresentation::Kind;
    struct VoiceCase {
        const char* name;
        OnboardingVoiceState before;
        OnboardingVoiceState after;
        std::vector<std::string> said;
    };
    const OnboardingVoiceState quiet;
    const std::vector<VoiceCase> cases = {
        {"a connect error", quiet, {OnboardingCodexError::connect}, {"onboarding_codex_error"}},
        {"a disconnect error",
         quiet,
         {OnboardingCodexError::disconnect},
         {"onboarding_codex_disconnect_error"}},
        {"the same error again", {OnboardingCodexError::connect}, {OnboardingCodexError::connect}, {}},
        {"connected with nothing to trust", quiet, {std::nullopt, true}, {"onboarding_connected"}},
        {"absent to prompt",
         quiet,
         {std::nullopt, false, CodexTrustPresentation::prompt(false)},
         {"codex_trust_title"}},
        {"absent to a failed prompt",
         quiet,
         {std::nullopt, false, CodexTrustPresentation::prompt(true)},
         {"codex_trust_title"}},
        {"asking to prompt",
         {std::nullopt, false, CodexTrustPresentation::of(Kind::asking)},
         {std::nullopt, false, CodexTrustPresentation::prompt(true)},
         {}},
        {"connecting",
         {.codexOff = true},
         {.isChangingCodex = true, .codexOff = true},
         {"onboarding_connecting"}},
        {"disconnecting", quiet, {.isChangingCodex = true, .codexOff = false}, {}},
    };
    for (const VoiceCase& each : cases)
        EXPECT_EQ(OnboardingAnnouncements::keys(each.before, each.after), each.said) << each.name;
}

TEST(OnboardingWindowContent, ATrustPromptOnlyForAConnectedCodexAndAnnouncedAsItComes) {
    HeldOnboardingActions held;
    auto model = std::make_shared<OnboardingCardModel>(inventoryWith(codexAgent(false, false)),
                                                       held.actions(), std::nullopt);
    // A trust model with no environment presents nothing: what Linux's Codex shows without its desktop app.
    auto trust = std::make_shared<CodexHookTrustModel>();
    std::vector<std::string> said;
    OnboardingWindowContent content(model, trust, false,
                                    [&](const std::string& text) { said.push_back(text); });
    content.setCodexEnabled(true);
    EXPECT_EQ(said, std::vector<std::string>{"Connecting…"});
    held.codexDone({codexAgent(true, true), true});
    held.settleDone();
    EXPECT_EQ(said, (std::vector<std::string>{"Connecting…", "Connected"}));
    EXPECT_TRUE(content.card().codexIsConnected);
    EXPECT_FALSE(content.card().codexTrust);
    content.done();
    EXPECT_EQ(held.closes, 1);
}

/// The window over a recording window system, with Codex's switch and probe answered here and a trust read
/// that answers only when the test lets it.
class OnboardingWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::shared().setLanguage("en");
        CodexHookTrustModel::Environment trust;
        trust.mainQueue = &queue;
        trust.readQueue = &reads;
        trust.codexHome = [] { return std::string("/nonexistent/.codex"); };
        trust.readDetection = [answer = answer.get_future().share()](const std::string&) {
            answer.wait();
            return CodexHookTrustDetection{};
        };
        OnboardingWindowController::Environment environment;
        environment.defaults = &defaults;
        environment.mainQueue = &queue;
        environment.trust = std::make_shared<CodexHookTrustModel>(std::move(trust));
        environment.switchCodex = [](bool) { return true; };
        environment.probeCodex = [] { return codexAgent(true, true); };
        environment.refreshAgentsPage = [](std::function<void()> done) { done(); };
        environment.missingStatusLine = [] { return false; };
        window.setEnvironment(std::move(environment));
        window.install(host, queue);
    }
    void TearDown() override {
        answer.set_value();
        reads.waitUntilIdle();
        queue.runPending();
        window.uninstall();
    }

    InMemorySettingsBackend defaults;
    ManualMainQueue queue;
    SerialQueue reads{"onboarding-trust-test"};
    std::promise<void> answer;
    testing::RecordingDeskHost host;
    OnboardingWindowController window;
};

TEST_F(OnboardingWindowTest, ATrustReadThatNeverAnswersFreesTheCardAfterItsTimeOut) {
    window.show(inventoryWith(codexAgent(false, false)));
    const auto model = window.model();
    ASSERT_TRUE(model);
    model->setCodexEnabled(true);
    queue.runPending();
    EXPECT_TRUE(model->isChangingCodex()) << "waiting for the trust read";
    model->done();
    EXPECT_TRUE(std::find(host.calls.begin(), host.calls.end(), "close") == host.calls.end());

    queue.advance(OnboardingWindowController::trustSettleTimeout - std::chrono::seconds(1));
    EXPECT_TRUE(model->isChangingCodex());
    queue.advance(std::chrono::seconds(1));
    EXPECT_FALSE(model->isChangingCodex()) << "usable again";
    EXPECT_TRUE(model->codexIsConnected());
    model->done();
    EXPECT_EQ(host.calls.back(), "close") << "Got it closes the window";

    // The read's late answer lands without starting or ending anything.
    answer.set_value();
    answer = {};
    reads.waitUntilIdle();
    queue.runPending();
    EXPECT_FALSE(model->isChangingCodex());
}

TEST_F(OnboardingWindowTest, ASecondShowWhileOpenKeepsTheCardsModel) {
    window.show(inventoryWith(codexAgent(false, false)));
    const auto first = window.model();
    window.show(inventoryWith(codexAgent(true, true)));
    EXPECT_EQ(window.model(), first) << "the open card's clicks reach the model the controller returns";
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "build"), 1);
    first->setCodexEnabled(true);
    EXPECT_TRUE(window.model()->isChangingCodex());
    queue.runPending();

    // Once the window has closed, a show builds a new model for the new inventory.
    window.close();
    window.windowWillClose();
    queue.runPending();
    window.show(inventoryWith(codexAgent(true, true)));
    EXPECT_NE(window.model(), first);
    EXPECT_TRUE(window.model()->codex()->enabled);
}

/// The window's real actions over the real installer, in the test's own home.
class OnboardingRealFilesTest : public testing::InstallerHome {
protected:
    void SetUp() override {
        testing::InstallerHome::SetUp();
        disableEverything();
        ::setenv("PATH", path("empty-path").c_str(), 1);
    }
    std::string read(const std::string& relative) const {
        std::ifstream file(path(relative));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    OnboardingWindowController::Environment environment() {
        OnboardingWindowController::Environment environment;
        environment.defaults = store.get();
        environment.mainQueue = &queue;
        environment.refreshAgentsPage = [](std::function<void()> done) { done(); };
        environment.showAgents = [] {};
        return environment;
    }

    ManualMainQueue queue;
    testing::ScopedVariable pathVariable{"PATH"};
};

TEST_F(OnboardingRealFilesTest, CodexConnectsThroughTheInstaller) {
    makeFolder(".codex");
    write(".codex/config.toml", "model = \"o4\"\n");
    OnboardingWindowController window(environment());
    window.show(OnboardingProbe::probe({store.get(), [] { return false; }}));
    ASSERT_TRUE(window.model());
    ASSERT_TRUE(window.model()->codex());
    window.model()->setCodexEnabled(true);
    queue.runPending();
    EXPECT_FALSE(window.model()->isChangingCodex());
    EXPECT_FALSE(window.model()->codexError());
    EXPECT_TRUE(window.model()->codexIsConnected());
    EXPECT_NE(read(".codex/hooks.json").find("--source codex"), std::string::npos);
    EXPECT_NE(read(".codex/config.toml").find("model = \"o4\""), std::string::npos);

    window.model()->setCodexEnabled(false);
    queue.runPending();
    EXPECT_FALSE(window.model()->codexError());
    EXPECT_FALSE(window.model()->codex()->enabled);
    EXPECT_EQ(read(".codex/hooks.json").find("--source codex"), std::string::npos);
}

TEST_F(OnboardingRealFilesTest, ACodexWithoutItsDesktopAppWaitsForTrustOnTheCardAsOnTheAgentsPage) {
    makeFolder(".codex");
    write(".codex/config.toml", "model = \"o4\"\n");
    const std::string codexHome = path(".codex").string();
    SerialQueue reads("onboarding-trust-reads");
    CodexHookTrustModel::Environment trustEnvironment;
    trustEnvironment.mainQueue = &queue;
    trustEnvironment.readQueue = &reads;
    trustEnvironment.settings = store.get();
    trustEnvironment.codexHome = [&] { return codexHome; };
    // The Codex CLI alone, as npm installs it here: no desktop app, so no prompt is offered.
    trustEnvironment.readDetection = [](const std::string& home) {
        return CodexHookTrustDetector::detect(home, false);
    };
    auto trust = std::make_shared<CodexHookTrustModel>(trustEnvironment);
    OnboardingWindowController window(environment());
    window.show(OnboardingProbe::probe({store.get(), [] { return false; }}));
    ASSERT_TRUE(window.model());
    std::vector<std::string> said;
    OnboardingWindowContent content(window.model(), trust, false,
                                    [&](const std::string& text) { said.push_back(text); });
    const auto settle = [&] {
        reads.waitUntilIdle();
        queue.runPending();
    };

    content.setCodexEnabled(true);
    queue.runPending();
    trust->refresh();
    settle();
    ASSERT_TRUE(content.card().codexIsConnected);
    EXPECT_FALSE(content.card().codexTrust) << "no prompt without the desktop app";
    EXPECT_EQ(OnboardingCardFace::codexBelow(content.card()), OnboardingCardFace::CodexBelow::connected);
    EXPECT_EQ(OnboardingCardFace::codexConnectedKey(content.card()), "codex_trust_state_waiting");
    EXPECT_EQ(OnboardingCardFace::codexConnectedKey(content.card()), trust->stateLineKey());
    EXPECT_EQ(said.back(), "Waiting for your permission");

    // The user trusts the hooks in Codex: config.toml gains a record for each of ours.
    std::string records = "model = \"o4\"\n";
    for (const CodexHookPosition& position : CodexHookTrustDetector::detect(codexHome, false).positions)
        records += "[hooks.state.\"" + position.key + "\"]\ntrusted_hash = \"sha256:1\"\n";
    write(".codex/config.toml", records);
    trust->refresh();
    settle();
    EXPECT_EQ(OnboardingCardFace::codexConnectedKey(content.card()), "codex_trust_state_connected");
    EXPECT_EQ(OnboardingCardFace::codexConnectedKey(content.card()), trust->stateLineKey());
    EXPECT_EQ(said.back(), "Connected");
}

TEST_F(OnboardingRealFilesTest, TheBridgeGoesOnOverClaudesSettingsOrTellsWhyNot) {
    installNewClaude();
    enable("claude");
    ASSERT_TRUE(LaunchInstaller::install());
    int rearms = 0;
    OnboardingWindowController window(environment());
    window.rearmUsageWatch = [&] { ++rearms; };
    window.show(OnboardingProbe::probe({store.get(), [] { return false; }}));
    ASSERT_TRUE(window.model()->usageBridge());
    EXPECT_EQ(*window.model()->usageBridge(), (OnboardingUsageBridge{false, true, std::nullopt}))
        << "no status line of the user's yet";

    // Broken JSON: the file stays as it was and the switch stays off.
    const std::string good = read(".claude/settings.json");
    write(".claude/settings.json", "{ not json");
    window.model()->setUsageBridgeEnabled(true);
    queue.runPending();
    EXPECT_EQ(rearms, 1);
    EXPECT_EQ(window.model()->usageBridge()->failure, UsageBridgeConsent::Failure::unparseable);
    EXPECT_FALSE(window.model()->usageBridge()->enabled);
    EXPECT_EQ(read(".claude/settings.json"), "{ not json");

    write(".claude/settings.json", good);
    window.model()->setUsageBridgeEnabled(true);
    queue.runPending();
    EXPECT_EQ(rearms, 2);
    EXPECT_EQ(*window.model()->usageBridge(), (OnboardingUsageBridge{true, true, std::nullopt}));
    EXPECT_NE(read(".claude/settings.json").find("vidav-bridge --statusline"), std::string::npos);
    EXPECT_EQ(store->boolean("usageBridgeEnabled"), true);
}

TEST_F(OnboardingRealFilesTest, AClaudeFolderThatCannotBeWrittenLeavesTheBridgeOffAndItsFileAsItWas) {
    installNewClaude();
    enable("claude");
    ASSERT_TRUE(LaunchInstaller::install());
    const std::string settings = read(".claude/settings.json");
    // Root writes through any file mode: only a read-only mount refuses it, made in a mount namespace of a
    // child's own so nothing outside the child sees it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string folder = path(".claude").string();
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0)
            ::_exit(10);
        write(".claude/settings.json", settings);
        if (::mount("tmpfs", folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            ::_exit(11);
        int rearms = 0;
        OnboardingWindowController window(environment());
        window.rearmUsageWatch = [&] { ++rearms; };
        window.show(OnboardingProbe::probe({store.get(), [] { return false; }}));
        if (!window.model()->usageBridge())
            ::_exit(12);
        window.model()->setUsageBridgeEnabled(true);
        queue.runPending();
        const auto& row = window.model()->usageBridge();
        if (row->failure != UsageBridgeConsent::Failure::unwritable)
            ::_exit(13);
        if (row->enabled || store->boolean("usageBridgeEnabled") == true)
            ::_exit(14);
        if (rearms != 1)
            ::_exit(15);
        ::_exit(read(".claude/settings.json") == settings ? 0 : 16);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 10 and 11: the read-only folder could not be made; 12 to 16: the row, the setting, the rearm, the file.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(".claude/settings.json"), settings);
}

} // namespace
} // namespace vidav
