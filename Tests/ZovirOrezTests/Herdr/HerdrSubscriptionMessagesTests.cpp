#include "ZovirOrez/Herdr/HerdrWitnessSubscriber.h"

#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/UUID.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using Classification = HerdrWitnessSubscriber::Classification;
using Kind = Classification::Kind;
using Status = WitnessSample::PaneStatus;

std::vector<std::string> subscriptionTypes(const JSONValue& request) {
    std::vector<std::string> types;
    for (const JSONValue& entry : request.at("params").at("subscriptions"))
        types.push_back(entry.at("type").get<std::string>() +
                        (entry.contains("pane_id") ? " " + entry.at("pane_id").get<std::string>() : ""));
    return types;
}

TEST(HerdrSubscriptionMessagesTest, TheRequestSubscribesToEachPaneInOrderThenTheFourGlobals) {
    const JSONValue none = HerdrWitnessSubscriber::subscribeRequest({});
    EXPECT_EQ(none.at("method"), "events.subscribe");
    EXPECT_EQ(none.at("params").size(), 1u);
    EXPECT_EQ(subscriptionTypes(none), (std::vector<std::string>{"pane.created", "pane.closed",
                                                                 "pane.agent_detected", "tab.renamed"}));
    const JSONValue two = HerdrWitnessSubscriber::subscribeRequest({"p2", "p10"});
    EXPECT_EQ(
        subscriptionTypes(two),
        (std::vector<std::string>{"pane.agent_status_changed p2", "pane.agent_status_changed p10",
                                  "pane.created", "pane.closed", "pane.agent_detected", "tab.renamed"}));
    EXPECT_TRUE(isUUIDText(two.at("id").get<std::string>()));
    EXPECT_NE(two.at("id"), none.at("id")) << "a fresh id for every request";
}

TEST(HerdrSubscriptionMessagesTest, ClassifiesEveryKindOfStreamedLine) {
    const struct {
        const char* line;
        Classification expected;
    } cases[] = {
        {R"({"id":"whatever","result":{"type":"subscription_started"}})", {.kind = Kind::acknowledgement}},
        {R"({"result":{"type":"subscription_started"},"event":"pane.agent_status_changed"})",
         {.kind = Kind::acknowledgement}},
        {R"({"result":{"type":"ok"}})", {}},
        {R"({"error":{"code":"bad_request"}})", {}},
        {R"({"event":"pane.agent_status_changed","data":{"pane_id":"p1","agent_status":"working"}})",
         {.kind = Kind::paneStatus, .id = "p1", .status = Status::working}},
        {R"({"event":"pane.agent_status_changed","data":{"pane_id":"p1","agent_status":"blocked"}})",
         {.kind = Kind::paneStatus, .id = "p1", .status = Status::blocked}},
        {R"({"event":"pane.agent_status_changed","data":{"pane_id":"p1","agent_status":"thinking"}})",
         {.kind = Kind::paneStatus, .id = "p1", .status = Status::unknown}},
        {R"({"event":"pane.agent_status_changed","data":{"pane_id":"","agent_status":"idle"}})", {}},
        {R"({"event":"pane.agent_status_changed","data":{"pane_id":"p1"}})", {}},
        {R"({"event":"pane.agent_status_changed","data":{"pane_id":"p1","agent_status":3}})", {}},
        {R"({"event":"tab.renamed","data":{"type":"tab_renamed","tab_id":"t1","label":"api"}})",
         {.kind = Kind::tabRenamed, .id = "t1", .label = "api"}},
        {R"({"event":"x","data":{"type":"tab_renamed","tab_id":"t1","label":""}})",
         {.kind = Kind::tabRenamed, .id = "t1", .label = ""}},
        {R"({"event":"x","data":{"type":"tab_renamed","tab_id":"","label":"api"}})",
         {.kind = Kind::otherGlobal}},
        {R"({"event":"x","data":{"type":"tab_renamed","label":"api"}})", {.kind = Kind::otherGlobal}},
        {R"({"event":"pane.created","data":{"type":"pane_created"}})", {.kind = Kind::churn}},
        {R"({"event":"anything","data":{"type":"pane_closed"}})", {.kind = Kind::churn}},
        {R"({"event":"x","data":{"type":"pane_agent_detected"}})", {.kind = Kind::churn}},
        {R"({"event":"pane.closed","data":{"type":"pane.closed"}})", {.kind = Kind::otherGlobal}},
        {R"({"event":"x","data":{"type":"workspace_created"}})", {.kind = Kind::otherGlobal}},
        {R"({"event":"x","data":{"type":""}})", {}},
        {R"({"event":"x","data":{}})", {}},
        {R"({"data":{"type":"pane_closed"}})", {}},
        {R"({"event":"x","data":[1]})", {}},
        {R"({"event":7,"data":{"type":"pane_closed"}})", {}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(HerdrWitnessSubscriber::classify(JSONValue::parse(each.line)), each.expected) << each.line;
}

} // namespace
} // namespace vidav
