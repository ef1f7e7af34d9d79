// The one form of the panel arrangement stores: each key holds data (kept by the settings store as text)
// with one JSON document. Shared by the stores and by the migrations that rewrite them.
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav::PanelStoreData {

/// The JSON document the key's data holds; absent when the key holds no data or the data is no JSON.
[[nodiscard]] std::optional<JSONValue> document(const SettingsBackend& defaults, const std::string& key);
/// The strings of a JSON array of strings, absent for anything else.
[[nodiscard]] std::optional<std::vector<std::string>> strings(const JSONValue& array);

/// The strings of a stored JSON array of strings; absent when the key holds no data or other JSON.
[[nodiscard]] std::optional<std::vector<std::string>> stringArray(const SettingsBackend& defaults,
                                                                  const std::string& key);
/// A stored JSON object of string to array of strings; absent the same way.
[[nodiscard]] std::optional<std::map<std::string, std::vector<std::string>>>
stringArrayObject(const SettingsBackend& defaults, const std::string& key);

/// Replaces the key's value with data holding the whole document.
void write(SettingsBackend& defaults, const std::string& key, const JSONValue& document);
void writeStringArray(SettingsBackend& defaults, const std::string& key,
                      const std::vector<std::string>& list);
/// The set's labels sorted ascending by their bytes (UTF-8 sorts as its code points).
void writeSortedSet(SettingsBackend& defaults, const std::string& key, const std::set<std::string>& labels);

} // namespace vidav::PanelStoreData
