// Names the JSON value type for headers that only pass it by reference or pointer; a source that builds,
// reads or copies values includes JSONValue.h.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace vidav {

template <class Key, class T, class IgnoredCompare, class IgnoredAllocator> class JSONObjectMap;

/// Objects keep their key order, so files we rewrite keep the user's order, and find keys by hashing, so a
/// payload object with a hundred thousand keys parses in linear time.
using JSONValue = nlohmann::basic_json<JSONObjectMap>;

} // namespace vidav
