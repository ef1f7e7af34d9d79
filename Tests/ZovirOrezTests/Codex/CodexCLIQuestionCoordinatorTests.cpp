// The coordinator's check of a thread it may join, and the records it keys questions by.
#include "ZovirOrez/Codex/CodexCLIQuestionCoordinator.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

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

TEST(CodexCLIQuestionCoordinatorTest, ValidActiveAsOneTable) {
    struct Case {
        const char* name;
        const char* result; // nullptr: the read failed
        std::string_view thread;
        bool valid;
    };
    const Case cases[] = {
        {"active in an absolute folder",
         R"({"thread":{"id":"0199a213-81c0-7800-8aa1-bbab2a035a53","cwd":"/w","status":{"type":"active","activeFlags":[]}}})",
         kActiveThread, true},
        {"an upper-case result id",
         R"({"thread":{"id":"0199A213-81C0-7800-8AA1-BBAB2A035A53","cwd":"/w","status":{"type":"active"}}})",
         kActiveThread, true},
        {"an upper-case argument",
         R"({"thread":{"id":"0199a213-81c0-7800-8aa1-bbab2a035a53","cwd":"/w","status":{"type":"active"}}})",
         "0199A213-81C0-7800-8AA1-BBAB2A035A53", false},
        {"another thread",
         R"({"thread":{"id":"0199a213-81c0-7800-8aa1-bbab2a035a54","cwd":"/w","status":{"type":"active"}}})",
         kActiveThread, false},
        {"an id that is no UUID", R"({"thread":{"id":"thread-1","cwd":"/w","status":{"type":"active"}}})",
         "thread-1", false},
        {"a relative folder",
         R"({"thread":{"id":"0199a213-81c0-7800-8aa1-bbab2a035a53","cwd":"w","status":{"type":"active"}}})",
         kActiveThread, false},
        {"an empty folder",
         R"({"thread":{"id":"0199a213-81c0-7800-8aa1-bbab2a035a53","cwd":"","status":{"type":"active"}}})",
         kActiveThread, false},
        {"no folder",
         R"({"thread":{"id":"0199a213-81c0-7800-8aa1-bbab2a035a53","status":{"type":"active"}}})",
         kActiveThread, false},
        {"idle",
         R"({"thread":{"id":"0199a213-81c0-7800-8aa1-bbab2a035a53","cwd":"/w","status":{"type":"idle"}}})",
         kActiveThread, false},
        {"not loaded",
         R"({"thread":{"id":"0199a213-81c0-7800-8aa1-bbab2a035a53","cwd":"/w","status":{"type":"notLoaded"}}})",
         kActiveThread, false},
        {"a bare string active",
         R"({"thread":{"id":"0199a213-81c0-7800-8aa1-bbab2a035a53","cwd":"/w","status":"active"}})",
         kActiveThread, false},
        {"an empty thread", R"({"thread":{}})", kActiveThread, false},
        {"an empty result", R"({})", kActiveThread, false},
        {"no result", nullptr, kActiveThread, false},
    };
    for (const auto& [name, text, thread, valid] : cases) {
        const std::optional<AnyCodableLike> result =
            text != nullptr ? std::optional(threadReadResult(text)) : std::nullopt;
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
