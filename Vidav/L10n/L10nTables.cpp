#include "Vidav/L10n/L10nTables.h"

#include "Vidav/L10n/L10nTableSources.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Log.h"

#include <mutex>
#include <set>

namespace vidav::L10nTables {

std::string_view source(std::string_view code) {
    for (std::size_t index = 0; index < codes.size(); ++index)
        if (codes[index] == code)
            return embeddedTableSources[index];
    return {};
}

std::expected<Table, std::string> decode(std::string_view json) {
    // The parsed object would keep only the last of two equal keys, so the keys are counted as they are read.
    std::set<std::string> seen;
    std::string duplicate;
    const auto callback = [&](int depth, JSONValue::parse_event_t event, JSONValue& parsed) {
        if (event == JSONValue::parse_event_t::key && depth == 1 && parsed.is_string()) {
            const auto& key = parsed.get_ref<const std::string&>();
            if (!seen.insert(key).second && duplicate.empty())
                duplicate = key;
        }
        return true;
    };
    const JSONValue value = JSONValue::parse(json.begin(), json.end(), callback, false);
    if (value.is_discarded())
        return std::unexpected("not valid JSON");
    if (!value.is_object())
        return std::unexpected("not a JSON object");
    if (!duplicate.empty())
        return std::unexpected("key \"" + duplicate + "\" given twice");
    Table result;
    result.reserve(value.size());
    for (const auto& [key, text] : value.items()) {
        if (!text.is_string())
            return std::unexpected("key \"" + key + "\": expected a text");
        result.emplace(key, text.get<std::string>());
    }
    return result;
}

const Table* table(std::string_view code) {
    static std::array<std::once_flag, codes.size()> built;
    static std::array<Table, codes.size()> tables;
    for (std::size_t index = 0; index < codes.size(); ++index) {
        if (codes[index] != code)
            continue;
        std::call_once(built[index], [index] {
            auto decoded = decode(embeddedTableSources[index]);
            if (decoded)
                tables[index] = std::move(*decoded);
            else
                Logger("L10n").error("table " + std::string(codes[index]) + ": " + decoded.error());
        });
        return &tables[index];
    }
    return nullptr;
}

} // namespace vidav::L10nTables
