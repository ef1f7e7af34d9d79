#include "ZovirOrez/Codex/CodexRolloutRows.h"

#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

std::string userEvent(const std::string& text, const std::string& kind = "") {
    return R"({"type":"event_msg","payload":{"type":"user_message","message":")" + text + "\"" +
           (kind.empty() ? "" : R"(,"kind":")" + kind + "\"") + "}}\n";
}
std::string agentEvent(const std::string& text) {
    return R"({"type":"event_msg","payload":{"type":"agent_message","message":")" + text + "\"}}\n";
}
std::string assistantItem(const std::string& elements) {
    return R"({"type":"response_item","payload":{"type":"message","role":"assistant","content":[)" +
           elements + "]}}\n";
}
std::string userItem(const std::string& elements, const std::string& kinds = "") {
    return R"({"type":"response_item","payload":{"type":"message","role":"user","content":[)" + elements +
           "]" +
           (kinds.empty()
                ? ""
                : R"(,"internal_chat_message_metadata_passthrough":{"content_item_kinds":[)" + kinds + "]}") +
           "}}\n";
}
std::string inputText(const std::string& text) {
    return R"({"type":"input_text","text":")" + text + "\"}";
}
std::string modelRecord(const std::string& type, const std::string& model) {
    return R"({"type":")" + type + R"(","payload":{"model":")" + model + "\"}}\n";
}

std::vector<std::string> codexRowTexts(const TranscriptRows& read) {
    std::vector<std::string> texts;
    for (const ChatMessage& row : read.rows)
        texts.push_back((row.isUser ? "u:" : "a:") + row.text);
    return texts;
}

TEST(CodexRolloutRowsTest, EachLineCodexStatesTwiceCountsOnce) {
    const std::string injected = "<environment_context>\\n  <cwd>/w</cwd>\\n</environment_context>";
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> rows;
    } cases[] = {
        {"event user lines beat response items",
         userItem(inputText("one")) + userEvent("one") + userItem(inputText("two")) + userEvent("two") +
             userItem(inputText("three")),
         {"u:one", "u:two"}},
        {"response items alone give the user lines",
         userItem(inputText("one")) + userItem(inputText("two")),
         {"u:one", "u:two"}},
        {"a kind other than plain is not the user's",
         userEvent("plain", "plain") + userEvent("none") + userEvent("other", "review"),
         {"u:plain", "u:none"}},
        {"injected context is not the user's", userEvent(injected) + userEvent("mine"), {"u:mine"}},
        {"an event reply then the same response item",
         agentEvent("hi") + assistantItem(R"({"type":"output_text","text":"hi"})"),
         {"a:hi"}},
        {"a response item then the same event reply",
         assistantItem(R"({"type":"output_text","text":"hi"})") + agentEvent("hi"),
         {"a:hi", "a:hi"}},
        {"the first text of an assistant item decides",
         assistantItem(R"({"type":"reasoning_text","text":"think"},{"type":"output_text","text":"said"})"),
         {}},
        {"item kinds pick the user's element",
         userItem(inputText("context") + "," + inputText("asked"), R"("developer.context","user.text")"),
         {"u:asked"}},
        {"without kinds the first element that is not injected",
         userItem(inputText("context") + "," + inputText("asked")),
         {"u:context"}},
        {"kinds of another length are ignored",
         userItem(inputText("context") + "," + inputText("asked"), R"("developer.context")"),
         {"u:context"}},
        {"a completed UserMessage item",
         R"({"type":"event_msg","payload":{"type":"item_completed","item":{"type":"UserMessage","content":[{"type":"image"},{"type":"text","text":""},{"type":"text","text":"typed"}]}}})"
         "\n",
         {"u:typed"}},
        {"a payload that is no object",
         R"({"type":"event_msg","payload":"user_message"})"
         "\n",
         {}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(codexRowTexts(CodexRolloutRows::parseTailRows(each.text)), each.rows) << each.name;
}

TEST(CodexRolloutRowsTest, ATurnContextModelBeatsTheSessionMeta) {
    // Each window with the model read from it.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        // turn context after
        {modelRecord("session_meta", "s1") + modelRecord("turn_context", "t1"), "t1"},
        // turn context before
        {modelRecord("turn_context", "t1") + modelRecord("session_meta", "s1"), "t1"},
        // the first session meta
        {modelRecord("session_meta", "s1") + modelRecord("session_meta", "s2"), "s1"},
        // the last turn context
        {modelRecord("turn_context", "t1") + modelRecord("turn_context", " t2 "), "t2"},
        // a blank model keeps the one before
        {modelRecord("turn_context", "t1") + modelRecord("turn_context", " "), "t1"},
        // none
        {userEvent("hi"), std::nullopt},
    };
    for (const auto& [text, model] : cases)
        EXPECT_EQ(CodexRolloutRows::parseTailRows(text).model, model) << text;
}

TEST(CodexRolloutRowsTest, FortyTurnsGiveTheLastTenRowsOldestFirst) {
    testing::TemporaryDirectory folder;
    std::string text = modelRecord("session_meta", "gpt-5");
    for (int turn = 1; turn <= 40; ++turn)
        text += userEvent("p" + std::to_string(turn)) + agentEvent("r" + std::to_string(turn));
    testing::writeFile(folder.path() / "rollout.jsonl", text);
    const auto read = CodexRolloutRows::readRecent((folder.path() / "rollout.jsonl").string());
    EXPECT_EQ(codexRowTexts(read), (std::vector<std::string>{"u:p36", "a:r36", "u:p37", "a:r37", "u:p38",
                                                             "a:r38", "u:p39", "a:r39", "u:p40", "a:r40"}));
    EXPECT_EQ(read.model, "gpt-5");
}

TEST(CodexRolloutRowsFixtureTest, RealRolloutsGiveTheirFactsRowsModelAndTurnEnd) {
    const std::filesystem::path fixtures = std::filesystem::path(testing::paths::ownFixtures) / "codex";
    // This Codex writes the prompt as a "UserMessage" item and as a response item, and the reply as a
    // response item only: one row each.
    const std::pair<const char*, const char*> rollouts[] = {
        {"plain.jsonl", "2026-12-17T20:07:02.943Z"},
        {"user-input.jsonl", "2026-12-17T20:07:01.324Z"},
        {"permissions.jsonl", "2026-12-17T20:07:04.495Z"},
        {"exec-permissions.jsonl", "2026-12-17T20:07:03.371Z"}};
    for (const auto& [name, turnEnd] : rollouts) {
        const std::string path = (fixtures / name).string();
        EXPECT_EQ(CodexRolloutReaders::originator(path), "codex_exec") << name;
        EXPECT_EQ(CodexRolloutReaders::meta(path), (CodexRolloutReaders::Meta{"/home/dev/project", {}}))
            << name;
        EXPECT_EQ(CodexRolloutReaders::latestTerminalTurnTimestamp(testing::readFile(path)),
                  parseISO8601(turnEnd))
            << name;
        const auto read = CodexRolloutRows::readRecent(path);
        EXPECT_EQ(codexRowTexts(read), (std::vector<std::string>{"u:say hello", "a:Done: the command ran."}))
            << name;
        EXPECT_EQ(read.model, "gpt-5-mock") << name;
    }
}

} // namespace
} // namespace vidav
