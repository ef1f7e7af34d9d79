// The coordinator's check of a thread it may join, and the records it keys questions by.
#include "ZovirOrez/Codex/CodexCLIQuestionCoordinator.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

namespace vidav {
namespace {

using Coordinator = CodexCLIQuestionCoordinator;
constexpr std::string_view kActiveThread = "0199a213-81c0-7800-8aa1-bbab2a035a53";

AnyCodableLike threadReadResult(std::string_view text) {
    auto parsed = parseJSON(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return AnyCodableLike::from(*parsed);
}

/// A "thread/read" result whose thread has `id`, `cwd` and `status` (JSON texts; an empty one is left out).
std::string threadReadText(const std::string& id, const std::string& cwd, const std::string& status) {
    std::string thread = "\"id\":\"" + id + "\"";
    if (!cwd.empty())
        thread += ",\"cwd\":" + cwd;
    if (!status.empty())
        thread += ",\"status\":" + status;
    return "{\"thread\":{" + thread + "}}";
}

TEST(CodexCLIQuestionCoordinatorTest, ValidActiveAsOneTable) {
    const std::string lower(kActiveThread);
    const std::string upper = "0199A213-81C0-7800-8AA1-BBAB2A035A53";
    const std::string active = R"({"type":"active","activeFlags":[]})";
    struct Case {
        const char* name;
        std::optional<std::string> result; // absent: the read failed
        std::string_view thread;
        bool valid;
    };
    const Case cases[] = {
        {"active in an absolute folder", threadReadText(lower, "\"/w\"", active), kActiveThread, true},
        {"an upper-case result id", threadReadText(upper, "\"/w\"", active), kActiveThread, true},
        {"an upper-case argument", threadReadText(lower, "\"/w\"", active), upper, false},
        {"another thread", threadReadText("0199a213-81c0-7800-8aa1-bbab2a035a54", "\"/w\"", active),
         kActiveThread, false},
        {"an id that is no UUID", threadReadText("thread-1", "\"/w\"", active), "thread-1", false},
        {"a relative folder", threadReadText(lower, "\"w\"", active), kActiveThread, false},
        {"an empty folder", threadReadText(lower, "\"\"", active), kActiveThread, false},
        {"no folder", threadReadText(lower, "", active), kActiveThread, false},
        {"idle", threadReadText(lower, "\"/w\"", R"({"type":"idle"})"), kActiveThread, false},
        {"not loaded", threadReadText(lower, "\"/w\"", R"({"type":"notLoaded"})"), kActiveThread, false},
        {"a bare string active", threadReadText(lower, "\"/w\"", "\"active\""), kActiveThread, false},
        {"an empty thread", R"({"thread":{}})", kActiveThread, false},
        {"an empty result", R"({})", kActiveThread, false},
        {"no result", std::nullopt, kActiveThread, false},
    };
    for (const auto& [name, text, thread, valid] : cases) {
        const std::optional<AnyCodableLike> result =
            text ? std::optional(threadReadResult(*text)) : std::nullopt;
        EXPECT_EQ(Coordinator::validActive(result ? &*result : nullptr, thread), valid) << name;
    }
}

TEST(CodexCLIQuestionCoordinatorTest, RecordsDifferingInOneFieldAreDifferentKeys) {
    std::unordered_set<Coordinator::Fact> facts{
        {"t", "u", "item-1"}, {"t", "u", "item-2"}, {"t", "u", "item-1"}};
    EXPECT_EQ(facts.size(), 2u);
    EXPECT_NE((Coordinator::Fact{"t", "u", "item-1"}), (Coordinator::Fact{"t", "u", "item-2"}));
    // The id's case counts: the integer 1 and the string "1" are two requests.
    std::unordered_set<Coordinator::Resolution> resolved{{"t", CodexRequestID::integer(1)},
                                                         {"t", CodexRequestID::string("1")},
                                                         {"t", CodexRequestID::integer(1)}};
    EXPECT_EQ(resolved.size(), 2u);
}

} // namespace
} // namespace vidav
