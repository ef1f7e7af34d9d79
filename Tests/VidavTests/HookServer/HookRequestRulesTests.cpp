#include "Vidav/AppState/DiagnosticHookEvent.h"
#include "Vidav/HookServer/HookRequestRules.h"
#include "ZovirOrez/Hooks/EventNormalizer.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using namespace HookRequestRules;

HookEvent event(std::string_view bytes) {
    auto parsed = HookEvent::from(bytes);
    EXPECT_TRUE(parsed) << bytes;
    return parsed.value_or(HookEvent{});
}

TEST(HookRequestRules, FindsCodexOnlyWhereItStandsAsAValue) {
    const struct {
        std::string_view bytes;
        bool expected;
    } cases[] = {
        {R"({"_source" : "codex"})", true},           {"{\"_source\":\n\t \"codex\"}", true},
        {R"({"codex":1,"_source":"x"})", false},      {R"({"a":["x","codex"],"_source":"x"})", false},
        {R"({"codex":"codex","_source":"x"})", true}, {R"("codex" "_source")", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(requestMarks(c.bytes).pluginOrCodex, c.expected) << c.bytes;
}

TEST(HookRequestRules, FindsTheRoutingMarksInOnePassWhereverTheyStand) {
    const struct {
        std::string_view members;
        bool pluginOrCodex;
        bool cursor;
    } cases[] = {
        {R"("_via_plugin":true)", true, false},
        {R"("_source":"codex")", true, false},
        {R"("codex":1,"_source":"claude")", false, false},
        {R"("a":"codex","_source":"claude")", true, false},
        {R"("a":"codex")", false, false},
        {R"("transcript_path":"/h/.cursor/projects/p/agent-transcripts/x.jsonl")", false, true},
        {R"("transcript_path":"/h/agent-transcripts/x.jsonl")", false, false},
        {R"("codex":1,"t":"agent-transcripts of cursor","x":"codex","_source":"s")", true, true},
        {R"("_via_plugin":1,"p":"agent-transcripts","c":"cursor")", true, true},
        {R"("hook_event_name":"Stop")", false, false},
    };
    // Behind text of every length around the blocks the search reads at once.
    for (const auto& c : cases)
        for (const std::size_t padding : {0, 30, 60, 61, 62, 63, 64, 100, 127, 5000}) {
            const std::string bytes =
                R"({"pad":")" + std::string(padding, 'x') + "\"," + std::string(c.members) + "}";
            const RequestMarks marks = requestMarks(bytes);
            EXPECT_EQ(marks.pluginOrCodex, c.pluginOrCodex) << bytes;
            EXPECT_EQ(marks.cursor, c.cursor) << bytes;
        }
}

TEST(HookRequestRules, AsksForTheUserByNameOrByRoute) {
    EXPECT_TRUE(isAskForTheUser(JSONValue{{"hook_event_name", "permission_request"}}));
    EXPECT_TRUE(isAskForTheUser(JSONValue{{"eventName", "PermissionRequest"}, {"tool_name", "Bash"}}));
    EXPECT_FALSE(isAskForTheUser(JSONValue{{"hook_event_name", "PreToolUse"}, {"tool_name", "Bash"}}));
    EXPECT_FALSE(isAskForTheUser(JSONValue::object()));
    // The name is read as the card reads it: a blank key gives way to the next, and a padded name is the
    // name.
    EXPECT_TRUE(isAskForTheUser(JSONValue{{"hook_event_name", "  "}, {"event_name", "PermissionRequest"}}));
    EXPECT_EQ(isAskForTheUser(JSONValue{{"hook_event_name", " PreToolUse "}, {"tool_name", "Bash"}}),
              isAskForTheUser(JSONValue{{"hook_event_name", "PreToolUse"}, {"tool_name", "Bash"}}));
}

TEST(HookRequestRules, ReadsIdsAndProcessIdsLeniently) {
    EXPECT_EQ(rawSessionId(JSONValue{{"session_id", "  "}, {"sessionId", " b "}}), " b ");
    EXPECT_EQ(rawSessionId(JSONValue{{"session_id", 3}}), std::nullopt);
    EXPECT_EQ(pluginPpid(JSONValue{{"_ppid", 41}}), 41);
    EXPECT_EQ(pluginPpid(JSONValue{{"_ppid", 41.0}}), 41);
    EXPECT_EQ(pluginPpid(JSONValue{{"_ppid", "41"}}), std::nullopt);
}

TEST(HookRequestRules, MergesASubagentPayloadOntoItsParent) {
    const JSONValue kept = codexMergedSubagentPayload(
        JSONValue{{"session_id", "child"}, {"agent_id", "a1"}, {"agent_type", "review"}}, "parent", "child",
        "x");
    EXPECT_EQ(kept, (JSONValue{{"session_id", "parent"}, {"agent_id", "a1"}, {"agent_type", "review"}}));
    const JSONValue filled = codexMergedSubagentPayload(
        JSONValue{{"session_id", "child"}, {"agent_type", " "}}, "parent", "child", {});
    EXPECT_EQ(filled["agent_id"], "child");
    EXPECT_EQ(filled["agent_type"], "default");
    EXPECT_EQ(codexMergedSubagentPayload(JSONValue::object(), "p", "c", "explorer")["agent_type"],
              "explorer");
}

TEST(HookRequestRules, FiltersRemoteEventsByTheirHostsFilter) {
    const std::vector<RemoteHostFilter> hosts{{"box", "/srv/app"}, {"open", std::nullopt}};
    EXPECT_EQ(remoteCwdFilter(event(R"({"hook_event_name":"Stop","cwd":"/x"})"), hosts), std::nullopt);
    EXPECT_EQ(remoteCwdFilter(event(R"({"hook_event_name":"Stop","_remote_host_id":"  "})"), hosts),
              std::nullopt);
    EXPECT_EQ(remoteCwdFilter(event(R"({"hook_event_name":"Stop","_remote_host_id":" box"})"), hosts),
              std::nullopt);
    EXPECT_EQ(remoteCwdFilter(event(R"({"hook_event_name":"Stop","_remote_host_id":"open"})"), hosts),
              std::nullopt);
    EXPECT_EQ(remoteCwdFilter(event(R"({"hook_event_name":"Stop","_remote_host_id":"box"})"), hosts),
              "/srv/app");

    using Roots = std::optional<std::vector<std::string>>;
    EXPECT_TRUE(remoteEventPassesCwdFilter("/elsewhere", std::nullopt, " , ,\t"));
    EXPECT_TRUE(remoteEventPassesCwdFilter("/srv/app/web", std::nullopt, "/srv/app, /opt"));
    EXPECT_TRUE(remoteEventPassesCwdFilter(std::nullopt, Roots{{"", "/opt/tool"}}, "/srv/app, /opt"));
    EXPECT_FALSE(remoteEventPassesCwdFilter("/home/u", Roots{{"/tmp"}}, "/srv/app"));
    EXPECT_FALSE(remoteEventPassesCwdFilter("", std::nullopt, "/srv/app"));

    const std::set<std::string> tracked{"remote:box:s1"};
    EXPECT_TRUE(remoteEventBypassesCwdFilter("Stop", "remote:box:s1", tracked));
    EXPECT_FALSE(remoteEventBypassesCwdFilter("Stop", "remote:box:s2", tracked));
    EXPECT_FALSE(remoteEventBypassesCwdFilter("PreToolUse", "remote:box:s1", tracked));
    EXPECT_FALSE(remoteEventBypassesCwdFilter("Stop", std::nullopt, tracked));
}

TEST(HookRequestRules, TakesOnlyHttpAndHttpsURLs) {
    const auto plain = parseWebhookURL("http://127.0.0.1:8080/hooks?k=1#frag");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->secure);
    EXPECT_EQ(plain->host, "127.0.0.1");
    EXPECT_EQ(plain->port, "8080");
    EXPECT_EQ(plain->target, "/hooks?k=1");
    const auto secure = parseWebhookURL("HTTPS://example.com");
    ASSERT_TRUE(secure);
    EXPECT_TRUE(secure->secure);
    EXPECT_EQ(secure->port, "443");
    EXPECT_EQ(secure->target, "/");
    EXPECT_EQ(parseWebhookURL("http://[::1]:9/x")->host, "::1");
    for (const std::string_view refused :
         {"ftp://example.com/", "file:///etc/passwd", "example.com", "http://", "http://u:p@host/",
          "http://host:99999/", "http://host:0/", "http://ho st/", "javascript:alert(1)"})
        EXPECT_FALSE(parseWebhookURL(refused)) << refused;
}

class WebhookSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings->setValue("webhookEnabled", true);
        settings->setValue("webhookURL", " http://127.0.0.1:9/hook \n");
    }
    std::optional<WebhookRequest> webhookRequest(const HookEvent& event, TimePoint at) const {
        return HookRequestRules::webhookRequest(event, at, *settings);
    }
    std::shared_ptr<InMemorySettingsBackend> settings = std::make_shared<InMemorySettingsBackend>();
    TimePoint now = TimePoint{std::chrono::milliseconds{1'797'480'306'789}};
};

TEST_F(WebhookSettingsTest, PostsWhenOnAndTheURLIsUsable) {
    const HookEvent stop = event(R"({"hook_event_name":"Stop","session_id":"s1"})");
    EXPECT_TRUE(webhookRequest(stop, now));
    settings->setValue("webhookURL", "   ");
    EXPECT_FALSE(webhookRequest(stop, now));
    settings->setValue("webhookURL", "ftp://127.0.0.1/");
    EXPECT_FALSE(webhookRequest(stop, now));
    settings->setValue("webhookURL", "http://127.0.0.1:9/hook");
    settings->setValue("webhookEnabled", false);
    EXPECT_FALSE(webhookRequest(stop, now));
}

TEST_F(WebhookSettingsTest, TheEventFilterComparesNamesExactly) {
    const HookEvent stop = event(R"({"hook_event_name":"Stop"})");
    // An agent whose own name for the event normalises to "Stop".
    const HookEvent agentStop = event(R"({"hook_event_name":"stop"})");
    const HookEvent toolUse = event(R"({"hook_event_name":"PreToolUse"})");
    const struct {
        std::string_view filter;
        bool stop, agentStop, toolUse;
    } cases[] = {
        {"Stop, PermissionRequest", true, true, false},
        {"stop", false, true, false},
        {"  \t ", true, true, true},
        {" , ,", false, false, false},
    };
    for (const auto& c : cases) {
        settings->setValue("webhookEventFilter", std::string(c.filter));
        EXPECT_EQ(webhookRequest(stop, now).has_value(), c.stop) << c.filter;
        EXPECT_EQ(webhookRequest(agentStop, now).has_value(), c.agentStop) << c.filter;
        EXPECT_EQ(webhookRequest(toolUse, now).has_value(), c.toolUse) << c.filter;
    }
}

TEST_F(WebhookSettingsTest, TheBodyCarriesTheEightKeys) {
    const HookEvent plain = event(R"({"hook_event_name":"AfterAgent","_source":"gemini","_ppid":4})");
    const auto body = parseJSON(webhookBody(plain, now));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->size(), 8u);
    EXPECT_EQ((*body)["event"], EventNormalizer::normalize("AfterAgent"));
    EXPECT_EQ((*body)["raw_event"], "AfterAgent");
    EXPECT_EQ((*body)["session_id"], "");
    EXPECT_EQ((*body)["source"], "gemini");
    EXPECT_EQ((*body)["cwd"], "");
    EXPECT_EQ((*body)["tool_name"], "");
    EXPECT_EQ((*body)["timestamp"], "2026-12-17T04:05:06.789Z");
    EXPECT_EQ((*body)["raw"]["_ppid"], 4);
    EXPECT_EQ(webhookTimestamp(TimePoint{std::chrono::seconds{0}}), "1970-01-01T00:00:00.000Z");
}

TEST(DiagnosticHookEvent, RecordsWhatTheArchiveShows) {
    const DiagnosticHookEvent record = DiagnosticHookEvent::of(
        event(
            R"({"hook_event_name":"UserPromptSubmit","session_id":"s1","_source":"claude","_via_plugin":true,
                  "prompt":"  \n ","user_prompt":"  fix the build please  ","cwd":"/w"})"),
        TimePoint{});
    EXPECT_EQ(record.source, "claude");
    EXPECT_EQ(record.sessionId, "s1");
    EXPECT_EQ(record.eventName, "UserPromptSubmit");
    EXPECT_TRUE(record.viaPlugin);
    EXPECT_EQ(record.payloadKeys,
              (std::vector<std::string>{"cwd", "hook_event_name", "prompt", "session_id", "user_prompt"}));
    EXPECT_EQ(record.promptPreview, "fix the build please");

    const DiagnosticHookEvent longer =
        DiagnosticHookEvent::of(event(R"({"hook_event_name":"Stop","message":")" + std::string(100, 'm') +
                                      R"(","_via_plugin":"yes"})"),
                                TimePoint{});
    EXPECT_EQ(longer.promptPreview, std::string(80, 'm'));
    EXPECT_FALSE(longer.viaPlugin);
    EXPECT_EQ(DiagnosticHookEvent::of(event(R"({"hook_event_name":"Stop"})"), TimePoint{}).promptPreview,
              std::nullopt);
}

TEST(DiagnosticHookEvent, TheRingKeepsTheLastHundred) {
    std::deque<DiagnosticHookEvent> ring;
    for (int i = 0; i < 101; ++i) {
        DiagnosticHookEvent record;
        record.eventName = std::to_string(i);
        appendRecentHookEvent(ring, record);
    }
    ASSERT_EQ(ring.size(), 100u);
    EXPECT_EQ(ring.front().eventName, "1");
    EXPECT_EQ(ring.back().eventName, "100");
}

} // namespace
} // namespace vidav
