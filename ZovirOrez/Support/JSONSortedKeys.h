// Printing JSON with sorted keys: the one value type keeps insertion order, so a file written with sorted
// keys is printed from a sorted copy.
#pragma once

#include "ZovirOrez/Support/JSONValue.h"

#include <map>
#include <string>

namespace vidav {

/// `value` with the keys of every object, at any depth, in ascending byte order.
inline JSONValue withSortedKeys(const JSONValue& value) {
    if (value.is_array()) {
        JSONValue result = JSONValue::array();
        for (const JSONValue& element : value)
            result.push_back(withSortedKeys(element));
        return result;
    }
    if (!value.is_object())
        return value;
    std::map<std::string, const JSONValue*> ordered;
    for (auto it = value.begin(); it != value.end(); ++it)
        ordered[it.key()] = &it.value();
    JSONValue result = JSONValue::object();
    for (const auto& [key, member] : ordered)
        result[key] = withSortedKeys(*member);
    return result;
}

} // namespace vidav
