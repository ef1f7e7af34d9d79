// The desktop app's threads on their own, over a small card store and a scripted requester: an inventory
// poll whose connection goes away mid-way ends, a reply that lands after the owner is gone writes nothing, an
// app-server question reaches the status driver and the queue through the store and the links, and each way
// a card leaves names its reason.
#include "Vidav/Codex/CodexAppThreadChannel.h"
#include "Vidav/Transcripts/EventSounds.h"

#include "ScriptedPanelSurface.h"
#include "ScriptedQuestionQueue.h"
#include "ScriptedStateChores.h"
#include "SmallCardStore.h"
#include "TestClock.h"
#include "Vidav/Codex/CodexIntegration.h"
#include "ZovirOrez/Codex/CodexJSONRPCMessage.h"
#include "ZovirOrez/Status/EventDoorRules.h"
#include "ZovirOrez/Status/StatusConstants.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Status/StatusInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono;

/// Keeps every inventory request; the test answers them in order.
struct ThreadListRequester : CodexTrustRPC {
    std::deque<Completion> waiting;
    std::vector<std::string> methods;
    std::optional<CodexRequestID> sendRequest(std::string_view method, std::optional<AnyCodableLike>, double,
                                              Completion completion) override {
        methods.emplace_back(method);
        waiting.push_back(std::move(completion));
        return CodexRequestID::integer(static_cast<std::int64_t>(methods.size()));
    }
    /// The oldest request, taken out so it outlives this requester.
    Completion take() {
        Completion completion = std::move(waiting.front());
        waiting.pop_front();
        return completion;
    }
};

CodexTrustRPC::Result threadListResult(const std::string& json) {
    return AnyCodableLike::from(*parseJSON(json));
}

/// The fixture stands for the sounds too, and records the events played; for the app-server watcher, which
/// runs no client; for the transcripts, which show no desktop-app ask and record each card followed; and for
/// the app cards, which open nothing.
struct LoneAppThreads : EventSounds,
                        AppServerConnection,
                        AppAskTranscripts,
                        TranscriptFollowing,
                        AppCardSignals {
    TestClock clock{TimePoint{} + hours(7)};
    StatusEngine engine{clock.clock(), StatusConstants::standard};
    CodexIntegration codex;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    test::SmallCardStore store;
    ScriptedStateChores chores;
    ScriptedQuestionQueue questions;
    ScriptedPanelSurface panel;
    std::vector<CodexAppThreadChannel::QueuedQuestion>& queue = questions.appServer;
    std::vector<std::string> surfaces;
    std::vector<std::string> sounds;
    std::vector<std::string> followed;
    std::unique_ptr<CodexAppThreadChannel> channel;

    void handleEvent(const std::string& event) override { sounds.push_back(event); }
    const std::shared_ptr<CodexAppServerClient>& client() const override { return noClient; }
    bool hasCodexAppAsks(const std::string&) const override { return false; }
    void attachIfNeeded(const std::string& key) override { followed.push_back(key); }
    void noteTurnEnded(const std::string&, AgentActivity) override {}
    void autoOpenForAsk(const std::string&, PromptKind, const FrontmostTest&) override {}
    bool restoreGraceHolds(const std::string&, TimePoint, Duration) const override { return false; }
    std::shared_ptr<CodexAppServerClient> noClient;

    LoneAppThreads() {
        chores.cards = [this](const std::string& thread) {
            return EventDoorRules::findSessionId(store.sessions, thread);
        };
        panel.onWrite = [this](const ZidizeSurface& surface, std::optional<NotchAnimation>) {
            surfaces.push_back(surface.sessionId());
        };
        CodexAppThreadChannel::Links links;
        links.clock = clock.clock();
        links.alive = alive;
        links.engine = &engine;
        links.codex = &codex;
        links.appAsks = this;
        links.transcripts = this;
        links.appCards = this;
        links.chores = &chores;
        links.questions = &questions;
        links.surface = &panel;
        links.sounds = this;
        channel = std::make_unique<CodexAppThreadChannel>(store, std::move(links));
        channel->bind(*this);
        channel->setHomeOverride("/nonexistent/codex-home");
    }

    SessionSnapshot& addCodexCard(const std::string& key) {
        SessionSnapshot card(clock.now(), clock.clock());
        card.source = "codex";
        card.cwd = "/w";
        return store.sessions.insert_or_assign(key, std::move(card)).first->second;
    }

    void receive(const std::string& line) {
        const auto message = CodexJSONRPC::parseMessage(line);
        ASSERT_TRUE(message.has_value()) << line;
        channel->receive(*message);
    }
};

TEST(CodexAppThreadChannel, APollWhoseConnectionWentAwayMidWayEndsSoTheNextOneStarts) {
    LoneAppThreads lone;
    lone.addCodexCard("codexapp:A");
    auto gone = std::make_shared<ThreadListRequester>();
    lone.channel->setRequesterOverride(gone);
    lone.channel->runInventoryPoll();
    ASSERT_EQ(gone->methods, std::vector<std::string>{"thread/list"});
    CodexTrustRPC::Completion listed = gone->take();

    // The connection goes while its list is out; the list then shows "A" missing, and there is nobody left
    // to probe it with.
    lone.channel->setRequesterOverride(nullptr);
    gone.reset();
    listed(threadListResult(R"({"data":[]})"));
    EXPECT_FALSE(lone.channel->inventoryPollActive());

    auto next = std::make_shared<ThreadListRequester>();
    lone.channel->setRequesterOverride(next);
    lone.channel->runInventoryPoll();
    EXPECT_EQ(next->methods, std::vector<std::string>{"thread/list"});
}

TEST(CodexAppThreadChannel, AReplyThatLandsAfterTheOwnerIsGoneWritesNothing) {
    struct Case {
        const char* name;
        bool dropFirst;
    };
    for (const Case item : {Case{"owner gone", false}, Case{"poll dropped", true}}) {
        LoneAppThreads lone;
        lone.addCodexCard("codexapp:T1");
        auto requester = std::make_shared<ThreadListRequester>();
        lone.channel->setRequesterOverride(requester);
        lone.channel->runInventoryPoll();
        ASSERT_EQ(requester->waiting.size(), 1u) << item.name;
        CodexTrustRPC::Completion listed = requester->take();
        if (item.dropFirst) {
            lone.channel->dropInventoryPoll();
        } else {
            lone.channel.reset();
            lone.alive.reset();
        }
        listed(threadListResult(R"({"data":[{"id":"T1","name":"Late name","path":"/r.jsonl"}]})"));
        EXPECT_EQ(lone.store.writes, 0) << item.name;
        EXPECT_FALSE(lone.store.sessions.at("codexapp:T1").sessionTitle) << item.name;
        EXPECT_TRUE(lone.followed.empty()) << item.name;
        EXPECT_TRUE(requester->waiting.empty()) << item.name << ": nothing more is asked";
    }
}

TEST(CodexAppThreadChannel, AQuestionOpensItsPromptThroughTheDriverAndRetiresOnlyAStandingPlaceholder) {
    struct Case {
        const char* name;
        bool placeholderOpen;
        std::vector<std::string> resolved;
    };
    const Case cases[] = {
        {"placeholder open", true, {"legacy:question:codexapp:T1"}},
        {"no placeholder", false, {}},
    };
    for (const Case& item : cases) {
        LoneAppThreads lone;
        auto& card = lone.addCodexCard("codexapp:T1");
        card.providerSessionId = "T1";
        if (item.placeholderOpen)
            card.openPrompts.push_back(OpenPrompt{"legacy:question:codexapp:T1", PromptKind::question,
                                                  PromptOrigin::socket, lone.clock.now()});
        lone.clock.advance(seconds(5));
        lone.receive(R"({"id":7,"method":"item/tool/requestUserInput","params":{"threadId":"T1",)"
                     R"("questions":[{"id":"q1","question":"Ship it?"}]}})");

        std::vector<std::string> opened;
        std::vector<std::string> resolved;
        for (const auto& [key, input] : lone.store.statusInputs) {
            EXPECT_EQ(key, "codexapp:T1") << item.name;
            if (const auto* open = std::get_if<StatusInput::PromptOpened>(&input.value))
                opened.push_back(open->prompt.id);
            else if (const auto* done = std::get_if<StatusInput::PromptResolved>(&input.value))
                resolved.push_back(done->id);
        }
        EXPECT_EQ(opened, std::vector<std::string>{"codex-app-server:codexapp:T1:7"}) << item.name;
        EXPECT_EQ(resolved, item.resolved) << item.name;
        EXPECT_EQ(lone.store.sessions.at("codexapp:T1").lastActivity, lone.clock.now()) << item.name;
        ASSERT_EQ(lone.queue.size(), 1u) << item.name;
        EXPECT_EQ(lone.queue.front().promptId, "codex-app-server:codexapp:T1:7");
        EXPECT_EQ(lone.queue.front().event.sessionId, "codexapp:T1");
        EXPECT_EQ(lone.queue.front().items.items.front().answerKey, "q1");
        EXPECT_NE(std::ranges::find(lone.store.toldFields, AppStateField::questionQueue),
                  lone.store.toldFields.end())
            << item.name;
        EXPECT_EQ(lone.surfaces, std::vector<std::string>{"codexapp:T1"}) << item.name;
        EXPECT_EQ(lone.sounds, std::vector<std::string>{"PermissionRequest"}) << item.name;
    }
}

TEST(CodexAppThreadChannel, EachWayACardLeavesNamesItsReason) {
    LoneAppThreads lone;
    lone.addCodexCard("codexapp:closed").providerSessionId = "T-closed";
    lone.addCodexCard("archived-hook").providerSessionId = "T-archived";
    lone.addCodexCard("kept").providerSessionId = "T-kept";

    lone.receive(R"({"method":"thread/closed","params":{"threadId":"T-closed"}})");
    lone.receive(R"({"method":"thread/closed","params":{"threadId":"T-nobody"}})");
    const TimePoint stamp = lone.clock.now() - hours(1);
    lone.channel->withdrawCardsArchivedInCatalogue({{"T-archived", stamp}});

    ASSERT_EQ(lone.store.removals.size(), 2u);
    EXPECT_EQ(lone.store.removals[0].key, "codexapp:closed");
    EXPECT_EQ(lone.store.removals[0].reason, StatusRemovalReason::sessionDied)
        << "a closed thread's card may stay as a tombstone";
    EXPECT_EQ(lone.store.removals[1].key, "archived-hook");
    EXPECT_EQ(lone.store.removals[1].reason, StatusRemovalReason::sessionEnded)
        << "an archived thread's card goes for good";
    EXPECT_TRUE(lone.store.sessions.contains("kept"));
    EXPECT_EQ(lone.channel->archiveWithdrawnRollouts(),
              (std::map<std::string, TimePoint>{{"T-archived", stamp}}));
}

} // namespace
} // namespace vidav::testing
