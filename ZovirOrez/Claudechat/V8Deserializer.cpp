#include "ZovirOrez/Claudechat/V8Deserializer.h"

#include "ZovirOrez/Claudechat/ByteReading.h"
#include "ZovirOrez/Claudechat/UTF16Text.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace vidav::V8Deserializer {

namespace {

enum Tag : std::uint8_t {
    padding = 0x00,
    oneByteString = '"',
    beginSet = '\'',
    endSet = ',',
    nullValue = '0',
    beginMap = ';',
    endMap = ':',
    beginDenseArray = 'A',
    endDenseArray = '$',
    dateValue = 'D',
    falseValue = 'F',
    int32Value = 'I',
    doubleValue = 'N',
    utf8String = 'S',
    trueValue = 'T',
    uint32Value = 'U',
    objectReference = '^',
    undefinedValue = '_',
    beginSparseArray = 'a',
    endSparseArray = '@',
    twoByteString = 'c',
    numberObject = 'n',
    beginObject = 'o',
    endObject = '{',
    versionHeader = 0xFF,
};

std::string latin1ToUTF8(std::string_view bytes) {
    const auto high = [](char byte) { return static_cast<std::uint8_t>(byte) >= 0x80; };
    auto run = std::find_if(bytes.begin(), bytes.end(), high);
    // Most text is ASCII, and ASCII is its own UTF-8: copied in runs, not byte by byte.
    std::string text(bytes.begin(), run);
    if (run == bytes.end())
        return text;
    text.reserve(bytes.size() + (bytes.end() - run));
    while (run != bytes.end()) {
        const auto code = static_cast<std::uint8_t>(*run++);
        text.push_back(static_cast<char>(0xC0 | (code >> 6)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        const auto next = std::find_if(run, bytes.end(), high);
        text.append(run, next);
        run = next;
    }
    return text;
}

// A property key as the text JavaScript would make of it; nothing for keys that make no text here (dates,
// containers, NaN and the infinities).
std::optional<std::string> keyText(const V8Value& key) {
    using Kind = V8Value::Kind;
    switch (key.kind()) {
    case Kind::boolean:
        return *key.boolValue() ? "true" : "false";
    case Kind::integer:
        return std::to_string(*key.integerValue());
    case Kind::unsignedInteger:
        return std::to_string(*key.unsignedValue());
    case Kind::number: {
        const double number = *key.numberValue();
        if (!std::isfinite(number))
            return std::nullopt;
        char digits[32];
        std::to_chars_result written{};
        if (number == std::trunc(number) && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0)
            written = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(number));
        else
            written = std::to_chars(digits, digits + sizeof digits, number);
        return std::string(digits, written.ptr);
    }
    case Kind::string:
        return *key.stringValue();
    case Kind::undefined:
        return "undefined";
    case Kind::null:
        return "null";
    default:
        return std::nullopt;
    }
}

class Reader {
public:
    Reader(std::string_view bytes, SparseAllowance& sparse) : bytes_(bytes), sparse_(sparse) {}

    void skipVersionHeader() {
        if (pos_ < bytes_.size() && static_cast<std::uint8_t>(bytes_[pos_]) == versionHeader) {
            ++pos_;
            // At most ten bytes of version, stopping early where the bytes end.
            for (int i = 0; i < 10 && pos_ < bytes_.size(); ++i)
                if (static_cast<std::uint8_t>(bytes_[pos_++]) < 0x80)
                    break;
        }
    }

    std::optional<V8Value> readValue(int depth) {
        if (depth > maxDepth)
            return std::nullopt;
        while (pos_ < bytes_.size() && static_cast<std::uint8_t>(bytes_[pos_]) == padding)
            ++pos_;
        if (pos_ >= bytes_.size())
            return std::nullopt;
        switch (static_cast<std::uint8_t>(bytes_[pos_++])) {
        case oneByteString:
            if (auto bytes = readCountedBytes())
                return V8Value::string(latin1ToUTF8(*bytes));
            return std::nullopt;
        case utf8String:
            if (auto bytes = readCountedBytes())
                return V8Value::string(repairedUTF8(*bytes));
            return std::nullopt;
        case twoByteString: {
            auto bytes = readCountedBytes();
            auto text = bytes ? UTF16Text::toUTF8(*bytes, UTF16Text::littleEndian) : std::nullopt;
            if (text)
                return V8Value::string(std::move(*text));
            return std::nullopt;
        }
        case nullValue:
            return V8Value::null();
        case undefinedValue:
            return V8Value();
        case trueValue:
            return V8Value::boolean(true);
        case falseValue:
            return V8Value::boolean(false);
        case int32Value:
            if (const auto raw = readVarint())
                return V8Value::integer(static_cast<std::int64_t>((*raw >> 1) ^ (~(*raw & 1) + 1)));
            return std::nullopt;
        case uint32Value:
            if (const auto raw = readVarint())
                return V8Value::unsignedInteger(*raw);
            return std::nullopt;
        case doubleValue:
            if (const auto number = readDoubleBits())
                return V8Value::number(*number);
            return std::nullopt;
        case numberObject:
        case dateValue: {
            const bool isDate = static_cast<std::uint8_t>(bytes_[pos_ - 1]) == dateValue;
            const std::uint32_t id = nextId_++;
            const auto number = readDoubleBits();
            if (!number)
                return std::nullopt;
            V8Value value = isDate ? V8Value::date(*number) : V8Value::number(*number);
            idTable_[id] = value;
            return value;
        }
        case objectReference: {
            const auto id = readVarint();
            if (!id)
                return std::nullopt;
            if (*id > std::numeric_limits<std::uint32_t>::max())
                return V8Value();
            const auto found = idTable_.find(static_cast<std::uint32_t>(*id));
            return found == idTable_.end() ? V8Value() : found->second;
        }
        case beginObject:
            return readPairs(depth, endObject);
        case beginMap:
            return readPairs(depth, endMap);
        case beginSet:
            return readSet(depth);
        case beginDenseArray:
            return readDenseArray(depth);
        case beginSparseArray:
            return readSparseArray(depth);
        default:
            return std::nullopt;
        }
    }

private:
    std::optional<std::uint64_t> readVarint() { return ByteReading::longVarint(bytes_, pos_); }

    std::optional<std::string_view> readBytes(std::uint64_t count) {
        if (count > bytes_.size() - pos_)
            return std::nullopt;
        const std::string_view bytes = bytes_.substr(pos_, static_cast<std::size_t>(count));
        pos_ += bytes.size();
        return bytes;
    }

    std::optional<std::string_view> readCountedBytes() {
        const auto count = readVarint();
        return count ? readBytes(*count) : std::nullopt;
    }

    std::optional<double> readDoubleBits() {
        const auto bits = ByteReading::littleEndian(bytes_, pos_, 8);
        if (!bits)
            return std::nullopt;
        return std::bit_cast<double>(*bits);
    }

    // Before a container's next key or element: skips padding; true (having read the end tag and its
    // `trailing` varints) when the container ends here, nothing when the bytes end first or a trailing
    // varint is bad.
    std::optional<bool> atEnd(std::uint8_t endTag, int trailing) {
        while (pos_ < bytes_.size() && static_cast<std::uint8_t>(bytes_[pos_]) == padding)
            ++pos_;
        if (pos_ >= bytes_.size())
            return std::nullopt;
        if (static_cast<std::uint8_t>(bytes_[pos_]) != endTag)
            return false;
        ++pos_;
        for (int i = 0; i < trailing; ++i)
            if (!readVarint())
                return std::nullopt;
        return true;
    }

    V8Value finish(std::uint32_t id, V8Value value) {
        idTable_[id] = value;
        return value;
    }

    std::optional<V8Value> readPairs(int depth, std::uint8_t endTag) {
        const std::uint32_t id = nextId_++;
        V8Value::Members members;
        while (true) {
            const auto ended = atEnd(endTag, 1);
            if (!ended)
                return std::nullopt;
            if (*ended)
                return finish(id, V8Value::object(std::move(members)));
            auto key = readValue(depth + 1);
            if (!key)
                return std::nullopt;
            auto value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            // A key that makes no text is dropped with its value; the rest of the object stays.
            if (auto text = keyText(*key))
                members.emplace_back(std::move(*text), std::move(*value));
        }
    }

    std::optional<V8Value> readSet(int depth) {
        const std::uint32_t id = nextId_++;
        V8Value::Elements elements;
        while (true) {
            const auto ended = atEnd(endSet, 1);
            if (!ended)
                return std::nullopt;
            if (*ended)
                return finish(id, V8Value::array(std::move(elements)));
            auto element = readValue(depth + 1);
            if (!element)
                return std::nullopt;
            elements.push_back(std::move(*element));
        }
    }

    std::optional<V8Value> readDenseArray(int depth) {
        const std::uint32_t id = nextId_++;
        const auto count = readVarint();
        if (!count)
            return std::nullopt;
        V8Value::Elements elements;
        // Every element takes at least a byte, so the bytes left bound what is worth reserving.
        elements.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*count, bytes_.size() - pos_)));
        for (std::uint64_t i = 0; i < *count; ++i) {
            auto element = readValue(depth + 1);
            if (!element)
                return std::nullopt;
            elements.push_back(std::move(*element));
        }
        // Properties beside the elements are read and thrown away, but must be well formed.
        while (true) {
            const auto ended = atEnd(endDenseArray, 2);
            if (!ended)
                return std::nullopt;
            if (*ended)
                return finish(id, V8Value::array(std::move(elements)));
            const auto key = readValue(depth + 1);
            if (!key || !keyText(*key) || !readValue(depth + 1))
                return std::nullopt;
        }
    }

    static std::optional<std::uint64_t> coerceIndex(const V8Value& key) {
        if (const auto number = key.integerValue())
            return *number >= 0 ? std::optional<std::uint64_t>(*number) : std::nullopt;
        if (const auto number = key.unsignedValue())
            return *number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? number
                       : std::nullopt;
        const std::string* text = key.stringValue();
        if (text == nullptr || text->empty() || (text->size() > 1 && (*text)[0] == '0'))
            return std::nullopt;
        std::int64_t index = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), index);
        if (error != std::errc() || end != text->data() + text->size() || index < 0 || (*text)[0] == '-')
            return std::nullopt;
        return static_cast<std::uint64_t>(index);
    }

    std::optional<V8Value> readSparseArray(int depth) {
        const std::uint32_t id = nextId_++;
        const auto length = readVarint();
        if (!length)
            return std::nullopt;
        const std::size_t slots = static_cast<std::size_t>(std::min<std::uint64_t>(*length, maxSparseSlots));
        if (slots > sparse_.remaining)
            return std::nullopt;
        sparse_.remaining -= slots;
        V8Value::Elements elements(slots);
        while (true) {
            const auto ended = atEnd(endSparseArray, 2);
            if (!ended)
                return std::nullopt;
            if (*ended)
                return finish(id, V8Value::array(std::move(elements)));
            const auto key = readValue(depth + 1);
            if (!key)
                return std::nullopt;
            auto value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            if (const auto index = coerceIndex(*key); index && *index < slots)
                elements[static_cast<std::size_t>(*index)] = std::move(*value);
        }
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::uint32_t nextId_ = 0;
    std::unordered_map<std::uint32_t, V8Value> idTable_;
    SparseAllowance& sparse_;
};

} // namespace

std::optional<V8Value> deserialize(std::string_view bytes, SparseAllowance& allowance) {
    Reader reader(bytes, allowance);
    reader.skipVersionHeader();
    return reader.readValue(0);
}

std::optional<V8Value> deserialize(std::string_view bytes) {
    SparseAllowance allowance;
    return deserialize(bytes, allowance);
}

} // namespace vidav::V8Deserializer
