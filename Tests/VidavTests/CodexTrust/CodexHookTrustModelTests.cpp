// The hook-trust model over real trust files, a real read queue and a scripted app-server: its phases, the
// stale-read rule, traffic as proof, Not Now across a restart, and what it derives for the views.
#include "Vidav/CodexTrust/CodexHookTrustModel.h"

#include "../Installer/InstallerHome.h"
#include "CodexHookListEntries.h"
#include "TestSupport.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include "ScriptedTrustRPC.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using PhaseKind = CodexHookTrustModel::Phase::Kind;
using StateKind = CodexHookTrustState::Kind;
using FailureKind = CodexHookTrustFailure::Kind;
using PresentationKind = CodexTrustPresentation::Kind;

using TrustModelRPC = testing::ScriptedTrustRPC;

class CodexHookTrustModelTest : public testing::InstallerHome {
protected:
    void SetUp() override {
        InstallerHome::SetUp();
        L10n::shared().setLanguage("en");
        disableEverything();
        makeFolder(".codex");
        ASSERT_TRUE(ConfigInstaller::setEnabled("codex", true, SettingsStore::defaults()));
        codexHome = path(".codex").string();
        fileDetection = CodexHookTrustDetector::detect(codexHome, true);
        ASSERT_EQ(fileDetection.state.kind, StateKind::needsTrust);
        ASSERT_GE(fileDetection.positions.size(), 2U);
    }

    void TearDown() override {
        L10n::shared().setLanguage("system");
        InstallerHome::TearDown();
    }

    CodexHookTrustModel::Environment environment(SettingsBackend* settings) {
        CodexHookTrustModel::Environment made;
        made.mainQueue = &queue;
        made.readQueue = &reads;
        made.settings = settings;
        made.codexHome = [this] { return codexHome; };
        made.readDetection = [this](const std::string& home) {
            if (scriptedReads.empty())
                return CodexHookTrustDetector::detect(home, appInstalled);
            CodexHookTrustDetection next = scriptedReads.front();
            scriptedReads.pop_front();
            return next;
        };
        made.announce = [this](const std::string& sentence) { announced.push_back(sentence); };
        made.log = [this](const std::string& line) { logged.push_back(line); };
        return made;
    }
    std::unique_ptr<CodexHookTrustModel> makeModel(SettingsBackend* settings = nullptr) {
        return std::make_unique<CodexHookTrustModel>(environment(settings ? settings : store.get()));
    }
    /// Runs the model's reads to their end on the main queue.
    void settle() {
        reads.waitUntilIdle();
        queue.runPending();
    }
    /// A model that has read the real files once.
    std::unique_ptr<CodexHookTrustModel> readModel(SettingsBackend* settings = nullptr) {
        auto model = makeModel(settings);
        model->refresh();
        settle();
        return model;
    }
    /// Codex's list, with each of our handlers in `status`.
    CodexTrustRPC::Result listed(const std::string& status) const {
        std::vector<AnyCodableLike> hooks;
        for (std::size_t index = 0; index < fileDetection.positions.size(); ++index) {
            const CodexHookPosition& position = fileDetection.positions[index];
            hooks.push_back(testing::hookListEntry(position.key, testing::listedEventName(position.event),
                                                   CodexHookTrustDetector::ourHookCommand(),
                                                   fileDetection.hooksJSONPath, status, true,
                                                   "sha256:" + std::to_string(index)));
        }
        return testing::hookListReply(std::move(hooks));
    }
    /// A detection in `state` over the real positions, with `pending` (by label) waiting.
    CodexHookTrustDetection detectionWith(CodexHookTrustState state, const std::vector<std::string>& pending,
                                          bool installed = true) const {
        CodexHookTrustDetection made = fileDetection;
        made.state = state;
        made.appInstalled = installed;
        made.pendingKeys.clear();
        for (const CodexHookPosition& position : made.positions)
            if (std::ranges::find(pending, position.eventLabel) != pending.end())
                made.pendingKeys.push_back(position.key);
        return made;
    }

    ManualMainQueue queue;
    SerialQueue reads{"trust-read-test"};
    std::string codexHome;
    bool appInstalled = true;
    CodexHookTrustDetection fileDetection;
    std::deque<CodexHookTrustDetection> scriptedReads;
    std::vector<std::string> announced;
    std::vector<std::string> logged;
};

TEST_F(CodexHookTrustModelTest, AllowWithoutAClientFailsUntilOneConnectsAndAGrantEndsGranted) {
    auto model = readModel();
    EXPECT_EQ(model->presentation(), CodexTrustPresentation::prompt(false));
    EXPECT_EQ(model->stateLineKey(), "codex_trust_state_waiting");

    ASSERT_TRUE(model->allow());
    EXPECT_EQ(model->phase(),
              CodexHookTrustModel::Phase::failedWith(CodexHookTrustFailure::of(FailureKind::noClient)));
    EXPECT_EQ(model->presentation(), CodexTrustPresentation::prompt(true));
    EXPECT_EQ(model->failureNoteKey(), "codex_trust_failed_note");
    EXPECT_EQ(announced, (std::vector<std::string>{"Couldn't reach Codex. Open ChatGPT and try again."}));
    EXPECT_EQ(logged, (std::vector<std::string>{"codex hook trust not granted: noClient; nothing written"}));
    EXPECT_TRUE(model->showsTerminalCaption()) << "a failed prompt points to the terminal too";

    // The connection brings the prompt back without the failure; the cross-check finds the hooks untrusted.
    auto rpc = std::make_shared<TrustModelRPC>();
    rpc->answers.push_back(listed("untrusted"));
    model->clientDidConnect(rpc);
    EXPECT_EQ(model->phase().kind, PhaseKind::idle);
    rpc->drain();
    EXPECT_TRUE(model->detection().verifiedByCodex);
    EXPECT_EQ(model->presentation(), CodexTrustPresentation::prompt(false));

    // Allow twice: one grant (list, write, confirming list).
    rpc->answers = {listed("untrusted"), AnyCodableLike::object({{"status", AnyCodableLike::string("ok")}}),
                    listed("trusted")};
    rpc->clear();
    ASSERT_TRUE(model->allow());
    EXPECT_FALSE(model->allow());
    EXPECT_EQ(model->presentation(), CodexTrustPresentation::of(PresentationKind::asking));
    rpc->drain();
    EXPECT_EQ(rpc->methods(), (std::vector<std::string>{"hooks/list", "config/batchWrite", "hooks/list"}));
    EXPECT_EQ(model->phase().kind, PhaseKind::granted);
    EXPECT_EQ(model->state().kind, StateKind::trusted);
    EXPECT_EQ(model->presentation(), CodexTrustPresentation::of(PresentationKind::granted));
    EXPECT_EQ(model->stateLineKey(), "codex_trust_done");
    EXPECT_EQ(announced.back(), "Connected");
    EXPECT_TRUE(logged.back().starts_with("codex hook trust granted for ")) << logged.back();
}

TEST_F(CodexHookTrustModelTest, ARefusedWriteLogsCodexsWordsWithTheHomeShortened) {
    auto model = readModel();
    auto rpc = std::make_shared<TrustModelRPC>();
    model->clientDidConnect(rpc);
    rpc->drain();
    const std::string home = ConfigInstaller::homeDir();
    rpc->answers = {listed("untrusted"), std::unexpected(CodexAppServerError::requestFailed(
                                             -32000, "cannot write " + home + "/.codex/config.toml"))};
    ASSERT_TRUE(model->allow());
    rpc->drain();
    EXPECT_EQ(logged.back(),
              "codex hook trust not granted: codex refused config/batchWrite (code -32000: cannot "
              "write ~/.codex/config.toml); codex refused the write");
    EXPECT_EQ(model->failureNoteKey(), "codex_trust_refused_note");
    EXPECT_EQ(model->detection(), fileDetection) << "a failed grant leaves the detection alone";
}

TEST_F(CodexHookTrustModelTest, GrantLogLinesNameTheHooksWithoutTheirPath) {
    const std::string home = "/home/u";
    struct LogCase {
        CodexHookTrustGrantOutcome outcome;
        std::string line;
    };
    const std::vector<LogCase> cases{
        {CodexHookTrustGrantOutcome::granted(
             {"/home/u/.codex/hooks.json:pre_tool_use:0:0", "/home/u/.codex/hooks.json:stop:1:0"}),
         "codex hook trust granted for 2 hooks: pre_tool_use:0:0, stop:1:0"},
        {CodexHookTrustGrantOutcome::alreadyTrusted(),
         "codex hook trust: codex already trusts every Vidav hook; nothing written"},
        {CodexHookTrustGrantOutcome::failed(CodexHookTrustFailure::refused("hooks/list", 7, "no /home/u/x")),
         "codex hook trust not granted: codex refused hooks/list (code 7: no ~/x); nothing written"},
        {CodexHookTrustGrantOutcome::failed(FailureKind::notConfirmed),
         "codex hook trust not granted: notConfirmed; the write went to codex unconfirmed"},
        {CodexHookTrustGrantOutcome::failed(FailureKind::noneOfOurs),
         "codex hook trust not granted: noneOfOurs; nothing written"},
    };
    for (const LogCase& entry : cases)
        EXPECT_EQ(CodexHookTrustModel::outcomeLogLine(entry.outcome, home), entry.line);
}

TEST_F(CodexHookTrustModelTest, OnlyTheNewestReadIsAppliedAndADisarmDropsTheOneInFlight) {
    auto model = makeModel();
    scriptedReads = {detectionWith(CodexHookTrustState::needsTrust(2), {"pre_tool_use", "stop"}),
                     detectionWith(CodexHookTrustState::of(StateKind::featureOff), {})};
    std::vector<int> applied;
    model->refresh([&] { applied.push_back(1); });
    model->refresh([&] { applied.push_back(2); });
    settle();
    EXPECT_EQ(applied, (std::vector<int>{1, 2}));
    EXPECT_EQ(model->state().kind, StateKind::featureOff);

    scriptedReads = {detectionWith(CodexHookTrustState::of(StateKind::trusted), {})};
    model->refresh();
    model->disarm();
    settle();
    EXPECT_EQ(model->state().kind, StateKind::featureOff);
}

TEST_F(CodexHookTrustModelTest, HookTrafficProvesTrustOnlyForAPendingHandlerAndOnlyForItsDetection) {
    struct TrafficCase {
        const char* name;
        CodexHookTrustDetection detection;
        std::string event;
        bool proves;
    };
    const auto unknown = detectionWith(CodexHookTrustState::of(StateKind::unknown), {});
    const auto stopPending = detectionWith(CodexHookTrustState::needsTrust(1), {"stop"});
    const std::vector<TrafficCase> cases{
        {"unknown, any name", unknown, "SomethingNew", true},
        {"stop pending, PreToolUse", stopPending, "PreToolUse", false},
        {"stop pending, Stop", stopPending, "Stop", true},
        {"stop pending, listed spelling", stopPending, "stop", true},
        {"stop pending, unlabelled", stopPending, "Bogus", false},
        {"turned off", detectionWith(CodexHookTrustState::of(StateKind::turnedOffInCodex), {}), "Stop",
         false},
    };
    for (const TrafficCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto model = makeModel();
        scriptedReads = {entry.detection};
        model->refresh();
        settle();
        model->noteHookTraffic(entry.event);
        EXPECT_EQ(model->state().kind == StateKind::trusted, entry.proves);
    }

    auto model = makeModel();
    scriptedReads = {unknown, unknown, stopPending};
    model->refresh();
    settle();
    model->noteHookTraffic("Stop");
    EXPECT_FALSE(model->presentation().has_value());
    EXPECT_FALSE(model->showsTerminalCaption());
    model->refresh();
    settle();
    EXPECT_EQ(model->state().kind, StateKind::trusted) << "an identical re-read keeps the proof";
    model->refresh();
    settle();
    EXPECT_EQ(model->state().kind, StateKind::needsTrust) << "a different read drops it";
}

TEST_F(CodexHookTrustModelTest, NotNowSurvivesARestartAndTrustRemovesIt) {
    testing::TemporaryDirectory folder("vidav-trust-declined");
    const fs::path file = folder.path() / "settings.json";
    {
        FileSettingsBackend settings(file);
        auto model = readModel(&settings);
        model->notNow();
        EXPECT_EQ(model->presentation(), CodexTrustPresentation::of(PresentationKind::declined));
    }
    FileSettingsBackend reopened(file);
    auto model = readModel(&reopened);
    EXPECT_TRUE(model->declined());
    EXPECT_EQ(model->presentation(), CodexTrustPresentation::of(PresentationKind::declined));

    scriptedReads = {detectionWith(CodexHookTrustState::of(StateKind::trusted), {})};
    model->refresh();
    settle();
    EXPECT_FALSE(model->declined());
    EXPECT_FALSE(reopened.storedValue(CodexHookTrustModel::declinedKey).has_value());
    EXPECT_EQ(testing::readFile(file).find(CodexHookTrustModel::declinedKey), std::string::npos)
        << "removed, never written false";
}

TEST_F(CodexHookTrustModelTest, NotNowAndReopenWaitWhileAGrantRuns) {
    auto model = readModel();
    auto rpc = std::make_shared<TrustModelRPC>();
    model->clientDidConnect(rpc);
    rpc->drain();
    ASSERT_TRUE(model->allow());
    model->notNow();
    EXPECT_FALSE(model->declined());
    rpc->drain();
    model->notNow();
    EXPECT_TRUE(model->declined());
    EXPECT_EQ(model->phase().kind, PhaseKind::idle) << "Not Now clears a failure";
    model->reopen();
    EXPECT_FALSE(model->declined());
    EXPECT_FALSE(store->storedValue(CodexHookTrustModel::declinedKey).has_value());
}

TEST_F(CodexHookTrustModelTest, DerivesWhatTheViewsShowFromStateAndPhase) {
    using Presentation = std::optional<CodexTrustPresentation>;
    using Key = std::optional<std::string>;
    struct DeriveCase {
        const char* name;
        CodexHookTrustState state;
        bool installed;
        Presentation presentation;
        Key line;
        bool caption;
    };
    const auto prompt = CodexTrustPresentation::prompt(false);
    const std::vector<DeriveCase> cases{
        {"waiting", CodexHookTrustState::needsTrust(1), true, prompt, "codex_trust_state_waiting", false},
        {"waiting, no app", CodexHookTrustState::needsTrust(1), false, std::nullopt,
         "codex_trust_state_waiting", true},
        {"changed", CodexHookTrustState::changed(1), true, prompt, "codex_trust_state_changed", false},
        {"unknown", CodexHookTrustState::of(StateKind::unknown), true, std::nullopt, std::nullopt, true},
        {"not installed", CodexHookTrustState::of(StateKind::notInstalled), true, std::nullopt, std::nullopt,
         false},
        {"feature off", CodexHookTrustState::of(StateKind::featureOff), true, std::nullopt,
         "codex_trust_state_feature_off", false},
        {"turned off", CodexHookTrustState::of(StateKind::turnedOffInCodex), true, std::nullopt,
         "codex_trust_state_turned_off", false},
        {"trusted", CodexHookTrustState::of(StateKind::trusted), true, std::nullopt,
         "codex_trust_state_connected", false},
    };
    for (const DeriveCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto model = makeModel();
        scriptedReads = {detectionWith(entry.state, {"stop"}, entry.installed)};
        model->refresh();
        settle();
        EXPECT_EQ(model->presentation(), entry.presentation);
        EXPECT_EQ(model->stateLineKey(), entry.line);
        EXPECT_EQ(model->showsTerminalCaption(), entry.caption);
        EXPECT_FALSE(model->failureNoteKey().has_value());
    }

    // Before the first read: no prompt, no line, the caption.
    auto fresh = makeModel();
    EXPECT_FALSE(fresh->presentation().has_value());
    EXPECT_FALSE(fresh->stateLineKey().has_value());
    EXPECT_TRUE(fresh->showsTerminalCaption());

    struct NoteCase {
        CodexHookTrustFailure failure;
        std::string key;
    };
    const std::vector<NoteCase> notes{
        {CodexHookTrustFailure::of(FailureKind::listFailed), "codex_trust_failed_note"},
        {CodexHookTrustFailure::of(FailureKind::noneOfOurs), "codex_trust_not_listed_note"},
        {CodexHookTrustFailure::of(FailureKind::writeFailed), "codex_trust_unconfirmed_note"},
        {CodexHookTrustFailure::refused("hooks/list", 1, "x"), "codex_trust_refused_note"},
    };
    for (const NoteCase& entry : notes) {
        auto model = readModel();
        auto rpc = std::make_shared<TrustModelRPC>();
        model->clientDidConnect(rpc);
        rpc->drain();
        if (entry.failure.kind == FailureKind::refused)
            rpc->answers = {std::unexpected(CodexAppServerError::requestFailed(1, "x"))};
        else if (entry.failure.kind == FailureKind::noneOfOurs)
            rpc->answers = {testing::hookListReply({})};
        else if (entry.failure.kind == FailureKind::writeFailed)
            rpc->answers = {listed("untrusted")};
        ASSERT_TRUE(model->allow());
        rpc->drain();
        EXPECT_EQ(model->failureNoteKey(), entry.key) << entry.key;
    }
}

} // namespace
} // namespace vidav
