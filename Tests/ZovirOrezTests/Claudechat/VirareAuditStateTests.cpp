// The state a Virare audit log's tail tells, from small tails and from real files, and the one cleaning of
// the chat app's labels, with ICU's real break iterator.
#include "ZovirOrez/Claudechat/VirareAuditState.h"

#include "TestSupport.h"
#include "ZovirOrez/Claudechat/VirareCardChips.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

namespace vidav {
namespace {

using AuditActivity = VirareAuditActivity;
using AuditState = VirareAuditDerivedState;

AuditState auditState(AuditActivity activity, std::optional<std::string> model = std::nullopt,
                      bool sawRateLimit = false, std::optional<std::string> header = std::nullopt) {
    return {std::move(activity), std::move(model), sawRateLimit, std::move(header)};
}

const std::string initRecord = R"({"type":"system","subtype":"init","model":"claude-opus-4"})";
const std::string cleanEndRecord =
    R"({"type":"result","subtype":"success","stop_reason":"end_turn","is_error":false})";
const std::string responseRecord = R"({"type":"system","subtype":"permission_response"})";

std::string askUserQuestionRecord(const std::string& header) {
    return R"({"type":"system","subtype":"permission_request","tool_name":"AskUserQuestion",)"
           R"("tool_input":{"questions":[{"header":")" +
           header + R"(","question":"Which?"}]}})";
}

TEST(VirareAuditStateTests, SmallTailsTellTheirState) {
    const struct {
        const char* name;
        std::string tail;
        std::optional<AuditState> expected;
    } cases[] = {
        {"empty", "", std::nullopt},
        {"blank lines only", "\n\n\r\n\n", std::nullopt},
        {"init with a model", initRecord + "\n", auditState(AuditActivity::working(), "claude-opus-4")},
        {"CR LF endings", initRecord + "\r\n" + cleanEndRecord + "\r\n",
         auditState(AuditActivity::idle(false), "claude-opus-4")},
        {"clean end", initRecord + "\n" + cleanEndRecord,
         auditState(AuditActivity::idle(false), "claude-opus-4")},
        {"another stop reason",
         initRecord + "\n" +
             R"({"type":"result","subtype":"success","stop_reason":"max_tokens","is_error":false})",
         auditState(AuditActivity::idle(true), "claude-opus-4")},
        {"another result subtype", R"({"type":"result","subtype":"error_during_execution"})",
         auditState(AuditActivity::idle(true))},
        {"is_error true", R"({"type":"result","is_error":true})", auditState(AuditActivity::idle(true))},
        {"is_error 1", R"({"type":"result","is_error":1})", auditState(AuditActivity::idle(true))},
        {"is_error 1.0", R"({"type":"result","is_error":1.0})", auditState(AuditActivity::idle(true))},
        {"is_error 0 and a string",
         R"({"type":"result","is_error":0})"
         "\n"
         R"({"type":"result","is_error":"yes"})",
         auditState(AuditActivity::idle(false))},
        {"a result with none of its keys", R"({"type":"result"})", auditState(AuditActivity::idle(false))},
        {"non-string stop reason and subtype", R"({"type":"result","stop_reason":7,"subtype":null})",
         auditState(AuditActivity::idle(false))},
        {"only rate-limit events",
         R"({"type":"rate_limit_event"})"
         "\n"
         R"({"type":"rate_limit_event"})",
         std::nullopt},
        {"a rate-limit event with a state", initRecord + "\n" + R"({"type":"rate_limit_event","x":1})",
         auditState(AuditActivity::working(), "claude-opus-4", true)},
        {"status alone", R"({"type":"system","subtype":"status"})", auditState(AuditActivity::working())},
        {"thinking tokens alone", R"({"type":"system","subtype":"thinking_tokens"})",
         auditState(AuditActivity::working())},
        {"a responseRecord without a request", responseRecord, auditState(AuditActivity::working())},
        {"command lifecycle alone", R"({"type":"command_lifecycle"})", std::nullopt},
        {"a second init without a model keeps the first",
         initRecord + "\n" + cleanEndRecord + "\n" + R"({"type":"system","subtype":"init"})",
         auditState(AuditActivity::working(), "claude-opus-4")},
        {"a model that is no string is no model", R"({"type":"system","subtype":"init","model":4})",
         auditState(AuditActivity::working())},
        {"blank before the colon is not read", R"({"type" :"system","subtype":"init","model":"m"})",
         std::nullopt},
        {"blanks after the colon are", R"({"type":  "system","subtype":"init","model":"m"})",
         auditState(AuditActivity::working(), "m")},
        {"a tab after the colon", "{\"type\":\t\"result\"}", auditState(AuditActivity::idle(false))},
        {"a nested result in another record",
         R"({"type":"assistant","message":{"type":"result","is_error":true}})", std::nullopt},
        {"a system record without a string subtype", R"({"type":"system","subtype":3})", std::nullopt},
        {"an unknown subtype", R"({"type":"system","subtype":"compact_boundary"})", std::nullopt},
        {"not an object",
         R"(["type":"result"])"
         "\n"
         R"("\"type\":\"result\"")",
         std::nullopt},
        {"a cut line then a whole one",
         R"(e":"result","is_error":true})"
         "\n" +
             initRecord,
         auditState(AuditActivity::working(), "claude-opus-4")},
        {"malformed JSON", R"({"type":"result",)", std::nullopt},
        {"one request for another tool",
         initRecord + "\n" + R"({"type":"system","subtype":"permission_request","tool_name":"Bash"})",
         auditState(AuditActivity::needsYou(PromptKind::permission, "Bash"), "claude-opus-4")},
        {"one request without a tool", R"({"type":"system","subtype":"permission_request"})",
         auditState(AuditActivity::needsYou(PromptKind::permission, std::nullopt))},
        {"one question with its cleaned header",
         initRecord + "\n" + askUserQuestionRecord("  Pick a  plan \\t"),
         auditState(AuditActivity::needsYou(PromptKind::question, "AskUserQuestion"), "claude-opus-4", false,
                    "Pick a plan")},
        {"a question whose questions hold a non-object",
         R"({"type":"system","subtype":"permission_request","tool_name":"AskUserQuestion",)"
         R"("tool_input":{"questions":[{"header":"X"},3]}})",
         auditState(AuditActivity::needsYou(PromptKind::question, "AskUserQuestion"))},
        {"two questions: no header", askUserQuestionRecord("X") + "\n" + askUserQuestionRecord("Y"),
         auditState(AuditActivity::needsYou(PromptKind::question, "AskUserQuestion"))},
        {"two questions, one answered: the latest's header",
         askUserQuestionRecord("X") + "\n" + askUserQuestionRecord("Y") + "\n" + responseRecord,
         auditState(AuditActivity::needsYou(PromptKind::question, "AskUserQuestion"), std::nullopt, false,
                    "Y")},
        {"a question answered", initRecord + "\n" + askUserQuestionRecord("X") + "\n" + responseRecord,
         auditState(AuditActivity::working(), "claude-opus-4")},
        {"a result clears a pending request", askUserQuestionRecord("X") + "\n" + cleanEndRecord,
         auditState(AuditActivity::idle(false))},
        {"an init clears a pending request", askUserQuestionRecord("X") + "\n" + initRecord,
         auditState(AuditActivity::working(), "claude-opus-4")},
    };
    for (const auto& example : cases)
        EXPECT_EQ(VirareAuditState::derive(std::string_view(example.tail)), example.expected) << example.name;
}

TEST(VirareAuditStateTests, ThePreFilterLooksAtBytesOnly) {
    const struct {
        std::string_view line;
        bool passes;
    } cases[] = {
        {"", false},
        {R"("type":)", false},
        {R"({"type":"result"})", true},
        {R"({"a":{"type":"rate_limit_event"}})", true},
        {R"({"type":"assistant"})", false},
        {R"({"type":"systemic"})", false},
        {R"({"type":"resul)", false},
        {R"({"type":"user","x":"\"type\": \"command_lifecycle\""})", false},
        {R"({"type":"user","x":{"type":   "command_lifecycle"}})", true},
        {R"({"type" : "result"})", false},
    };
    for (const auto& example : cases)
        EXPECT_EQ(VirareAuditState::carriesAllowedType(example.line), example.passes) << example.line;
}

TEST(VirareAuditStateTests, LabelsAreCleanedByCharacters) {
    const std::string forty(40, 'a');
    std::string fortyFlags;
    for (int flag = 0; flag < 40; ++flag)
        fortyFlags += "\U0001F1EB\U0001F1F7"; // one regional-indicator pair, one character
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    } cases[] = {
        {"empty", "", std::nullopt},
        {"blanks", " \t\u00A0\u3000 ", std::nullopt},
        {"format characters only", "\u200B\u200D\u202E", std::nullopt},
        {"trimmed and joined", "  Plan   the\u2003trip  ", "Plan the trip"},
        {"a line break is removed", "two\nwords", "twowords"},
        {"two no-break spaces are one space", "two\u00A0\u00A0words", "two words"},
        {"joiners removed from an emoji sequence", "\U0001F469\u200D\U0001F4BB", "\U0001F469\U0001F4BB"},
        {"40 characters kept", forty, forty},
        {"41 cut to 40 and an ellipsis", forty + "b", forty + "…"},
        {"40 flags kept", fortyFlags, fortyFlags},
        {"41 flags cut after 40", fortyFlags + "\U0001F1E9\U0001F1EA", fortyFlags + "…"},
        {"a combining mark stays with its letter", forty.substr(1) + "e\u0301x",
         forty.substr(1) + "e\u0301…"},
        {"a bad byte becomes a replacement character",
         "a\xFF"
         "b",
         "a\uFFFDb"},
    };
    for (const auto& example : cases)
        EXPECT_EQ(VirareAuditState::sanitizedQuestionHeader(example.text), example.expected) << example.name;
}

TEST(VirareAuditStateTests, NoDirectionControlEverSurvives) {
    const std::vector<std::string> controls = {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E",
                                               "\u2066", "\u2067", "\u2068", "\u2069"};
    const std::vector<std::string> pieces = {"a",      "Z",      " ",      "\u00A0",
                                             "\n",     "é",      "\u05D0", "\U0001F600",
                                             "\u200D", "\u0301", "-",      "\U0001F1EB\U0001F1F7"};
    std::mt19937 random(20261229);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int length = std::uniform_int_distribution<int>(0, 70)(random);
        for (int index = 0; index < length; ++index) {
            const bool control = std::uniform_int_distribution<int>(0, 3)(random) == 0;
            const auto& from = control ? controls : pieces;
            text += from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
        }
        const auto cleaned = VirareAuditState::sanitizedQuestionHeader(text);
        if (!cleaned)
            continue;
        for (const std::string& control : controls)
            ASSERT_EQ(cleaned->find(control), std::string::npos) << text;
        EXPECT_NE(cleaned->front(), ' ') << text;
        EXPECT_NE(cleaned->back(), ' ') << text;
        EXPECT_EQ(cleaned->find("  "), std::string::npos) << text;
    }
}

/// A log of exactly `size` bytes: an init naming "left-out" at its start, `line` starting at byte `lineAt`,
/// and `last` as its final line; blank lines between.
std::string auditLogOfSize(std::size_t size, std::size_t lineAt, const std::string& line,
                           const std::string& last) {
    std::string contents = R"({"type":"system","subtype":"init","model":"left-out"})";
    contents += std::string(lineAt - 1 - contents.size(), ' ') + "\n" + line + "\n";
    contents += std::string(size - contents.size() - last.size() - 2, ' ') + "\n" + last + "\n";
    return contents;
}

TEST(VirareAuditStateTests, RealFilesAreReadFromTheirTail) {
    testing::TemporaryDirectory folder;
    const auto log = folder.path() / "audit.jsonl";
    const std::size_t size = 3u << 20;
    const std::size_t windowStart = size - VirareAuditState::tailWindowBytes;
    ASSERT_EQ(windowStart, 2097152u);
    const std::string status = R"({"type":"system","subtype":"status"})";
    const std::string rateLimit = R"({"type":"rate_limit_event"})";
    const std::string interrupted = R"({"type":"result","is_error":true})";

    const struct {
        const char* name;
        std::size_t lineAt;
        std::string line;
        std::optional<AuditState> inWindow;
    } cases[] = {
        {"a record at the window's first byte is read", windowStart, rateLimit,
         auditState(AuditActivity::working(), std::nullopt, true)},
        {"a record cut by one byte is not", windowStart - 1, rateLimit, auditState(AuditActivity::working())},
        {"nor one cut further in", windowStart - 12, interrupted, auditState(AuditActivity::working())},
    };
    for (const auto& example : cases) {
        const std::string contents = auditLogOfSize(size, example.lineAt, example.line, status);
        ASSERT_EQ(contents.size(), size);
        testing::writeFile(log, contents);
        EXPECT_EQ(VirareAuditState::derive(log.string(), VirareAuditState::tailWindowBytes), example.inWindow)
            << example.name;
    }
    // Read whole, the same file tells the early model and the interrupted end.
    EXPECT_EQ(VirareAuditState::derive(log.string(), size),
              auditState(AuditActivity::idle(true), "left-out"));

    testing::writeFile(log, initRecord + "\n" + cleanEndRecord + "\n");
    EXPECT_EQ(VirareAuditState::derive(log.string(), VirareAuditState::tailWindowBytes),
              auditState(AuditActivity::idle(false), "claude-opus-4"));

    testing::writeFile(folder.path() / "empty.jsonl", "");
    const auto fifo = folder.path() / "fifo.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& unreadable :
         {folder.path() / "empty.jsonl", fifo, folder.path(), folder.path() / "missing"})
        EXPECT_EQ(VirareAuditState::derive(unreadable.string(), VirareAuditState::tailWindowBytes),
                  std::nullopt)
            << unreadable;
}

TEST(VirareAuditStateTests, TheCardFollowsThePanelsChipsOnlyWhenItSaysSo) {
    EXPECT_FALSE(VirareCardChips::shows(true, false, true));
    EXPECT_TRUE(VirareCardChips::shows(false, false, true));
    EXPECT_TRUE(VirareCardChips::shows(true, true, false));
}

} // namespace
} // namespace vidav
