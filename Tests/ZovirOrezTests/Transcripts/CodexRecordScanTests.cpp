// How Codex rollout lines change the scan record: turns, questions, permission asks and code-mode scripts.
#include "TestSupport.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Transcripts/CodeModeScript.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using Delta = JSONLTailer::ScanResult::Delta;
using Event = CodexQuestionLifecycleEvent;
using Async = CodexAsyncQuestionSignal;

JSONLTailer::ScanResult codexScan(const std::vector<std::string>& lines,
                                  std::optional<std::string> turn = std::nullopt,
                                  CodexPermissionAskCarry carry = {}) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\n";
    return JSONLTailer::scanLines(bytes, turn, carry);
}

std::string eventLine(std::string_view payload) {
    return R"({"type":"event_msg","payload":)" + std::string(payload) + "}";
}

std::string itemLine(std::string_view payload) {
    return R"({"type":"response_item","payload":)" + std::string(payload) + "}";
}

std::string turnContext(std::string_view turn, std::string_view policy = R"("on-request")") {
    return R"({"type":"turn_context","payload":{"turn_id":")" + std::string(turn) +
           R"(","approvals_reviewer":"user","approval_policy":)" + std::string(policy) + "}}";
}

std::string callLine(std::string_view name, std::string_view callId, std::string_view arguments) {
    return itemLine(R"({"type":"function_call","name":")" + std::string(name) + R"(","call_id":")" +
                    std::string(callId) + R"(","arguments":)" + std::string(arguments) + "}");
}

std::string outputLine(std::string_view callId, std::string_view output) {
    return itemLine(R"({"type":"function_call_output","call_id":")" + std::string(callId) + R"(","output":)" +
                    std::string(output) + "}");
}

std::string taskComplete(std::string_view turn) {
    return eventLine(R"({"type":"task_complete","turn_id":")" + std::string(turn) + R"("})");
}

const std::string colourArguments =
    R"("{\"questions\":[{\"id\":\"c\",\"header\":\"Colour\",\"question\":\"Which?\",\"options\":[{\"label\":\"Red\"},{\"label\":\" \"}]}]}")";
const CodexQuestion colourQuestion{
    .id = "c", .header = "Colour", .question = "Which?", .options = {{"Red", {}}}};

TEST(CodexRecordScanTest, TurnsStartAndEndAndAnOlderEndKeepsTheCurrentTurn) {
    const auto started = codexScan({eventLine(R"({"type":"task_started","turn_id":"t2"})")}, "t1");
    EXPECT_EQ(started.delta.turnStatus, ConversationTurnStatus::processing);
    EXPECT_EQ(started.finalCodexTurnID, "t2");
    EXPECT_TRUE(started.delta.hasActivity);

    const auto older =
        codexScan({callLine("request_user_input", "q1", colourArguments), taskComplete("t1")}, "t2");
    EXPECT_EQ(older.finalCodexTurnID, "t2");
    EXPECT_EQ(older.delta.turnStatus, ConversationTurnStatus::idle);
    EXPECT_EQ(older.delta.codexQuestion, CodexQuestionSignal::cleared());
    EXPECT_EQ(older.delta.codexQuestionEvents,
              (std::vector<Event>{Event::pending("q1", {colourQuestion}, "t2"), Event::turnEnded("t1")}));

    EXPECT_EQ(codexScan({taskComplete("t2")}, "t2").finalCodexTurnID, std::nullopt);
    EXPECT_EQ(codexScan({eventLine(R"({"type":"turn_aborted"})")}, "t2").finalCodexTurnID, std::nullopt);
    EXPECT_EQ(codexScan({R"({"type":"turn_context","payload":{"turn_id":7}})"}, "t2").finalCodexTurnID,
              std::nullopt);
    EXPECT_TRUE(codexScan({R"({"type":"event_msg","payload":null})"}).delta.hasActivity);

    const auto answered = codexScan({callLine("request_user_input", "q1", colourArguments),
                                     outputLine("q1", R"("{\"answers\":{\"c\":{\"answers\":[\"Red\"]}}}")"),
                                     taskComplete("t")});
    EXPECT_EQ(answered.delta.codexQuestion, CodexQuestionSignal::answered("q1"));
    EXPECT_EQ(JSONLTailer::latestTurnStatus(taskComplete("t")), std::nullopt);
    EXPECT_EQ(JSONLTailer::latestTurnStatus(taskComplete("t") + "\n"), ConversationTurnStatus::idle);
}

TEST(CodexRecordScanTest, QuestionOutputsInFileOrder) {
    const auto scan = codexScan({
        callLine("request_user_input", "A", colourArguments),
        outputLine("B", R"("{\"answers\":{\"x\":{\"answers\":[\" \"]}}}")"),
        outputLine("C", R"("{\"answers\":{\"x\":{\"answers\":\"Red\"}}}")"),
        outputLine("D", R"("not json")"),
    });
    EXPECT_EQ(scan.delta.codexQuestion, CodexQuestionSignal::pending("A", {colourQuestion}));
    EXPECT_EQ(
        scan.delta.codexQuestionEvents,
        (std::vector<Event>{Event::pending("A", {colourQuestion}, std::nullopt), Event::output("B", false)}));

    const auto answeredA = codexScan({callLine("request_user_input", "A", colourArguments),
                                      outputLine("A", R"("{\"answers\":{\"x\":{\"answers\":[\"Red\"]}}}")")});
    EXPECT_EQ(answeredA.delta.codexQuestion, CodexQuestionSignal::answered("A"));
    EXPECT_EQ(answeredA.delta.codexQuestionEvents.back(), Event::output("A", true));
    EXPECT_EQ(JSONLTailer::latestCodexQuestion(callLine("request_user_input", "E", "7") + "\n"),
              CodexQuestionSignal::pending("E", {}));
}

TEST(CodexRecordScanTest, QuestionObjectsAreSanitizedAndCut) {
    EXPECT_EQ(JSONLTailer::sanitizedCodexText("a\tb\u202Ec   d", 3), "a b\u2026");
    EXPECT_EQ(JSONLTailer::sanitizedCodexText(" \x01 \u2067 ", 3), std::nullopt);
    EXPECT_EQ(JSONLTailer::sanitizedCodexText("e\u0301t\u00E9", 2), "e\u0301t\u2026");

    const std::string longHeader(200, 'h');
    const JSONValue arguments = {
        {"questions",
         {{{"header", longHeader}},
          {{"options", {{{"label", "Only"}}}}},
          {{"question", ""}},
          {{"title", "Async title"}, {"options", {"bare", {{"label", "obj"}, {"description", "d"}}, 3}}}}}};
    // Neither header, question nor options: no question; the title and bare options are the async form's.
    const auto sync = JSONLTailer::codexQuestions(&arguments);
    ASSERT_EQ(sync.size(), 2U);
    EXPECT_EQ(sync[0].header, std::string(120, 'h') + "\u2026");
    EXPECT_EQ(sync[1].options, (std::vector<CodexQuestionOption>{{"Only", {}}}));

    const auto async = JSONLTailer::codexAsyncQuestions(&arguments);
    ASSERT_EQ(async.size(), 3U);
    EXPECT_EQ(async[2].question, "Async title");
    EXPECT_EQ(async[2].options, (std::vector<CodexQuestionOption>{{"bare", {}}, {"obj", "d"}}));
    const JSONValue notObject = "[1]";
    EXPECT_TRUE(JSONLTailer::codexQuestions(&notObject).empty());
}

std::string asyncCall(std::string_view callId) {
    return callLine("request_user_input_async", callId, R"({"questions":[{"title":"Deploy?"}]})");
}

std::string replyMessage(std::string_view ids) {
    std::string entries;
    for (const char id : ids) {
        if (!entries.empty())
            entries += ",";
        entries +=
            R"({\"questionItemId\":[\"item\",\")" + std::string(1, id) + R"(\"],\"answers\":[\"yes\"]})";
    }
    return itemLine(
        R"({"type":"message","role":"user","content":[{"type":"input_text","text":"<send_user_message_question_reply>[)" +
        entries + R"(]</send_user_message_question_reply>"}]})");
}

std::string userMessage(std::string_view text, std::string_view kind = "plain") {
    return eventLine(R"({"type":"user_message","message":")" + std::string(text) + R"(","kind":")" +
                     std::string(kind) + R"("})");
}

TEST(CodexRecordScanTest, AsyncQuestionLifecycle) {
    const CodexQuestion deploy{.question = "Deploy?"};
    const auto otherReply = codexScan({asyncCall("Z"), replyMessage("XY")});
    EXPECT_EQ(otherReply.delta.codexAsyncQuestion, Async::asked("Z", {deploy}));
    EXPECT_EQ(otherReply.delta.codexAsyncQuestionEvents,
              (std::vector<Async>{Async::asked("Z", {deploy}), Async::replied({"X", "Y"})}));

    const auto merged = codexScan({replyMessage("X"), replyMessage("XY")});
    EXPECT_EQ(merged.delta.codexAsyncQuestion, Async::replied({"X", "Y"}));

    const auto answered = codexScan({asyncCall("Z"), replyMessage("Z"), userMessage("thanks")});
    EXPECT_EQ(answered.delta.codexAsyncQuestion, Async::replied({"Z"}));
    EXPECT_TRUE(answered.delta.codexAsyncAsksCleared);

    EXPECT_EQ(codexScan({asyncCall("Z"), userMessage("never mind")}).delta.codexAsyncQuestion,
              Async::cleared());
    const auto otherKind = codexScan({asyncCall("Z"), userMessage("never mind", "steer")});
    EXPECT_EQ(otherKind.delta.codexAsyncQuestion, Async::asked("Z", {deploy}));
    EXPECT_FALSE(otherKind.delta.codexAsyncAsksCleared);
    const auto injected =
        codexScan({asyncCall("Z"), userMessage("<environment_context>x</environment_context>")});
    EXPECT_EQ(injected.delta.codexAsyncQuestion, Async::asked("Z", {deploy}));
    EXPECT_EQ(codexScan({asyncCall("Z"), taskComplete("t")}).delta.codexAsyncQuestion, Async::cleared());
}

TEST(CodexRecordScanTest, WhetherPermissionAsksReachAPerson) {
    struct Case {
        std::string payload;
        std::optional<bool> reaches;
    };
    const std::vector<Case> cases{
        {R"({"approvals_reviewer":"User ","approval_policy":"ON-REQUEST"})", true},
        {R"({"approvals_reviewer":"user","approval_policy":"untrusted"})", true},
        {R"({"approvals_reviewer":"user","approval_policy":"never"})", false},
        {R"({"approvals_reviewer":"user","approval_policy":"on-failure"})", std::nullopt},
        {R"({"approvals_reviewer":"auto_review","approval_policy":"on-request"})", false},
        {R"({"approvals_reviewer":"guardian_subagent"})", false},
        {R"({"approvals_reviewer":"robot","approval_policy":"on-request"})", std::nullopt},
        {R"({"approval_policy":"on-request"})", std::nullopt},
        {R"({"approvals_reviewer":"user","approval_policy":{"granular":{"request_permissions":false}}})",
         false},
        {R"({"approvals_reviewer":"user","approval_policy":{"granular":{"request_permissions":true}}})",
         true},
        {R"({"approvals_reviewer":"user","approval_policy":{"granular":{}}})", std::nullopt},
        {R"({"approvals_reviewer":"user","approval_policy":3})", std::nullopt},
    };
    for (const Case& c : cases) {
        const JSONValue payload = *parseJSON(c.payload);
        EXPECT_EQ(JSONLTailer::codexPermissionAskReachesPerson(&payload), c.reaches) << c.payload;
        const auto scan =
            codexScan({R"({"type":"turn_context","payload":)" + c.payload + "}",
                       callLine("request_permissions", "p1", R"({"permissions":{"network":{}}})")});
        EXPECT_EQ(scan.delta.codexPermissionAsk.has_value(), c.reaches == true) << c.payload;
        EXPECT_EQ(scan.finalPermissionCarry.reachesPerson, c.reaches) << c.payload;
    }
    EXPECT_EQ(JSONLTailer::codexPermissionAskReachesPerson(nullptr), std::nullopt);
}

TEST(CodexRecordScanTest, PermissionKindsFromArguments) {
    using K = CodexPermissionKind;
    const std::vector<std::pair<std::string, std::vector<K>>> cases{
        {R"("{\"permissions\":{\"network\":true,\"file_system\":null}}")", {K::network}},
        {R"({"permissions":{"file_system":{},"network":false}})", {K::network, K::fileSystem}},
        {R"({"permissions":[]})", {}},
        {R"("not json")", {}},
    };
    for (const auto& [arguments, kinds] : cases) {
        const JSONValue value = *parseJSON(arguments);
        EXPECT_EQ(JSONLTailer::codexPermissionKinds(&value), kinds) << arguments;
    }
}

TEST(CodexRecordScanTest, PermissionSignals) {
    using Signal = CodexPermissionAskSignal;
    const std::string ask = callLine("request_permissions", "p1", R"({"permissions":{"network":{}}})");
    const std::string again = callLine("request_permissions", "p1", R"({"permissions":{"file_system":{}}})");

    const auto asked = codexScan({turnContext("t"), ask, again});
    EXPECT_EQ(asked.delta.codexPermissionAsk, Signal::asked("p1", {CodexPermissionKind::network}));
    EXPECT_EQ(
        asked.delta.codexPermissionAskState,
        (CodexPermissionAskState{.standing = {{"p1", {CodexPermissionKind::network}}}, .answered = {}}));
    EXPECT_EQ(asked.finalPermissionCarry.standing.size(), 1U);

    const auto answered =
        codexScan({turnContext("t"), ask, outputLine("p1", R"("ok")"), outputLine("zz", R"("ok")")});
    EXPECT_EQ(answered.delta.codexPermissionAsk, Signal::answered({"p1"}));
    EXPECT_EQ(codexScan({turnContext("t"), ask, taskComplete("t")}).delta.codexPermissionAsk,
              Signal::cleared());
    EXPECT_EQ(codexScan({turnContext("t"), ask, userMessage("stop")}).delta.codexPermissionAsk,
              Signal::cleared());

    const CodexPermissionAskCarry standing{.reachesPerson = true, .standing = {{"p1", {}}}};
    const auto quiet = codexScan({eventLine(R"({"type":"token_count"})")}, "t", standing);
    EXPECT_EQ(quiet.delta.codexPermissionAsk, std::nullopt);
    EXPECT_EQ(quiet.delta.codexPermissionAskState, std::nullopt);
    EXPECT_EQ(quiet.finalPermissionCarry, standing);

    // Lines the prefilter passes over are still searched for the quoted call ids of standing asks.
    const auto byteOutput = codexScan({outputLine("p1", R"("unsupported call")")}, "t", standing);
    EXPECT_EQ(byteOutput.delta.codexPermissionAsk, Signal::answered({"p1"}));
    const auto mention =
        codexScan({itemLine(R"({"type":"message","role":"assistant","text":"\"p1\""})")}, "t", standing);
    EXPECT_EQ(mention.delta.codexPermissionAsk, std::nullopt);
    EXPECT_EQ(mention.finalPermissionCarry, standing);

    const auto exec = codexScan(
        {turnContext("t"),
         itemLine(
             R"j({"type":"custom_tool_call","name":"exec","call_id":"e1","input":"await tools.request_permissions({permissions})"})j"),
         itemLine(R"({"type":"custom_tool_call_output","call_id":"e9","output":"x"})")});
    EXPECT_EQ(exec.delta.codexPermissionAsk, Signal::asked("e1", {}));
}

TEST(CodexRecordScanTest, CodeModeScriptsNameTheirRights) {
    using K = CodexPermissionKind;
    const std::vector<std::pair<std::string, std::optional<std::vector<K>>>> cases{
        {"tools.request_permissions /* why */ ({ permissions: { file_system: { write: ['/tmp'] }, network: "
         "undefined } })",
         std::vector<K>{K::fileSystem}},
        {"tools.request_permissions({ 'permissions': { \"network\": null, file_system: nullish } })",
         std::vector<K>{K::fileSystem}},
        {"tools.request_permissions({ reason: 'a, b}', permissions: { network: f(1, {x: 2}), }, permissions: "
         "{ "
         "file_system: 1 } })",
         std::vector<K>{K::network}},
        {"tools.request_permissions({ permissions })", std::vector<K>{}},
        {"tools.request_permissions(options)", std::vector<K>{}},
        {"tools.request_permissions({ permissions: { network: 1 ", std::vector<K>{}},
        {"a(); tools.request_permissions({permissions:{network:1}}); "
         "tools.request_permissions({permissions:{file_system:1}})",
         std::vector<K>{K::network, K::fileSystem}},
        {"const s = \"tools.request_permissions({permissions:{network:1}})\"", std::nullopt},
        {"// tools.request_permissions({permissions:{network:1}})", std::nullopt},
        {"/* tools.request_permissions( */ x", std::nullopt},
        {"`${tools.request_permissions({permissions:{network:1}})}`", std::nullopt},
        {"const f = tools.request_permissions; f({permissions:{network:1}})", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [source, kinds] : cases)
        EXPECT_EQ(JSONLTailer::codexPermissionKindsFromCodeModeSource(source), kinds) << source;

    const CodeModeScript cut("{ a: 1 // no end");
    EXPECT_EQ(cut.objectEntries(0), std::nullopt);
    const CodeModeScript unclosed("'abc");
    EXPECT_EQ(unclosed.skipLiteralOrComment(0), 4U);
    EXPECT_EQ(unclosed.skipLiteralOrComment(9), std::nullopt);
    EXPECT_EQ(CodeModeScript("x/").skipLiteralOrComment(1), std::nullopt);
    EXPECT_TRUE(CodeModeScript("undefined").isAbsentValue(0));
    EXPECT_FALSE(CodeModeScript("null\xC3\xA9").isAbsentValue(0));
    EXPECT_FALSE(CodeModeScript("null").isAbsentValue(std::nullopt));
    EXPECT_FALSE(CodeModeScript("null").isAbsentValue(9));
    EXPECT_EQ(CodeModeScript("{a:1}").objectEntries(9), std::nullopt);
    EXPECT_EQ(CodeModeScript("x").nextCode("x", 9), std::nullopt);
}

TEST(CodexRecordScanTest, RolloutOriginFromItsFirstLine) {
    const auto answerFor = [](const std::string& contents) {
        const auto path = testing::testHome() / "rollout.jsonl";
        testing::writeFile(path, contents);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        const auto answer = JSONLTailer::codexRolloutDesktopAnswer(fd);
        ::close(fd);
        return answer;
    };
    EXPECT_EQ(answerFor(R"({"type":"session_meta","payload":{"originator":"Codex Desktop"}})"
                        "\n{}\n"),
              true);
    EXPECT_EQ(answerFor(R"({"type":"session_meta","payload":{"originator":"codex_exec"}})"
                        "\n"),
              false);
    EXPECT_EQ(answerFor(R"({"type":"session_meta","payload":{}})"
                        "\n"),
              false);
    EXPECT_EQ(answerFor(R"({"type":"session_meta","payload":{"originator":"Codex Desktop"}})"), std::nullopt);
    EXPECT_EQ(answerFor(R"({"type":"event_msg","payload":{}})"
                        "\n"),
              std::nullopt);
    EXPECT_EQ(answerFor(R"({"type":"session_meta","payload":{"originator":"codex_work_desktop","pad":")" +
                        std::string(1'999'900, 'x') + "\"}}\n"),
              true);
    EXPECT_EQ(answerFor(R"({"type":"session_meta","payload":{"originator":"Codex Desktop","pad":")" +
                        std::string(3'000'000, 'x') + "\"}}\n"),
              std::nullopt);
    EXPECT_EQ(JSONLTailer::codexRolloutDesktopAnswer(-1), std::nullopt);
    EXPECT_FALSE(JSONLTailer::isCodexAppOriginator("codex desktop"));
    EXPECT_FALSE(JSONLTailer::isCodexAppOriginator(std::nullopt));
}

} // namespace
} // namespace vidav
