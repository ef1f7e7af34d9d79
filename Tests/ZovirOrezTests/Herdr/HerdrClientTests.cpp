#include "ZovirOrez/Herdr/HerdrClient.h"

#include "ScriptedHerdrServer.h"
#include "ZovirOrez/Support/UUID.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidav {
namespace {

using testing::ScriptedHerdrServer;

JumpFailure unreachable(const std::string& detail) {
    return JumpFailure::multiplexerUnreachable(detail);
}

struct HerdrClientTest : ::testing::Test {
    ScriptedHerdrServer herdr;

    HerdrClient client(double timeout = 0.6) const {
        auto transport = HerdrSocketTransport::make(herdr.path(), timeout);
        return HerdrClient(std::make_shared<HerdrSocketTransport>(*transport));
    }
};

TEST_F(HerdrClientTest, EachRequestIsOneCompactLineWithAnUpperCaseUUIDOnItsOwnConnection) {
    herdr.tabs = JSONValue::parse(R"([{"tab_id":"t1","label":"api","pane_count":1}])");
    ASSERT_TRUE(client().renameTab("t1", "web"));
    ASSERT_EQ(client().tabList(), (std::vector<HerdrTab>{{"t1", "web", 1}}));
    const auto lines = herdr.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(herdr.connections(), 2);
    const JSONValue rename = JSONValue::parse(lines[0]);
    EXPECT_EQ(rename.size(), 3u);
    EXPECT_EQ(rename.at("method"), "tab.rename");
    EXPECT_EQ(rename.at("params"), JSONValue::parse(R"({"tab_id":"t1","label":"web"})"));
    const std::string id = rename.at("id");
    EXPECT_TRUE(isUUIDText(id));
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << id;
    EXPECT_EQ(lines[0], compactJSON(rename)) << "no pretty-printing";
    EXPECT_EQ(JSONValue::parse(lines[1]).at("params"), JSONValue::object());
    EXPECT_NE(JSONValue::parse(lines[1]).at("id"), id);
}

TEST_F(HerdrClientTest, RosterPingsAndThenListsAgentsOnASecondConnection) {
    herdr.agents = JSONValue::parse(R"([
        {"pane_id":"p1","agent_session":{"kind":"id","value":"S1"},"tab_id":"t1","workspace_id":"w1",
         "focused":true,"agent":"claude","cwd":"/src","terminal_title_stripped":"build"},
        {"pane_id":"p2","agent_session":{"kind":"path","value":"/tmp/S2.jsonl"}},
        {"pane_id":"p3","agent":"codex","cwd":"/a","terminal_title_stripped":"one"},
        {"pane_id":"p3","agent":"gemini","cwd":"/b"},
        {"pane_id":"p4","cwd":"/c"},
        {"agent":"nobody"}])");
    const auto roster = client().roster();
    ASSERT_TRUE(roster);
    EXPECT_EQ(herdr.methods(), (std::vector<std::string>{"ping", "agent.list"}));
    EXPECT_EQ(herdr.connections(), 2);
    EXPECT_EQ(roster->server, (HerdrServerInfo{"0.9.0", 17, {{"detached_server_daemon", true}}}));
    ASSERT_EQ(roster->agents.size(), 2u);
    EXPECT_EQ(roster->agents[0], (HerdrAgent{"S1", HerdrAgent::SessionRefKind::id, "p1", "t1", "w1", true,
                                             "claude", "/src", "build"}));
    EXPECT_EQ(roster->agents[1].sessionRefKind, HerdrAgent::SessionRefKind::path);
    // Two occupants of one pane leave nothing to match a card by but the later agent's name.
    EXPECT_EQ(roster->unjoinableOccupants, (std::map<std::string, HerdrUnjoinableOccupant>{
                                               {"p3", {"p3", std::nullopt, std::nullopt, "gemini"}},
                                               {"p4", {"p4", "/c", std::nullopt, std::nullopt}}}));
    EXPECT_EQ(HerdrClient::agent(roster->agents, "S1"), roster->agents[0]);
    EXPECT_EQ(HerdrClient::agent(roster->agents, "/tmp/S2.jsonl"), std::nullopt) << "a path never matches";
    EXPECT_EQ(HerdrClient::agent(roster->agents, ""), std::nullopt);
}

TEST_F(HerdrClientTest, AnOldProtocolStopsTheRosterBeforeTheAgentList) {
    const struct {
        const char* ping;
        std::optional<std::string> failure;
        bool daemon;
    } cases[] = {
        {R"({"type":"pong","protocol":16})", "herdr protocol 16", true},
        {R"({"type":"pong","protocol":"17"})", "herdr protocol 0", true},
        {R"({"type":"pong","protocol":17.9,"capabilities":{"detached_server_daemon":false,"x":"y"}})",
         std::nullopt, false},
        {R"({"type":"pong","protocol":18})", std::nullopt, true},
    };
    for (const auto& c : cases) {
        ScriptedHerdrServer server;
        server.pingResult = JSONValue::parse(c.ping);
        const HerdrClient client(
            std::make_shared<HerdrSocketTransport>(*HerdrSocketTransport::make(server.path(), 0.6)));
        const auto roster = client.roster();
        if (c.failure) {
            EXPECT_EQ(roster.error(), unreachable(*c.failure)) << c.ping;
            EXPECT_EQ(server.methods(), std::vector<std::string>{"ping"}) << c.ping;
        } else {
            ASSERT_TRUE(roster) << c.ping;
            EXPECT_EQ(roster->server.detachedServerDaemon(), c.daemon) << c.ping;
            EXPECT_EQ(server.methods().size(), 2u);
        }
    }
}

TEST_F(HerdrClientTest, RepliesAreReadToTheFirstLineFeedOrTheEndOfTheStream) {
    const std::string tabs = R"({"type":"tab_list","tabs":[{"tab_id":"t1","label":"api"}]})";
    const std::vector<HerdrTab> expected{{"t1", "api", std::nullopt}};
    // Trailing bytes after the line feed, in the same write.
    herdr.cueBytes(R"({"result":)" + tabs + "}\n{\"garbage\"");
    EXPECT_EQ(client().tabList(), expected);
    // No line feed: the object ends where the stream does.
    herdr.cueBytes(R"({"result":)" + tabs + "}");
    EXPECT_EQ(client().tabList(), expected);
    // The reply in two writes.
    herdr.cue({.bytes = [&](const JSONValue& request) { return herdr.answer(request); }, .split = true});
    herdr.tabs = JSONValue::parse(R"([{"tab_id":"t1","label":"api"}])");
    EXPECT_EQ(client().tabList(), expected);
}

TEST_F(HerdrClientTest, ASilentHerdrTimesOutAtTheDeadlineAndNotLater) {
    herdr.cue({.silent = true});
    const auto started = std::chrono::steady_clock::now();
    const auto listed = client(0.6).tabList();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(listed.error(), unreachable("herdr timeout"));
    EXPECT_GE(took, std::chrono::milliseconds(590));
    // Generous for a loaded machine, yet far below a second wait of the same length.
    EXPECT_LT(took, std::chrono::milliseconds(1190));
}

TEST_F(HerdrClientTest, AReplyMayTakeEightMebibytesWithItsLineFeedAndNotOneByteMore) {
    const auto padded = [](std::size_t total) {
        const std::string head = R"({"result":{"type":"tab_list","tabs":[]},"pad":")";
        const std::string tail = "\"}\n";
        return head + std::string(total - head.size() - tail.size(), 'x') + tail;
    };
    herdr.cueBytes(padded(HerdrSocketTransport::maximumReplyBytes));
    EXPECT_EQ(client(30).tabList(), std::vector<HerdrTab>{});
    herdr.cueBytes(padded(HerdrSocketTransport::maximumReplyBytes + 1));
    EXPECT_EQ(client(30).tabList().error(), unreachable("herdr reply too large"));
}

TEST_F(HerdrClientTest, EnvelopeFailuresNameWhatWentWrong) {
    const auto lowerCaseID = [](const JSONValue& request) {
        std::string id = request.value("id", "");
        for (char& c : id)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return R"({"id":")" + id +
               R"(","result":{"type":"tab_list","tabs":[]}})"
               "\n";
    };
    const struct {
        const char* name;
        ScriptedHerdrServer::Cue cue;
        std::expected<std::vector<HerdrTab>, JumpFailure> listed;
    } cases[] = {
        {"id in lower case", {.bytes = lowerCaseID}, std::unexpected(unreachable("herdr reply id"))},
        {"no id",
         {.bytes =
              [](const JSONValue&) {
                  return std::string(R"({"result":{"type":"tab_list"}})"
                                     "\n");
              }},
         std::vector<HerdrTab>{}},
        {"an id that is not text",
         {.bytes =
              [](const JSONValue&) {
                  return std::string(R"({"id":7,"result":{"type":"tab_list"}})"
                                     "\n");
              }},
         std::vector<HerdrTab>{}},
        {"no type",
         {.bytes =
              [](const JSONValue&) {
                  return std::string(R"({"result":{"tabs":[]}})"
                                     "\n");
              }},
         std::unexpected(unreachable("herdr tab.list result type none"))},
        {"another type",
         {.bytes =
              [](const JSONValue&) {
                  return std::string(R"({"result":{"type":"pong"}})"
                                     "\n");
              }},
         std::unexpected(unreachable("herdr tab.list result type pong"))},
        {"no result",
         {.bytes = [](const JSONValue&) { return std::string("{\"error\":\"x\"}\n"); }},
         std::unexpected(unreachable("herdr reply"))},
        {"not an object",
         {.bytes = [](const JSONValue&) { return std::string("[1]\n"); }},
         std::unexpected(unreachable("herdr reply"))},
        {"not JSON",
         {.bytes = [](const JSONValue&) { return std::string("herdr says hi\n"); }},
         std::unexpected(unreachable("herdr reply"))},
        {"closed at once",
         {.bytes = [](const JSONValue&) { return std::string(); }},
         std::unexpected(unreachable("herdr reply"))},
        {"an error code",
         {.bytes =
              [](const JSONValue&) {
                  return std::string(R"({"error":{"code":"busy"}})"
                                     "\n");
              }},
         std::unexpected(unreachable("herdr (busy)"))},
        {"an error without a code",
         {.bytes =
              [](const JSONValue&) {
                  return std::string(R"({"error":{"message":"no"},"result":{}})"
                                     "\n");
              }},
         std::unexpected(unreachable("herdr (unknown)"))},
    };
    for (const auto& c : cases) {
        herdr.cue(c.cue);
        EXPECT_EQ(client().tabList(), c.listed) << c.name;
    }
}

TEST_F(HerdrClientTest, AMissingPaneOrTabIsNamedByTheRequestThatAskedForIt) {
    herdr.agents = JSONValue::parse(R"([{"pane_id":"p1","agent_session":{"kind":"id","value":"S1"}}])");
    EXPECT_TRUE(client().focusPane("p1"));
    EXPECT_EQ(client().focusPane("p9").error(), JumpFailure::paneNotFound("p9"));
    herdr.cueReply(JSONValue::parse(R"({"error":{"code":"agent_not_found"}})"));
    EXPECT_EQ(client().renameTab("t7", "web").error(), JumpFailure::paneNotFound("t7"));
    herdr.cueReply(JSONValue::parse(R"({"error":{"code":"pane_not_found"}})"));
    EXPECT_EQ(client().workspaceList().error(), JumpFailure::paneNotFound(""));
    // The scripted herdr knows no such tab and says so in its own words.
    EXPECT_EQ(client().renameTab("t7", "web").error(), unreachable("herdr (tab_not_found)"));
}

TEST_F(HerdrClientTest, NoSocketOrAPathTooLongFailsWithoutAHang) {
    const std::string gone = herdr.path() + ".gone";
    const HerdrClient nobody(std::make_shared<HerdrSocketTransport>(*HerdrSocketTransport::make(gone, 0.6)));
    EXPECT_EQ(nobody.tabList().error(), unreachable("herdr socket"));
    EXPECT_EQ(HerdrSocketTransport::make("", 0.6), std::nullopt);
    EXPECT_EQ(HerdrSocketTransport::make(std::string(104, 'a'), 0.6), std::nullopt);
    EXPECT_NE(HerdrSocketTransport::make(std::string(103, 'a'), 0.6), std::nullopt);
}

TEST(HerdrSocketTransportBacklog, AFullListenBacklogIsTriedAgainUntilTheDeadline) {
    testing::TemporaryDirectory directory("herdr");
    const std::string path = (directory.path() / "full.sock").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // Nobody accepts: connect until the backlog refuses.
    std::vector<int> waiting;
    bool full = false;
    while (!full && waiting.size() < 64) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        full = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
               errno == EAGAIN;
        waiting.push_back(fd);
    }
    ASSERT_TRUE(full);
    const HerdrClient client(std::make_shared<HerdrSocketTransport>(*HerdrSocketTransport::make(path, 0.3)));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.tabList().error(), unreachable("herdr timeout")) << "not refused at once";
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(290));
    for (const int fd : waiting)
        ::close(fd);
    ::close(listener);
}

TEST(HerdrDecoders, ListsDecodeTheirEntriesAndDropWhatDoesNotDecode) {
    const auto tabs = [](const char* json) {
        std::vector<HerdrTab> decoded;
        for (const JSONValue& entry : JSONValue::parse(json))
            if (auto tab = HerdrClient::decodeTab(entry))
                decoded.push_back(*tab);
        return decoded;
    };
    EXPECT_EQ(tabs(R"([{"tab_id":"t1","label":"api","pane_count":2.7},{"tab_id":""},{"tab_id":3},
                       {"tab_id":"t2","label":5,"pane_count":"2"}])"),
              (std::vector<HerdrTab>{{"t1", "api", 2}, {"t2", "", std::nullopt}}));
    EXPECT_EQ(HerdrClient::decodeWorkspace(JSONValue::parse(R"({"workspace_id":"w1","number":3})")),
              (HerdrWorkspace{"w1", "", 3}));
    EXPECT_EQ(HerdrClient::decodeWorkspace(JSONValue::parse(R"({"workspace_id":"","label":"api"})")),
              std::nullopt);

    const struct {
        const char* entry;
        std::optional<HerdrWitnessAgent> row;
    } rows[] = {
        {R"({"agent_session":{"kind":"id","value":"S"}})", std::nullopt},
        {R"({"pane_id":"p","agent_session":{"kind":"path","value":"/x"}})",
         HerdrWitnessAgent{.paneID = "p", .agentStatus = "unknown"}},
        {R"({"pane_id":"p","agent_session":{"kind":"id","value":""},"agent_status":"working","name":"n",
             "tokens":{"provider":"anthropic","limit":5},"tab_id":"t","workspace_id":"w","cwd":"/c"})",
         HerdrWitnessAgent{.paneID = "p",
                           .workspaceID = "w",
                           .agentStatus = "working",
                           .tokensProvider = "anthropic",
                           .paneName = "n",
                           .tabID = "t",
                           .cwd = "/c"}},
        {R"({"pane_id":"p","agent_session":{"kind":"id","value":"S"},"agent_status":3})",
         HerdrWitnessAgent{.paneID = "p", .sessionID = "S", .agentStatus = "unknown"}},
    };
    for (const auto& c : rows)
        EXPECT_EQ(HerdrClient::decodeWitnessAgent(JSONValue::parse(c.entry)), c.row) << c.entry;

    const struct {
        const char* entry;
        bool decodes;
        HerdrAgent::SessionRefKind kind = HerdrAgent::SessionRefKind::unknown;
    } agents[] = {
        {R"({"pane_id":"p","agent_session":{"value":"S"}})", true},
        {R"({"pane_id":"p","agent_session":{"kind":"id","value":"S"}})", true,
         HerdrAgent::SessionRefKind::id},
        {R"({"pane_id":"","agent_session":{"kind":"id","value":"S"}})", false},
        {R"({"pane_id":"p","agent_session":"S"})", false},
        {R"({"pane_id":"p","agent_session":{"kind":"id","value":""}})", false},
    };
    for (const auto& c : agents) {
        const auto agent = HerdrClient::decodeAgent(JSONValue::parse(c.entry));
        ASSERT_EQ(agent.has_value(), c.decodes) << c.entry;
        if (agent) {
            EXPECT_EQ(agent->sessionRefKind, c.kind) << c.entry;
        }
    }
}

TEST_F(HerdrClientTest, AnArrayWithOneEntryThatIsNotAnObjectListsNothing) {
    herdr.agents = JSONValue::parse(R"([{"pane_id":"p1","agent_session":{"kind":"id","value":"S1"}},"p2"])");
    EXPECT_EQ(client().agentList(), std::vector<HerdrAgent>{});
    EXPECT_EQ(client().agentListFull(), std::vector<HerdrWitnessAgent>{});
    herdr.cueReply(JSONValue::parse(R"({"result":{"type":"workspace_list","workspaces":{"w1":{}}}})"));
    EXPECT_EQ(client().workspaceList(), std::vector<HerdrWorkspace>{});
}

} // namespace
} // namespace vidav
