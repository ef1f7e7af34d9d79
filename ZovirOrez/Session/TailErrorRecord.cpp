#include "ZovirOrez/Session/TailErrorRecord.h"

#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONValue.h"

namespace vidav {

JSONValue TailErrorRecord::toJSON() const {
    JSONValue json = JSONValue::object();
    json["reason"] = reason;
    json["isRateLimit"] = isRateLimit;
    if (recoveryHint)
        json["recoveryHint"] = *recoveryHint;
    if (sentence)
        json["sentence"] = *sentence;
    if (window)
        json["window"] = *window;
    if (occurredAt)
        json["occurredAt"] = encodeDate(*occurredAt);
    return json;
}

void TailErrorRecord::decodeFields(JSONReader& reader) {
    reader.required("reason", reason);
    reader.required("isRateLimit", isRateLimit);
    reader.optional("recoveryHint", recoveryHint);
    reader.optional("sentence", sentence);
    reader.optional("window", window);
    reader.optional("occurredAt", occurredAt);
}

JSONDecoded<TailErrorRecord> TailErrorRecord::fromJSON(const JSONValue& json) {
    return decodeJSON<TailErrorRecord>(json);
}

} // namespace vidav
