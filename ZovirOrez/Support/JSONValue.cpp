#include "ZovirOrez/Support/JSONValue.h"

#include "ZovirOrez/Support/JSONMemberSelection.h"
#include "ZovirOrez/Support/JSONTextReader.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

template class nlohmann::basic_json<vidav::JSONObjectMap>;

namespace vidav {
namespace {

/// The code unit of the escape "\uXXXX" that starts at `at`, or -1 when no such escape starts there.
long escapedCodeUnit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    return jsonHexQuad(text, at + 2);
}

bool isHighSurrogate(long unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(long unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

/// Whether arrays and objects nest deeper than `limit` anywhere in the text, brackets inside strings aside.
/// Malformed input gets some depth: this names why a parse failed, it decides nothing else.
bool nestsDeeperThan(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '"')
                inString = false;
            else if (c == '\\')
                ++i;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

/// Builds the value behind the reader, which decodes every value, as the library's own builder does (a key
/// written twice keeps its first place and takes its last value), but a long string's decoded bytes are
/// moved into the value rather than copied: the megabyte of a Write's content is not made twice.
class ValueBuilder {
public:
    static constexpr bool decodesValues = true;
    explicit ValueBuilder(JSONValue& into) : root_(into) {}

    bool null() { return place(nullptr); }
    bool boolean(bool value) { return place(value); }
    bool number_integer(JSONValue::number_integer_t value) { return place(value); }
    bool number_unsigned(JSONValue::number_unsigned_t value) { return place(value); }
    bool number_float(JSONValue::number_float_t value, const std::string&) { return place(value); }
    bool string(std::string& value) {
        // A short one is copied, so that the reader's buffer keeps its room for the strings after it.
        return value.size() >= movedStringBytes ? place(std::move(value)) : place(value);
    }
    bool start_object(std::size_t) { return open(JSONValue::value_t::object); }
    bool key(const std::string& name) {
        member_ = &open_.back()->get_ref<JSONValue::object_t&>()[name];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JSONValue::value_t::array); }
    bool end_array() { return close(); }

private:
    static constexpr std::size_t movedStringBytes = 4096;

    /// Where a value just read goes: the root, the end of the open array, or the open object's member
    /// named last.
    template <typename Value> JSONValue* placed(Value&& value) {
        if (open_.empty()) {
            root_ = JSONValue(std::forward<Value>(value));
            return &root_;
        }
        if (open_.back()->is_array()) {
            auto& array = open_.back()->get_ref<JSONValue::array_t&>();
            array.emplace_back(std::forward<Value>(value));
            return &array.back();
        }
        *member_ = JSONValue(std::forward<Value>(value));
        return member_;
    }
    template <typename Value> bool place(Value&& value) {
        placed(std::forward<Value>(value));
        return true;
    }
    bool open(JSONValue::value_t kind) {
        open_.push_back(placed(kind));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    JSONValue& root_;
    /// The arrays and objects being read, innermost last; each stays where it is until it is closed.
    std::vector<JSONValue*> open_;
    JSONValue* member_ = nullptr;
};

/// The value builder fed only the members a selection names: the events of every other member's value are
/// passed over, so that value is never made. The reader checks those bytes all the same.
class SelectedValueBuilder {
public:
    SelectedValueBuilder(JSONValue& into, std::span<const JSONMemberSelection> selection)
        : builder_(into), next_(selection) {}

    bool null() { return take() ? builder_.null() : true; }
    bool boolean(bool value) { return take() ? builder_.boolean(value) : true; }
    bool number_integer(std::int64_t value) { return take() ? builder_.number_integer(value) : true; }
    bool number_unsigned(std::uint64_t value) { return take() ? builder_.number_unsigned(value) : true; }
    bool number_float(double value, const std::string& text) {
        return take() ? builder_.number_float(value, text) : true;
    }
    bool string(std::string& value) { return take() ? builder_.string(value) : true; }
    /// A string passed over is only checked: the megabyte of a Write's content nobody looks at is not
    /// decoded.
    bool decodesNextValue() const { return passing_ == 0 && !skipNext_; }
    bool start_object(std::size_t size) { return open(next_) ? builder_.start_object(size) : true; }
    bool start_array(std::size_t size) { return open({}) ? builder_.start_array(size) : true; }
    bool end_object() { return close() ? builder_.end_object() : true; }
    bool end_array() { return close() ? builder_.end_array() : true; }

    bool key(std::string& key) {
        if (passing_ > 0)
            return true;
        const std::span<const JSONMemberSelection> members = selections_.back();
        if (members.empty()) {
            next_ = {};
            return builder_.key(key);
        }
        // Most keys of a record are none of the few looked at: their first byte tells them apart.
        for (const JSONMemberSelection& member : members)
            if (member.key.size() == key.size() && (key.empty() || member.key[0] == key[0]) &&
                member.key == key) {
                next_ = member.members;
                return builder_.key(key);
            }
        skipNext_ = true;
        return true;
    }

private:
    /// Whether the scalar just read is built.
    bool take() {
        next_ = {};
        if (passing_ > 0)
            return false;
        return !std::exchange(skipNext_, false);
    }
    /// Whether the container just opened is built; one that is not is passed over to its end.
    bool open(std::span<const JSONMemberSelection> members) {
        next_ = {};
        if (passing_ > 0 || std::exchange(skipNext_, false)) {
            ++passing_;
            return false;
        }
        selections_.push_back(members);
        return true;
    }
    bool close() {
        if (passing_ > 0) {
            --passing_;
            return false;
        }
        selections_.pop_back();
        return true;
    }

    ValueBuilder builder_;
    // The members kept of each container being built (none named: all of them), the selection for the value
    // after the key just read, whether that value is passed over, and how deep the reader stands in a
    // container being passed over.
    std::vector<std::span<const JSONMemberSelection>> selections_;
    std::span<const JSONMemberSelection> next_;
    bool skipNext_ = false;
    std::size_t passing_ = 0;
};

/// One pass over the text: the value, or why the reader stopped. Any NUL byte is refused where it stands:
/// the grammar allows none, inside a string or out.
template <class Builder, class... Selection>
JSONTextFailure parseOnce(std::string_view text, std::size_t maxDepth, JSONValue& value,
                          const Selection&... selection) {
    Builder builder(value, selection...);
    JSONTextReader reader(text, builder, maxDepth);
    return reader.read() ? JSONTextFailure::none : reader.failure();
}

/// The value, or nothing; the text is read once unless an unpaired surrogate escape has to be repaired first.
template <class Builder, class... Selection>
std::optional<JSONValue> parseWithRepair(std::string_view text, std::size_t maxDepth,
                                         const Selection&... selection) {
    JSONValue value;
    JSONTextFailure failure = parseOnce<Builder>(text, maxDepth, value, selection...);
    if (failure == JSONTextFailure::unpairedSurrogate)
        if (const auto repaired = repairedSurrogateEscapes(text)) {
            value = JSONValue();
            failure = parseOnce<Builder>(*repaired, maxDepth, value, selection...);
        }
    if (failure != JSONTextFailure::none)
        return std::nullopt;
    return value;
}

} // namespace

// Reads strings exactly as the parser does on valid JSON (a backslash always escapes the next character).
std::optional<std::string> repairedSurrogateEscapes(std::string_view text) {
    std::optional<std::string> repaired;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!inString) {
            inString = c == '"';
            continue;
        }
        if (c == '"') {
            inString = false;
        } else if (c == '\\') {
            const long unit = escapedCodeUnit(text, i);
            if (isHighSurrogate(unit) && isLowSurrogate(escapedCodeUnit(text, i + 6))) {
                i += 11;
            } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
                if (!repaired)
                    repaired.emplace(text);
                repaired->replace(i, 6, "\\ufffd");
                i += 5;
            } else {
                ++i; // the escaped character; the hex digits of any other \u escape hold no quote
            }
        }
    }
    return repaired;
}

std::expected<JSONValue, JSONParseError> parseJSON(std::string_view text, std::size_t maxDepth) {
    if (auto value = parseWithRepair<ValueBuilder>(text, maxDepth))
        return std::move(*value);
    // Why it failed takes one more pass, paid only by input that is refused.
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(JSONParseError{JSONParseError::Kind::syntax, "holds a NUL byte"});
    if (nestsDeeperThan(text, maxDepth))
        return std::unexpected(JSONParseError{JSONParseError::Kind::tooDeep,
                                              "nested deeper than " + std::to_string(maxDepth) + " levels"});
    return std::unexpected(JSONParseError{JSONParseError::Kind::syntax, "not valid JSON"});
}

std::optional<JSONValue> parseJSONQuietly(std::string_view text, std::size_t maxDepth) {
    return parseWithRepair<ValueBuilder>(text, maxDepth);
}

std::optional<JSONValue> parseJSONMembersQuietly(std::string_view text,
                                                 std::span<const JSONMemberSelection> selection,
                                                 std::size_t maxDepth) {
    return parseWithRepair<SelectedValueBuilder>(text, maxDepth, selection);
}

std::string compactJSON(const JSONValue& value) {
    return value.dump(-1, ' ', false, JSONValue::error_handler_t::replace);
}

const JSONValue* jsonMember(const JSONValue& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace vidav
