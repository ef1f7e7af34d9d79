// Deep equality of tool inputs as the agents' own JSON reader sees them: booleans are numbers there, so a
// tool input sent once with true and once with 1 is the same call.
#pragma once

#include "ZovirOrez/Support/JSONValueFwd.h"

namespace vidav {

/// Equality over parsed JSON where true is 1 and false is 0. Texts compare code unit by code unit with no
/// Unicode normalisation; object keys in any order; arrays in order; numbers as 64-bit floating point, so 1
/// equals 1.0 and a NaN equals nothing. Values of different kinds (text and number, object and array, null
/// and anything but null) differ, and so does a value outside the JSON model (a binary or a discarded value).
namespace DarwinJSONEquality {

/// Any two values; stops at the first difference.
bool equalValues(const JSONValue& a, const JSONValue& b);

} // namespace DarwinJSONEquality

} // namespace vidav
