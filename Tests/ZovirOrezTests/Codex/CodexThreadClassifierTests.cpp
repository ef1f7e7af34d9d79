#include "ZovirOrez/Codex/CodexThreadClassifier.h"

#include <gtest/gtest.h>

#include <string>

namespace vidav {
namespace {

using Kind = CodexThreadKind;

Kind internalKind(std::string reason) {
    return Kind::internalBecause(std::move(reason));
}
Kind unrecognisedKind(std::string source) {
    return Kind::unrecognisedSource(std::move(source));
}
Kind helperKind(std::string parent, std::optional<std::string> type, std::optional<std::string> nickname) {
    return Kind::helperOf({std::move(parent), std::move(type), std::move(nickname)});
}

TEST(CodexThreadClassifierTest, SessionSourcesAndThreadSources) {
    const struct {
        const char* source; // JSON text; empty for absent
        const char* threadSource;
        Kind kind;
    } cases[] = {
        {"", "", {}},
        {"null", "", {}},
        {R"("CLI")", "", {}},
        {R"(" exec ")", "", {}},
        {R"("app_server")", "", {}},
        {R"("App-Server")", "", {}},
        {R"("")", "", {}},
        {R"("Sub_Agent")", "", internalKind("Sub_Agent")},
        {R"("internal-review")", "", internalKind("internal-review")},
        {R"("desktop")", "", unrecognisedKind("desktop")},
        {R"({"subagent":{"thread_spawn":{"parent_thread_id":"p1","agent_role":"explorer","agent_nickname":"Ada"}}})",
         "", helperKind("p1", "explorer", "Ada")},
        {R"({"subagent":{"thread_spawn":{"parent_thread_id":"p1"}}})", "",
         helperKind("p1", "thread_spawn", std::nullopt)},
        {R"({"subagent":{"thread_spawn":{"origin":{"parent_thread_id":"p2"}}}})", "",
         helperKind("p2", "thread_spawn", std::nullopt)},
        {R"({"subagent":"review"})", "", internalKind("subagent:review")},
        {R"({"subagent":{"thread_spawn":{"depth":1},"extra":2}})", "",
         internalKind("subagent:extra,thread_spawn")},
        {R"({"internal":{"kind":"compact"}})", "", internalKind("internal:kind")},
        {R"({"b":1,"a":2})", "", unrecognisedKind("a,b")},
        {R"({})", "", unrecognisedKind("")},
        {"42", "", unrecognisedKind("number")},
        {R"("cli")", R"("agent_created_thread")", {}},
        {R"("cli")", R"("User")", {}},
        {R"("cli")", R"("cli")", unrecognisedKind("thread_source:cli")},
        {R"("cli")", R"("  ")", {}},
        {R"("cli")", R"("Hidden_Thread")", internalKind("thread_source:Hidden_Thread")},
        {R"({"subagent":{"thread_spawn":{"parent_thread_id":"p1"}}})", R"("internal")",
         internalKind("thread_source:internal")},
        {R"({"subagent":{"thread_spawn":{"parent_thread_id":"p1"}}})", R"("user")",
         helperKind("p1", "thread_spawn", std::nullopt)},
        {R"("cli")", "7", {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.source) + " / " + each.threadSource);
        const auto source = *each.source ? std::optional<JSONValue>(*parseJSON(each.source)) : std::nullopt;
        const auto thread =
            *each.threadSource ? std::optional<JSONValue>(*parseJSON(each.threadSource)) : std::nullopt;
        EXPECT_EQ(CodexThreadClassifier::classify(source ? &*source : nullptr, thread ? &*thread : nullptr),
                  each.kind);
    }
}

TEST(CodexThreadClassifierTest, CatalogueColumns) {
    using CodexThreadClassifier::classify;
    EXPECT_EQ(classify(std::optional<std::string>("  \n"), std::nullopt), Kind{});
    EXPECT_EQ(classify(std::optional<std::string>(" exec "), std::optional<std::string>("user")), Kind{});
    EXPECT_EQ(
        classify(std::optional<std::string>(R"({"subagent":{"thread_spawn":{"parent_thread_id":"p1"}}})"),
                 std::nullopt),
        helperKind("p1", "thread_spawn", std::nullopt));
    EXPECT_EQ(classify(std::optional<std::string>("{not json"), std::nullopt), unrecognisedKind("{not json"));
    EXPECT_EQ(classify(std::nullopt, std::optional<std::string>("hidden")),
              internalKind("thread_source:hidden"));
}

TEST(CodexThreadClassifierTest, CombineOrder) {
    using CodexThreadClassifier::combine;
    const Kind helper = helperKind("p1", "explorer", std::nullopt);
    EXPECT_EQ(combine(Kind{}, helper), helper);
    EXPECT_EQ(combine(unrecognisedKind("desktop"), internalKind("x")), internalKind("x"));
    EXPECT_EQ(combine(helper, std::nullopt), helper);
    EXPECT_EQ(combine(std::nullopt, std::nullopt), Kind{});
    EXPECT_EQ(combine(internalKind("first"), internalKind("second")), internalKind("first"));
    EXPECT_EQ(combine(Kind{}, unrecognisedKind("desktop")), unrecognisedKind("desktop"));
}

} // namespace
} // namespace vidav
