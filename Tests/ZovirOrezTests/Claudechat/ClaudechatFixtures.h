// The chat store fixtures that real programs wrote (scripts/make-chat-fixtures), and the ways the readers'
// tests look at them.
#pragma once

#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Claudechat/LevelDBLog.h"
#include "ZovirOrez/Claudechat/LevelDBTable.h"
#include "ZovirOrez/Claudechat/V8Value.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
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

inline LevelDBSequencedEntry put(std::string key, std::uint64_t sequence, std::string value) {
    return {std::move(key), sequence, LevelDBOp::put(std::move(value))};
}

inline LevelDBSequencedEntry deletion(std::string key, std::uint64_t sequence) {
    return {std::move(key), sequence, LevelDBOp::deletion()};
}

} // namespace vidav::testing
