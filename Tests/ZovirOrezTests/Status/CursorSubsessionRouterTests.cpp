#include "ZovirOrez/Status/CursorSubsessionRouter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

const std::string kRouterParent = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
const std::string kRouterChildPath =
    "/h/.cursor/projects/p/agent-transcripts/" + kRouterParent + "/child.jsonl";

TEST(CursorSubsessionRouterTest, DecidesByTheTranscriptsFolderAndTheExactMode) {
    const JSONValue child{
        {"_source", "cursor-agent"}, {"session_id", " child "}, {"transcript_path", kRouterChildPath}};
    EXPECT_EQ(CursorSubsessionRouter::decide(child, "merge"),
              CursorSubsessionRouteDecision::merge(kRouterParent, "child"));
    EXPECT_EQ(CursorSubsessionRouter::decide(child, "hide"), CursorSubsessionRouteDecision::hide());
    for (const char* mode : {"separate", "", "Merge"})
        EXPECT_EQ(CursorSubsessionRouter::decide(child, mode), CursorSubsessionRouteDecision::leave())
            << mode;

    struct Case {
        const char* name;
        JSONValue raw;
        bool merges;
    };
    for (const Case& row : std::vector<Case>{
             {"another agent",
              {{"_source", "codex"}, {"session_id", "child"}, {"transcript_path", kRouterChildPath}},
              false},
             {"source not text falls back",
              {{"_source", 3},
               {"source", "cursor"},
               {"sessionId", "child"},
               {"transcriptPath", kRouterChildPath}},
              true},
             {"blank session id falls back",
              {{"_source", "cursor"},
               {"session_id", " "},
               {"sessionId", "child"},
               {"transcript_path", kRouterChildPath}},
              true},
             {"no session id", {{"_source", "cursor"}, {"transcript_path", kRouterChildPath}}, false},
             {"its own conversation",
              {{"_source", "cursor"}, {"session_id", kRouterParent}, {"transcript_path", kRouterChildPath}},
              false},
             {"no transcript", {{"_source", "cursor"}, {"session_id", "child"}}, false},
         })
        EXPECT_EQ(CursorSubsessionRouter::decide(row.raw, "merge").merging() != nullptr, row.merges)
            << row.name;
}

TEST(CursorSubsessionRouterTest, TheMergeReaddressesThePayloadAndMarksIt) {
    JSONValue raw{{"hook_event_name", " "}, {"eventName", "beforeSubmitPrompt"},
                  {"session_id", "child"},  {"sessionId", "child"},
                  {"agent_id", "  a7 "},    {"transcript_path", kRouterChildPath}};
    CursorSubsessionRouter::applyMerge(raw, kRouterParent, "child");
    EXPECT_EQ(raw["session_id"], kRouterParent);
    EXPECT_EQ(raw["sessionId"], "child") << "other keys stay";
    EXPECT_EQ(raw["agent_id"], "a7");
    EXPECT_EQ(raw["agent_type"], "cursor-subagent");
    EXPECT_EQ(raw["_cursor_subagent"], true);
    EXPECT_EQ(raw["_cursor_subagent_session_id"], "child");
    EXPECT_EQ(raw["_cursor_subagent_event"], "UserPromptSubmit");

    JSONValue typed{{"agent_type", " Explorer "}, {"session_id", "child"}};
    CursorSubsessionRouter::applyMerge(typed, kRouterParent, "child");
    EXPECT_EQ(typed["agent_type"], " Explorer ") << "kept as given";
    EXPECT_EQ(typed["agent_id"], "child");
    EXPECT_FALSE(typed.contains("_cursor_subagent_event"));
}

} // namespace
} // namespace vidav
