#include "ZovirOrez/Status/CursorSessionFolding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

const std::string kParent = "0f8a3c2e-1b2d-4e5f-8a9b-0c1d2e3f4a5B";

TEST(CursorSessionFoldingTest, ParentConversationFollowsTheLastTranscriptsFolder) {
    struct Case {
        std::string path;
        std::optional<std::string> parent;
    };
    const std::vector<Case> cases{
        {"/h/.cursor/projects/p/agent-transcripts/" + kParent + "/child.jsonl", kParent},
        {"  /h/agent-transcripts/" + kParent + "  ", kParent},
        {"/h/agent-transcripts/" + kParent + "/agent-transcripts/not-a-uuid/c.jsonl", std::nullopt},
        {"/h/agent-transcripts/x/agent-transcripts/" + kParent + "/c.jsonl", kParent},
        {"/h/agent-transcripts", std::nullopt},
        {"/h/agent-transcripts/0f8a3c2e1b2d4e5f8a9b0c1d2e3f4a5b/c.jsonl", std::nullopt},
        {"/h/agent-transcripts/0f8a3c2e-1b2d-4e5f-8a9b-0c1d2e3f4a5g/c.jsonl", std::nullopt},
        {"/h/agent-transcripts/0f8a3c2e-1b2d-4e5f-8a9b-0c1d2e3f4a5b0/c.jsonl", std::nullopt},
        {"/h/projects/" + kParent + "/c.jsonl", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CursorSessionFolding::parentConversationId(c.path), c.parent) << c.path;
}

TEST(CursorSessionFoldingTest, FoldTargetIsAnotherConversation) {
    const std::string path = "/h/agent-transcripts/" + kParent + "/c.jsonl";
    EXPECT_EQ(CursorSessionFolding::foldTarget("child", path), kParent);
    EXPECT_EQ(CursorSessionFolding::foldTarget(" " + kParent + "\n", path), std::nullopt) << "itself";
    EXPECT_EQ(CursorSessionFolding::foldTarget(" \n", path), std::nullopt);
    EXPECT_EQ(CursorSessionFolding::foldTarget("child", std::nullopt), std::nullopt);
    EXPECT_EQ(CursorSessionFolding::foldTarget("child", "/h/c.jsonl"), std::nullopt);
}

} // namespace
} // namespace vidav
