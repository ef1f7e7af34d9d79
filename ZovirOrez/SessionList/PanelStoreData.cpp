#include "ZovirOrez/SessionList/PanelStoreData.h"

#include "ZovirOrez/Support/JSONValue.h"

namespace vidav::PanelStoreData {

std::optional<JSONValue> document(const SettingsBackend& defaults, const std::string& key) {
    auto data = defaults.string(key);
    if (!data)
        return std::nullopt;
    auto parsed = parseJSON(*data);
    if (!parsed)
        return std::nullopt;
    return std::move(*parsed);
}

std::optional<std::vector<std::string>> strings(const JSONValue& array) {
    if (!array.is_array())
        return std::nullopt;
    std::vector<std::string> result;
    result.reserve(array.size());
    for (const auto& element : array) {
        if (!element.is_string())
            return std::nullopt;
        result.push_back(element.get<std::string>());
    }
    return result;
}

std::optional<std::vector<std::string>> stringArray(const SettingsBackend& defaults, const std::string& key) {
    auto stored = document(defaults, key);
    if (!stored)
        return std::nullopt;
    return strings(*stored);
}

std::optional<std::map<std::string, std::vector<std::string>>>
stringArrayObject(const SettingsBackend& defaults, const std::string& key) {
    auto stored = document(defaults, key);
    if (!stored || !stored->is_object())
        return std::nullopt;
    std::map<std::string, std::vector<std::string>> result;
    for (auto entry = stored->begin(); entry != stored->end(); ++entry) {
        auto list = strings(entry.value());
        if (!list)
            return std::nullopt;
        result[entry.key()] = std::move(*list);
    }
    return result;
}

void write(SettingsBackend& defaults, const std::string& key, const JSONValue& value) {
    defaults.setValue(key, compactJSON(value));
}

void writeStringArray(SettingsBackend& defaults, const std::string& key,
                      const std::vector<std::string>& list) {
    write(defaults, key, JSONValue(list));
}

void writeSortedSet(SettingsBackend& defaults, const std::string& key, const std::set<std::string>& labels) {
    // std::set of std::string orders by bytes, which for UTF-8 is the order of code points.
    writeStringArray(defaults, key, std::vector<std::string>(labels.begin(), labels.end()));
}

} // namespace vidav::PanelStoreData
