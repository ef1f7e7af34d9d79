// One JavaScript value as the browser engine serialized it into the chat app's storage. Containers and texts
// are immutable and shared: a value referred to twice in the serialization is one node in the tree, so a
// tree of repeated references stays as small as its bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vidav {

class V8Value {
public:
    enum class Kind {
        boolean,
        integer,
        unsignedInteger,
        number,
        date,
        string,
        object,
        array,
        undefined,
        null
    };

    using Member = std::pair<std::string, V8Value>;
    /// An object's properties in the order read; a key may come more than once.
    using Members = std::vector<Member>;
    using Elements = std::vector<V8Value>;

    /// `undefined`.
    V8Value() = default;

    static V8Value boolean(bool value) { return {Kind::boolean, value}; }
    static V8Value integer(std::int64_t value) { return {Kind::integer, value}; }
    static V8Value unsignedInteger(std::uint64_t value) { return {Kind::unsignedInteger, value}; }
    static V8Value number(double value) { return {Kind::number, value}; }
    /// Milliseconds since 1970-01-01 UTC.
    static V8Value date(double milliseconds) { return {Kind::date, milliseconds}; }
    static V8Value string(std::string text) {
        return {Kind::string, std::make_shared<const std::string>(std::move(text))};
    }
    /// Indexes the members by name once, so a lookup in an object of many members is not a walk of them.
    static V8Value object(Members members);
    static V8Value array(Elements elements) {
        return {Kind::array, std::make_shared<const Elements>(std::move(elements))};
    }
    static V8Value null() { return {Kind::null, std::monostate{}}; }

    [[nodiscard]] Kind kind() const { return kind_; }

    [[nodiscard]] std::optional<bool> boolValue() const;
    [[nodiscard]] std::optional<std::int64_t> integerValue() const;
    [[nodiscard]] std::optional<std::uint64_t> unsignedValue() const;
    /// The text of a string; nothing for every other kind.
    [[nodiscard]] const std::string* stringValue() const;
    [[nodiscard]] const Members* members() const;
    [[nodiscard]] const Elements* elements() const;
    /// The value of the first property named `key` of an object; nothing when there is none or this is no
    /// object. Takes time in proportion to the logarithm of the object's members, whatever their number.
    [[nodiscard]] const V8Value* member(std::string_view key) const;
    /// Any numeric kind, a date included, as a double; nothing for the others.
    [[nodiscard]] std::optional<double> numberValue() const;
    /// The shared node of a string, an object or an array, the same for every reference to it; nothing for
    /// the other kinds. What walks a tree of repeated references once per node goes by.
    [[nodiscard]] const void* node() const;

    /// Same kind and equal payloads; two NaNs are equal, an integer never equals an unsigned one or a number.
    /// A node shared by both sides is equal without a walk, and a pair of nodes already found equal is not
    /// walked again, so comparing trees of repeated references takes time in proportion to their bytes.
    friend bool operator==(const V8Value& left, const V8Value& right);

private:
    // An object's members and, for more than a few, their positions ordered by name (and by position among
    // equal names), so a crafted object of very many members referred to many times costs its bytes once
    // rather than once per lookup.
    struct ObjectNode {
        Members members;
        std::vector<std::uint32_t> byName;
    };

    using Payload = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double,
                                 std::shared_ptr<const std::string>, std::shared_ptr<const ObjectNode>,
                                 std::shared_ptr<const Elements>>;

    template <typename T> V8Value(Kind kind, T payload) : kind_(kind), payload_(std::move(payload)) {}

    friend struct V8ValueEquality;

    Kind kind_ = Kind::undefined;
    Payload payload_;
};

} // namespace vidav
