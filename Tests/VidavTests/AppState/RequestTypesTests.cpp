#include "Vidav/AppState/PermissionRequest.h"
#include "Vidav/AppState/QuestionRequest.h"
#include "Vidav/AppState/ReplyChannel.h"

#include "HookEventParsing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

HookEvent parse(const JSONValue& payload) {
    return testing::parseHookEvent(payload);
}

/// What one held connection was sent, reply by reply.
struct Connection {
    std::vector<std::string> written;

    ReplyChannel channel() {
        return ReplyChannel([this](std::string bytes) { written.push_back(std::move(bytes)); });
    }
};

TEST(RequestTypesTests, EveryCopyOfAPermissionAnswersItsConnectionOnce) {
    Connection connection;
    const HookEvent event =
        parse({{"hook_event_name", "PermissionRequest"}, {"session_id", "s"}, {"tool_name", "Bash"}});
    std::vector<PermissionRequest> queue;
    queue.emplace_back(event, connection.channel(), "conn:42", true);
    const PermissionRequest shown = queue.front(); // the panel's copy
    PermissionRequest answered = queue.front();    // the driver takes it out of the queue first
    queue.erase(queue.begin());

    EXPECT_FALSE(shown.continuation().isAnswered());
    EXPECT_TRUE(answered.continuation().resume(std::string(StatusReplies::allow)));
    EXPECT_TRUE(shown.continuation().isAnswered());
    EXPECT_FALSE(shown.continuation().resume(std::string(StatusReplies::deny)));
    EXPECT_FALSE(answered.continuation().resume(std::string(StatusReplies::deny)));
    EXPECT_EQ(connection.written, std::vector<std::string>{std::string(StatusReplies::allow)});
}

TEST(RequestTypesTests, APermissionReadsItsIdsFromTheEventAndKeepsItsFlags) {
    Connection connection;
    PermissionRequest bare(parse({{"hook_event_name", "PermissionRequest"}}), connection.channel(), "conn:7",
                           true);
    EXPECT_EQ(bare.toolUseId(), std::nullopt);
    EXPECT_EQ(bare.promptId(), "conn:7");

    PermissionRequest request(
        parse({{"hook_event_name", "PermissionRequest"}, {"tool_use_id", "toolu_1"}, {"_source", "codex"}}),
        connection.channel(), "conn:8", false);
    EXPECT_EQ(request.toolUseId(), "toolu_1");
    EXPECT_EQ(request.promptId(), "conn:8");
    EXPECT_FALSE(request.persistenceFailed());
    // A failed always-allow keeps the request queued with the flags re-read; a copy taken before keeps its
    // own.
    const PermissionRequest before = request;
    request.setPersistenceFailed(true);
    request.setAllowsPersistentApproval(true);
    EXPECT_TRUE(request.persistenceFailed());
    EXPECT_TRUE(request.allowsPersistentApproval());
    EXPECT_FALSE(before.persistenceFailed());
    EXPECT_FALSE(before.allowsPersistentApproval());
}

TEST(RequestTypesTests, AQuestionKnowsItsChannel) {
    const HookEvent event =
        parse({{"hook_event_name", "Notification"}, {"_source", "codex"}, {"question", "Go?"}});
    const QuestionPayload question{"Go?", std::nullopt, std::nullopt, std::nullopt, false};

    Connection connection;
    const QuestionRequest hook(event, question, QuestionResolution::hook(connection.channel()), "conn:1",
                               false);
    // A hook question is no Codex question, whichever agent sent it.
    EXPECT_FALSE(hook.isCodexAppServer());
    EXPECT_FALSE(hook.isCodexCLI());
    ASSERT_NE(hook.hookChannel(), nullptr);
    const QuestionRequest copy = hook;
    EXPECT_TRUE(copy.hookChannel()->resume(StatusReplies::notificationAnswer("yes")));
    EXPECT_FALSE(hook.hookChannel()->resume(std::string(StatusReplies::notificationSkipped)));
    EXPECT_EQ(connection.written, std::vector<std::string>{StatusReplies::notificationAnswer("yes")});

    std::vector<QuestionResolution::CodexAnswers> responses;
    const QuestionRequest appServer(
        event, question, QuestionResolution::codexAppServer([&responses](QuestionResolution::CodexAnswers a) {
            responses.push_back(std::move(a));
        }),
        "codexapp:q1", false);
    EXPECT_TRUE(appServer.isCodexAppServer());
    EXPECT_FALSE(appServer.isCodexCLI());
    EXPECT_EQ(appServer.hookChannel(), nullptr);
    std::get<QuestionResolution::CodexAppServer>(appServer.resolution().channel).respond(std::nullopt);
    EXPECT_EQ(responses, std::vector<QuestionResolution::CodexAnswers>{std::nullopt});

    const QuestionRequest cli(event, question, QuestionResolution::codexCLI(), "codex-cli:1", false);
    EXPECT_TRUE(cli.isCodexCLI());
    EXPECT_FALSE(cli.isCodexAppServer());
    EXPECT_EQ(cli.hookChannel(), nullptr);
}

TEST(RequestTypesTests, AnAskUserQuestionShowsItsFirstItemAndCarriesAll) {
    const HookEvent event = parse(
        {{"hook_event_name", "PermissionRequest"},
         {"tool_name", "AskUserQuestion"},
         {"tool_input",
          {{"questions",
            JSONValue::array({{{"question", "One?"}}, {{"question", "Two?"}}, {{"question", "One?"}}})}}}});
    auto items = StatusReplies::askUserQuestionItems(event);
    ASSERT_EQ(items.size(), 3U);
    Connection connection;
    QuestionRequest request(event, items.front().payload, QuestionResolution::hook(connection.channel()),
                            "conn:3", true, AskUserQuestionState{items});
    EXPECT_EQ(request.question().question, "One?");
    ASSERT_TRUE(request.askUserQuestionState().has_value());
    EXPECT_EQ(request.askUserQuestionState()->items, items);
    EXPECT_EQ(request.askUserQuestionState()->items[2].answerKey, "One?_2");
    EXPECT_TRUE(request.isFromPermission());
}

TEST(RequestTypesTests, ConcurrentResumesDeliverExactlyOnce) {
    std::mutex lock;
    std::vector<std::string> written;
    const ReplyChannel channel([&](std::string bytes) {
        std::scoped_lock guard(lock);
        written.push_back(std::move(bytes));
    });
    std::atomic<int> winners = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([channel, i, &winners] {
            if (channel.resume("reply " + std::to_string(i)))
                ++winners;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(winners.load(), 1);
    std::scoped_lock guard(lock);
    EXPECT_EQ(written.size(), 1U);
}

TEST(RequestTypesTests, AnAnsweredChannelLetsGoOfItsConnection) {
    auto held = std::make_shared<Connection>();
    const std::weak_ptr<Connection> watch = held;
    const ReplyChannel channel([held](std::string bytes) { held->written.push_back(std::move(bytes)); });
    const ReplyChannel copy = channel;
    held.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_TRUE(channel.resume("{}"));
    // Copies of the request may outlive the answer; the connection they captured does not.
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(copy.resume("{}"));
}

} // namespace
} // namespace vidav
