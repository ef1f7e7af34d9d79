// The chat store fixtures that real programs wrote (scripts/make-chat-fixtures), and the ways the readers'
// tests look at them.
#pragma once

#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Claudechat/LevelDBLog.h"
#include "ZovirOrez/Claudechat/LevelDBTable.h"
#include "ZovirOrez/Claudechat/V8Value.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::testing {

inline std::filesystem::path chatFixture(std::string_view relative) {
    return std::filesystem::path(paths::ownFixtures) / "Claudechat" / relative;
}

/// The folder's files of one kind ("ldb" or "log") in the order LevelDB numbered them.
inline std::vector<std::filesystem::path> levelDBFiles(const std::filesystem::path& folder,
                                                       std::string_view kind) {
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        if (item.path().extension() == "." + std::string(kind))
            files.push_back(item.path());
    std::sort(files.begin(), files.end());
    return files;
}

/// Every table's entries, then every log's: the order in which a later entry of an equal sequence wins.
inline std::vector<LevelDBSequencedEntry> folderEntries(const std::filesystem::path& folder) {
    std::vector<LevelDBSequencedEntry> entries;
    for (const auto& table : levelDBFiles(folder, "ldb")) {
        auto read = LevelDBTable::read(table.string()).value();
        entries.insert(entries.end(), read.begin(), read.end());
    }
    for (const auto& log : levelDBFiles(folder, "log")) {
        auto read = LevelDBLog::readSequenced(log.string()).value();
        entries.insert(entries.end(), read.begin(), read.end());
    }
    return entries;
}

/// A decoded value in the JSON form the V8 fixtures were written in: a date as {"$date": milliseconds},
/// undefined as {"$undefined": true}.
inline JSONValue v8JSON(const V8Value& value) {
    using Kind = V8Value::Kind;
    switch (value.kind()) {
    case Kind::boolean:
        return *value.boolValue();
    case Kind::integer:
        return *value.integerValue();
    case Kind::unsignedInteger:
        return *value.unsignedValue();
    case Kind::number:
        return *value.numberValue();
    case Kind::date:
        return JSONValue{{"$date", *value.numberValue()}};
    case Kind::string:
        return *value.stringValue();
    case Kind::object: {
        JSONValue object = JSONValue::object();
        for (const auto& [key, member] : *value.members())
            object[key] = v8JSON(member);
        return object;
    }
    case Kind::array: {
        JSONValue array = JSONValue::array();
        for (const auto& element : *value.elements())
            array.push_back(v8JSON(element));
        return array;
    }
    case Kind::undefined:
        return JSONValue{{"$undefined", true}};
    case Kind::null:
        return nullptr;
    }
    return nullptr;
}

/// v8JSON's inverse: whole numbers as `integer`, others as `number`, {"$date": ms} as a date,
/// {"$undefined": true} as undefined. Objects keep the JSON text's key order.
inline V8Value v8Value(const JSONValue& json) {
    if (json.is_boolean())
        return V8Value::boolean(json.get<bool>());
    if (json.is_number_integer())
        return V8Value::integer(json.get<std::int64_t>());
    if (json.is_number())
        return V8Value::number(json.get<double>());
    if (json.is_string())
        return V8Value::string(json.get<std::string>());
    if (json.is_null())
        return V8Value::null();
    if (json.is_array()) {
        V8Value::Elements elements;
        for (const auto& element : json)
            elements.push_back(v8Value(element));
        return V8Value::array(std::move(elements));
    }
    if (json.size() == 1 && json.contains("$date"))
        return V8Value::date(json["$date"].get<double>());
    if (json.size() == 1 && json.contains("$undefined"))
        return V8Value();
    V8Value::Members members;
    for (const auto& [key, member] : json.items())
        members.emplace_back(key, v8Value(member));
    return V8Value::object(std::move(members));
}

/// v8Value of a JSON text; fails the test when the text is no JSON.
inline V8Value v8(std::string_view json) {
    auto parsed = parseJSON(std::string(json));
    EXPECT_TRUE(parsed) << json;
    return parsed ? v8Value(*parsed) : V8Value();
}

/// Bytes written as hex pairs, blanks ignored: "05 FF 0F".
inline std::string hexBytes(std::string_view hex) {
    std::string bytes;
    std::string pair;
    for (const char digit : hex) {
        if (digit == ' ')
            continue;
        pair += digit;
        if (pair.size() == 2) {
            bytes.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
            pair.clear();
        }
    }
    return bytes;
}

/// A base-128 varint, as LevelDB and V8 write them.
inline std::string varint(std::uint64_t value) {
    std::string bytes;
    while (value >= 0x80) {
        bytes.push_back(static_cast<char>(value | 0x80));
        value >>= 7;
    }
    bytes.push_back(static_cast<char>(value));
    return bytes;
}

inline std::string littleEndian(std::uint64_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text.push_back(static_cast<char>(value >> (8 * i)));
    return text;
}

// A log record as LevelDB writes it; the checksum stays zero, as no reader compares it.
inline std::string logRecord(std::uint8_t type, std::string_view payload) {
    std::string record(4, '\0');
    record.push_back(static_cast<char>(payload.size() & 0xFF));
    record.push_back(static_cast<char>(payload.size() >> 8));
    record.push_back(static_cast<char>(type));
    record.append(payload);
    return record;
}

/// A write batch of puts (value given) and deletions (no value); `tag` overrides every record's tag.
struct BatchRecord {
    std::string key;
    std::optional<std::string> value;
};
inline std::string writeBatch(std::uint64_t first, const std::vector<BatchRecord>& records, int tag = -1) {
    std::string batch = littleEndian(first, 8) + littleEndian(records.size(), 4);
    for (const auto& record : records) {
        batch.push_back(static_cast<char>(tag >= 0 ? tag : record.value ? 1 : 0));
        batch += varint(record.key.size()) + record.key;
        if (record.value)
            batch += varint(record.value->size()) + *record.value;
    }
    return batch;
}

// Chromium's IndexedDB key coding, for keys made by hand.
inline std::string utf16BigEndian(std::string_view ascii) {
    std::string bytes;
    for (const char letter : ascii) {
        bytes.push_back('\0');
        bytes.push_back(letter);
    }
    return bytes;
}

inline std::string withLength(std::string_view ascii) {
    return std::string(1, static_cast<char>(ascii.size())) + utf16BigEndian(ascii);
}

/// A key prefix of one-byte ids: prefix byte 0x00.
inline std::string keyPrefix(std::uint8_t database, std::uint8_t objectStore, std::uint8_t index) {
    return std::string{'\0', static_cast<char>(database), static_cast<char>(objectStore),
                       static_cast<char>(index)};
}

inline std::string databaseNameKey(std::string_view name) {
    return keyPrefix(0, 0, 0) + "\xC9" + withLength("https_claude.ai_0") + withLength(name);
}

inline std::string objectStoreNameKey(std::uint8_t database, std::uint8_t objectStore, char field = '\0') {
    return keyPrefix(database, 0, 0) + "\x32" + std::string{static_cast<char>(objectStore), field};
}

inline std::string textRecordKey(std::uint8_t database, std::uint8_t objectStore,
                                 std::string_view primaryKey) {
    return keyPrefix(database, objectStore, 1) + "\x01" + withLength(primaryKey);
}

/// V8's serialization of a value (ASCII texts, dense arrays), with its version header, as the readers take
/// it.
inline std::string v8Bytes(const V8Value& value) {
    std::string bytes;
    const auto write = [&](const auto& self, const V8Value& v) -> void {
        using Kind = V8Value::Kind;
        const auto text = [&](std::string_view t) { bytes += '"' + varint(t.size()) + std::string(t); };
        const auto number = [&](char tag, double d) {
            bytes += tag;
            std::uint64_t bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            bytes += littleEndian(bits, 8);
        };
        switch (v.kind()) {
        case Kind::boolean:
            bytes += *v.boolValue() ? 'T' : 'F';
            return;
        case Kind::integer: {
            const std::int64_t i = *v.integerValue();
            bytes += 'I' + varint((static_cast<std::uint64_t>(i) << 1) ^ static_cast<std::uint64_t>(i >> 63));
            return;
        }
        case Kind::unsignedInteger:
            bytes += 'U' + varint(*v.unsignedValue());
            return;
        case Kind::number:
            number('N', *v.numberValue());
            return;
        case Kind::date:
            number('D', *v.numberValue());
            return;
        case Kind::string:
            text(*v.stringValue());
            return;
        case Kind::object:
            bytes += 'o';
            for (const auto& [key, member] : *v.members()) {
                text(key);
                self(self, member);
            }
            bytes += '{' + varint(v.members()->size());
            return;
        case Kind::array:
            bytes += 'A' + varint(v.elements()->size());
            for (const auto& element : *v.elements())
                self(self, element);
            bytes += '$' + varint(0) + varint(v.elements()->size());
            return;
        case Kind::undefined:
            bytes += '_';
            return;
        case Kind::null:
            bytes += '0';
            return;
        }
    };
    write(write, value);
    return "\xFF\x0F" + bytes;
}

/// An IndexedDB record's value: the record's version, then the serialization.
inline std::string idbRecordValue(const V8Value& value) {
    return "\x05" + v8Bytes(value);
}

inline LevelDBSequencedEntry put(std::string key, std::uint64_t sequence, std::string value) {
    return {std::move(key), sequence, LevelDBOp::put(std::move(value))};
}

inline LevelDBSequencedEntry deletion(std::string key, std::uint64_t sequence) {
    return {std::move(key), sequence, LevelDBOp::deletion()};
}

} // namespace vidav::testing
