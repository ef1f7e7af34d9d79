// A JSON value as the Codex JSON-RPC channels read it: a closed set of cases with typed accessors.
#pragma once

#include "ZovirOrez/Support/JSONValueFwd.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vidav {

/// One JSON value. Two values are equal only in the same case with equal payloads: the integer 1 and the
/// floating-point 1.0 differ; objects compare as unordered maps.
class AnyCodableLike {
public:
    using Array = std::vector<AnyCodableLike>;
    using Object = std::map<std::string, AnyCodableLike>;

    AnyCodableLike() = default;
    static AnyCodableLike null() { return AnyCodableLike(); }
    static AnyCodableLike boolean(bool value) {
        return AnyCodableLike(Storage(std::in_place_index<0>, value));
    }
    static AnyCodableLike integer(std::int64_t value) {
        return AnyCodableLike(Storage(std::in_place_index<1>, value));
    }
    static AnyCodableLike number(double value) {
        return AnyCodableLike(Storage(std::in_place_index<2>, value));
    }
    static AnyCodableLike string(std::string value) {
        return AnyCodableLike(Storage(std::in_place_index<3>, std::move(value)));
    }
    static AnyCodableLike array(Array value) {
        return AnyCodableLike(Storage(std::in_place_index<4>, std::move(value)));
    }
    static AnyCodableLike object(Object value) {
        return AnyCodableLike(Storage(std::in_place_index<5>, std::move(value)));
    }

    /// A parsed JSON value, recursively: booleans stay booleans, whole numbers become integers (an unsigned
    /// one beyond the signed range becomes a floating-point number), other numbers floating-point ones.
    static AnyCodableLike from(const JSONValue& value);
    /// The value as JSON, for writing.
    JSONValue toJSON() const;

    bool isNull() const { return value_.index() == 6; }
    const Object* asObject() const { return std::get_if<5>(&value_); }
    Object* asObject() { return std::get_if<5>(&value_); }
    const Array* asArray() const { return std::get_if<4>(&value_); }
    std::optional<std::string> asString() const;
    std::optional<bool> asBool() const;
    /// An integer as it is; a finite floating-point number inside the signed 64-bit range truncated toward
    /// zero; absent for everything else.
    std::optional<std::int64_t> asInt() const;
    /// The member `key` of an object; absent for a missing member or another case.
    const AnyCodableLike* member(const std::string& key) const;

    bool operator==(const AnyCodableLike&) const = default;

private:
    using Storage = std::variant<bool, std::int64_t, double, std::string, Array, Object, std::monostate>;
    explicit AnyCodableLike(Storage value) : value_(std::move(value)) {}
    Storage value_{std::in_place_index<6>};
};

} // namespace vidav
