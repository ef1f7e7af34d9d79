#include "Vidav/Creatures/CreatureRule.h"

#include "ZovirOrez/SessionFacts/SessionNameStore.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <cmath>

namespace vidav {

std::string CreatureRule::bookUnit() const {
    switch (scope) {
    case CreatureRuleScope::pane:
        return "pane:" + target;
    case CreatureRuleScope::cli:
        return "cli:" + target;
    case CreatureRuleScope::session:
    case CreatureRuleScope::project:
        break;
    }
    return target;
}

JSONValue CreatureRule::toJSON() const {
    JSONValue json = JSONValue::object();
    json["scope"] = std::string(rawValue(scope));
    json["target"] = target;
    json["assignment"] = std::string(rawValue(assignment));
    if (speciesID)
        json["speciesID"] = *speciesID;
    if (pool)
        json["pool"] = *pool;
    json["updatedAt"] = SessionNameStore::referenceSeconds(updatedAt);
    return json;
}

void CreatureRule::decodeFields(JSONReader& reader) {
    reader.required("scope", scope);
    reader.required("target", target);
    reader.required("assignment", assignment);
    reader.optional("speciesID", speciesID);
    reader.optional("pool", pool);
    double seconds = 0;
    reader.required("updatedAt", seconds);
    // A time past what a time point holds would overflow on the way in.
    if (!reader.failed() && !(std::abs(seconds) < 9.0e9))
        reader.fail("updatedAt: out of range");
    updatedAt = SessionNameStore::fromReferenceSeconds(reader.failed() ? 0 : seconds);
}

JSONDecoded<CreatureRule> CreatureRule::fromJSON(const JSONValue& json) {
    return decodeJSON<CreatureRule>(json);
}

} // namespace vidav
