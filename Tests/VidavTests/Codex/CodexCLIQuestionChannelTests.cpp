// The Codex command-line questions' channel on its own, over a small card store and a scripted question
// service: a question reaches the card through the store and the queue through the links, the sample
// question is told only when it changes, and a controller that outlives the channel reaches nothing.
#include "Vidav/Codex/CodexCLIQuestionChannel.h"
#include "Vidav/Transcripts/EventSounds.h"

#include "CodexCLIQuestionsTestSupport.h"
#include "ScriptedPanelSurface.h"
#include "ScriptedQuestionQueue.h"
#include "ScriptedStateChores.h"
#include "SmallCardStore.h"
#include "TestClock.h"
#include "Vidav/Codex/CodexIntegration.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono;

/// The fixture stands for the sounds too: it records the events played.
struct LoneCLIQuestions : EventSounds {
    TestClock clock{TimePoint{} + hours(9)};
    ManualMainQueue mainQueue;
    InMemorySettingsBackend settings;
    CodexIntegration codex;
    std::vector<std::shared_ptr<ScriptedQuestionService>> services;
    test::SmallCardStore store;
    ScriptedQuestionQueue questions;
    ScriptedPanelSurface panel;
    ScriptedStateChores chores;
    std::vector<CodexCLIQueuedQuestion>& queue = questions.commandLine;
    std::vector<std::string> sounds;
    std::vector<std::string> surfaces;
    std::unique_ptr<CodexCLIQuestionChannel> channel;

    void handleEvent(const std::string& event) override { sounds.push_back(event); }

    LoneCLIQuestions() {
        codex.cliQuestionsSetup.serviceFactory = [this] {
            services.push_back(std::make_shared<ScriptedQuestionService>());
            return services.back();
        };
        codex.cliQuestionsSetup.jumpToSession = [](const std::string&) {};
        panel.onWrite = [this](const ZidizeSurface& surface, std::optional<NotchAnimation>) {
            surfaces.push_back(surface.sessionId());
        };
        CodexCLIQuestionChannel::Links links;
        links.clock = clock.clock();
        links.mainQueue = &mainQueue;
        links.settings = &settings;
        links.codex = &codex;
        links.questions = &questions;
        links.surface = &panel;
        links.chores = &chores;
        links.sounds = this;
        channel = std::make_unique<CodexCLIQuestionChannel>(store, std::move(links));

        SessionSnapshot card(std::nullopt, clock.clock());
        card.source = "codex";
        card.status = AgentActivity::working;
        store.sessions.emplace(kThread, std::move(card));
    }

    void enableConnected() {
        settings.setValue("codexCLIAnswersEnabled", true);
        ASSERT_TRUE(channel->start());
        services.back()->deliver(CodexCLIQuestionEvent::connection(CodexCLIConnectionState::connected));
    }
};

TEST(CodexCLIQuestionChannel, AQuestionReachesItsCardThroughTheStoreAndTheQueueThroughTheLinks) {
    LoneCLIQuestions lone;
    EXPECT_FALSE(lone.channel->hasUsableQuestion(kThread)) << "no controller runs yet";
    lone.enableConnected();
    EXPECT_EQ(lone.channel->start(), lone.codex.cliQuestionsController()) << "made once";
    EXPECT_EQ(lone.services.size(), 1u);

    lone.services.back()->deliver(CodexCLIQuestionEvent::question(question(identity("call-1"))));
    ASSERT_EQ(lone.queue.size(), 1u);
    EXPECT_EQ(lone.queue.front().event.sessionId, kThread);
    EXPECT_EQ(lone.store.sessions.at(kThread).codexQuestionHeader, "Which colour?");
    ASSERT_FALSE(lone.store.statusInputs.empty());
    EXPECT_EQ(lone.store.statusInputs.back().first, kThread);
    EXPECT_EQ(lone.sounds, std::vector<std::string>{"PermissionRequest"});
    EXPECT_EQ(lone.surfaces, std::vector<std::string>{kThread});
    EXPECT_TRUE(lone.channel->hasUsableQuestion(kThread));
    EXPECT_NE(std::ranges::find(lone.store.toldFields, AppStateField::codexCLIQuestions),
              lone.store.toldFields.end());
}

TEST(CodexCLIQuestionChannel, TheSampleQuestionIsToldOnlyWhenItChangesAndAnOrphanedControllerReachesNothing) {
    LoneCLIQuestions lone;
    QuestionPayload sample;
    sample.question = "Which colour?";
    lone.channel->setPreviewQuestionPayload(sample);
    lone.channel->setPreviewQuestionPayload(sample);
    EXPECT_EQ(std::ranges::count(lone.store.toldFields, AppStateField::previewQuestionPayload), 1);
    lone.channel->setPreviewQuestionPayload(std::nullopt);
    EXPECT_EQ(lone.channel->previewQuestionPayload(), std::nullopt);
    EXPECT_EQ(std::ranges::count(lone.store.toldFields, AppStateField::previewQuestionPayload), 2);

    lone.enableConnected();
    lone.channel.reset();
    ASSERT_TRUE(lone.codex.cliQuestionsController()) << "the integration keeps its controller";
    lone.services.back()->deliver(CodexCLIQuestionEvent::question(question(identity("call-1"))));
    EXPECT_TRUE(lone.queue.empty());
    EXPECT_EQ(lone.store.sessions.at(kThread).codexQuestionHeader, std::nullopt);
    EXPECT_TRUE(lone.sounds.empty());
}

} // namespace
} // namespace vidav::testing
