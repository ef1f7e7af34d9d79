#include "Vidav/Installer/TOMLDocument.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/KimiHooks.h"

#include <cmath>
#include <optional>
#include <string>

// toml++ is compiled here only, without exceptions or formatters; no other file includes it.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

namespace vidav::TOMLDocument {

namespace {

std::optional<toml::table> parsed(std::string_view text) {
    toml::parse_result result = toml::parse(text);
    if (!result)
        return std::nullopt;
    return std::move(result).table();
}

// Equal values, NaN equal to itself: a file's "nan" is the same value after an edit.
bool sameValue(const toml::node& a, const toml::node& b) {
    if (a.type() != b.type())
        return false;
    if (const auto* table = a.as_table()) {
        const auto& other = *b.as_table();
        if (table->size() != other.size())
            return false;
        for (const auto& [key, value] : *table) {
            const toml::node* match = other.get(key.str());
            if (match == nullptr || !sameValue(value, *match))
                return false;
        }
        return true;
    }
    if (const auto* array = a.as_array()) {
        const auto& other = *b.as_array();
        if (array->size() != other.size())
            return false;
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (!sameValue(*array->get(i), *other.get(i)))
                return false;
        }
        return true;
    }
    if (const auto* number = a.as_floating_point()) {
        const double x = number->get();
        const double y = b.as_floating_point()->get();
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    if (const auto* string = a.as_string())
        return string->get() == b.as_string()->get();
    if (const auto* integer = a.as_integer())
        return integer->get() == b.as_integer()->get();
    if (const auto* boolean = a.as_boolean())
        return boolean->get() == b.as_boolean()->get();
    if (const auto* date = a.as_date())
        return date->get() == b.as_date()->get();
    if (const auto* time = a.as_time())
        return time->get() == b.as_time()->get();
    if (const auto* dateTime = a.as_date_time())
        return dateTime->get() == b.as_date_time()->get();
    return false;
}

void withoutCodexSwitch(toml::table& document) {
    toml::table* features = document["features"].as_table();
    if (features == nullptr)
        return;
    features->erase("hooks");
    features->erase("codex_hooks");
    if (features->empty())
        document.erase("features");
}

bool isOurHookTable(const toml::node& node) {
    const toml::table* table = node.as_table();
    if (table == nullptr)
        return false;
    const toml::node* command = table->get("command");
    return command != nullptr && command->is_string() && HookId::isOurs(command->as_string()->get());
}

void withoutKimiHookTables(toml::table& document) {
    toml::array* hooks = document["hooks"].as_array();
    if (hooks == nullptr)
        return;
    for (std::size_t i = hooks->size(); i-- > 0;) {
        if (isOurHookTable(*hooks->get(i)))
            hooks->erase(hooks->begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (hooks->empty())
        document.erase("hooks");
}

bool holdsMarker(std::string_view text) {
    return text.find(ConfigInstaller::kimiLegacyHooksMarker) != std::string_view::npos;
}

} // namespace

bool parses(std::string_view text) {
    return parsed(text).has_value();
}

bool keepsOtherValues(std::string_view before, std::string_view after, Ours ours) {
    auto old = parsed(before);
    auto now = parsed(after);
    if (!now)
        return false;
    // A file no reader accepts has no values to keep; an edit that leaves it readable is let through.
    if (!old)
        return true;
    switch (ours) {
    case Ours::codexHooksSwitch:
        withoutCodexSwitch(*old);
        withoutCodexSwitch(*now);
        break;
    case Ours::kimiHookTables:
        withoutKimiHookTables(*old);
        withoutKimiHookTables(*now);
        // A top-level "hooks" value of the user's own, set aside as comments under our marker while our
        // tables are in, is on one side only.
        if (holdsMarker(before) != holdsMarker(after)) {
            old->erase("hooks");
            now->erase("hooks");
        }
        break;
    }
    return sameValue(*old, *now);
}

} // namespace vidav::TOMLDocument
