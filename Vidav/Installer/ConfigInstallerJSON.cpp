#include "Vidav/Installer/ConfigInstallerJSON.h"

#include "ZovirOrez/AgentFiles/AgentFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vidav::ConfigInstaller {

std::string stripJSONComments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '"') {
            out += c;
            ++i;
            while (i < n) {
                const char d = text[i];
                if (d == '\\') {
                    out += d;
                    if (i + 1 < n)
                        out += text[i + 1];
                    i += 2;
                    continue;
                }
                out += d;
                ++i;
                if (d == '"')
                    break;
            }
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            i += 2;
            while (i < n && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const std::size_t close = text.find("*/", i + 2);
            i = close == std::string_view::npos ? n : close + 2;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::optional<JSONValue> parseJSONText(std::string_view text) {
    if (!isValidUTF8(text))
        return std::nullopt;
    auto parsed = parseJSON(stripJSONComments(text));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return std::move(*parsed);
}

std::optional<JSONValue> parseJSONFile(const std::filesystem::path& path) {
    const auto contents = AgentFile::read(path);
    if (!contents || !*contents)
        return std::nullopt;
    return parseJSONText(**contents);
}

namespace {

bool writable(const JSONValue& value) {
    switch (value.type()) {
    case JSONValue::value_t::number_float:
        return std::isfinite(value.get<double>());
    case JSONValue::value_t::string:
        return isValidUTF8(value.get_ref<const std::string&>());
    case JSONValue::value_t::array:
        for (const auto& element : value)
            if (!writable(element))
                return false;
        return true;
    case JSONValue::value_t::object:
        for (auto it = value.begin(); it != value.end(); ++it)
            if (!isValidUTF8(it.key()) || !writable(it.value()))
                return false;
        return true;
    case JSONValue::value_t::binary:
    case JSONValue::value_t::discarded:
        return false;
    default:
        return true;
    }
}

} // namespace

std::optional<std::string> prettyJSON(const JSONValue& value) {
    if (!writable(value))
        return std::nullopt;
    return value.dump(2);
}

bool jsonDeepEqual(const JSONValue& a, const JSONValue& b) {
    if (a.is_number() && b.is_number())
        return a == b; // nlohmann compares integers and floats by value
    if (a.type() != b.type())
        return false;
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (!jsonDeepEqual(a[k], b[k]))
                return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !jsonDeepEqual(it.value(), *other))
                return false;
        }
        return true;
    }
    return a == b;
}

bool isArrayOfObjects(const JSONValue& value) {
    return value.is_array() &&
           std::ranges::all_of(value, [](const JSONValue& element) { return element.is_object(); });
}

std::string_view jsonKindWords(const JSONValue& value) {
    if (value.is_object())
        return "an object";
    if (value.is_array())
        return "a list";
    if (value.is_string())
        return "a text";
    if (value.is_number())
        return "a number";
    if (value.is_boolean())
        return "a true or false";
    return "null";
}

std::optional<std::string> hookShapeRefusal(const JSONValue& root,
                                            std::initializer_list<std::string_view> keys,
                                            const std::vector<AgentHookEvent>& events) {
    const JSONValue* object = &root;
    std::string path;
    for (const std::string_view key : keys) {
        path += (path.empty() ? "\"" : ".\"") + std::string(key) + "\"";
        const JSONValue* member = jsonMember(*object, key);
        if (!member)
            return std::nullopt;
        if (!member->is_object())
            return "its " + path + " is " + std::string(jsonKindWords(*member)) +
                   ", where the hook events go in an object";
        object = member;
    }
    for (const AgentHookEvent& event : events)
        if (const JSONValue* value = jsonMember(*object, event.first); value && !isArrayOfObjects(*value))
            return "its " + path + ".\"" + event.first + "\" is " +
                   std::string(value->is_array() ? "a list holding more than objects"
                                                 : jsonKindWords(*value)) +
                   ", where an event's hooks go in a list of objects";
    return std::nullopt;
}

} // namespace vidav::ConfigInstaller
