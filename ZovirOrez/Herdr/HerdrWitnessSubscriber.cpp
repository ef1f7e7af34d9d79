#include "ZovirOrez/Herdr/HerdrWitnessSubscriber.h"

#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/UUID.h"

#include <algorithm>

namespace vidav {

namespace {

const std::string* witnessText(const JSONValue& object, std::string_view key) {
    const JSONValue* value = jsonMember(object, key);
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

const std::string* witnessNonEmptyText(const JSONValue& object, std::string_view key) {
    const std::string* text = witnessText(object, key);
    return text != nullptr && !text->empty() ? text : nullptr;
}

JSONValue subscription(std::string_view type) {
    JSONValue entry = JSONValue::object();
    entry["type"] = type;
    return entry;
}

} // namespace

JSONValue HerdrWitnessSubscriber::subscribeRequest(const std::vector<std::string>& panes) {
    JSONValue subscriptions = JSONValue::array();
    for (const std::string& pane : panes) {
        JSONValue entry = subscription("pane.agent_status_changed");
        entry["pane_id"] = pane;
        subscriptions.push_back(std::move(entry));
    }
    for (const std::string_view global :
         {"pane.created", "pane.closed", "pane.agent_detected", "tab.renamed"})
        subscriptions.push_back(subscription(global));
    JSONValue params = JSONValue::object();
    params["subscriptions"] = std::move(subscriptions);
    JSONValue request = JSONValue::object();
    request["id"] = makeUUIDString();
    request["method"] = "events.subscribe";
    request["params"] = std::move(params);
    return request;
}

HerdrWitnessSubscriber::Classification HerdrWitnessSubscriber::classify(const JSONValue& line) {
    using Kind = Classification::Kind;
    if (const JSONValue* result = jsonMember(line, "result"); result != nullptr && result->is_object())
        if (const std::string* type = witnessText(*result, "type");
            type != nullptr && *type == "subscription_started")
            return {.kind = Kind::acknowledgement};
    const std::string* event = witnessText(line, "event");
    const JSONValue* data = jsonMember(line, "data");
    if (event == nullptr || data == nullptr || !data->is_object())
        return {};
    if (*event == "pane.agent_status_changed") {
        const std::string* pane = witnessNonEmptyText(*data, "pane_id");
        const std::string* status = witnessText(*data, "agent_status");
        if (pane == nullptr || status == nullptr)
            return {};
        return {.kind = Kind::paneStatus,
                .id = *pane,
                .status =
                    WitnessSample::paneStatusFromRaw(*status).value_or(WitnessSample::PaneStatus::unknown)};
    }
    const std::string* type = witnessNonEmptyText(*data, "type");
    if (type == nullptr)
        return {};
    if (*type == "tab_renamed") {
        const std::string* tab = witnessNonEmptyText(*data, "tab_id");
        const std::string* label = witnessText(*data, "label");
        if (tab == nullptr || label == nullptr)
            return {.kind = Kind::otherGlobal};
        return {.kind = Kind::tabRenamed, .id = *tab, .label = *label};
    }
    if (std::ranges::find(churnEventTypes, *type) != churnEventTypes.end())
        return {.kind = Kind::churn};
    return {.kind = Kind::otherGlobal};
}

} // namespace vidav
