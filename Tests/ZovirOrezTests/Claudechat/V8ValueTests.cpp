// The IndexedDB value envelope and the V8 value reader, against node's v8.serialize and hand-made bytes.
#include "ClaudechatFixtures.h"
#include "ZovirOrez/Claudechat/IDBValueEnvelope.h"
#include "ZovirOrez/Claudechat/V8Deserializer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace vidav {
namespace {

using testing::hexBytes;
using testing::varint;

std::string doubleBytes(double number) {
    const auto bits = std::bit_cast<std::uint64_t>(number);
    std::string bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<char>(bits >> (8 * i)));
    return bytes;
}

// A Snappy block of one literal.
std::string snappyLiteral(std::string_view bytes) {
    std::string block = varint(bytes.size());
    const std::size_t lengthMinusOne = bytes.size() - 1;
    if (lengthMinusOne < 60) {
        block.push_back(static_cast<char>(lengthMinusOne << 2));
    } else {
        block.push_back(static_cast<char>(0xF4));
        block.push_back(static_cast<char>(lengthMinusOne & 0xFF));
        block.push_back(static_cast<char>(lengthMinusOne >> 8));
    }
    return block + std::string(bytes);
}

// `envelope` wrapped `times` more times in Snappy-compressed wrapper-17 envelopes.
std::string compressedWrappings(std::string envelope, int times) {
    for (int i = 0; i < times; ++i)
        envelope = hexBytes("FF 11 02") + snappyLiteral(envelope);
    return envelope;
}

std::string key(char letter) {
    return std::string("S") + varint(1) + letter;
}

V8Value members(V8Value::Members members) {
    return V8Value::object(std::move(members));
}

TEST(V8ValueTest, NodesV8SerializeOutputDecodesToTheValuesWritten) {
    for (const char* name : {"one-byte-string", "two-byte-string", "two-byte-padded", "holes", "map", "set",
                             "date", "used-twice", "nesting", "numbers"}) {
        SCOPED_TRACE(name);
        const auto bytes = testing::readFile(testing::chatFixture(std::string("V8/") + name + ".bin"));
        const auto value = V8Deserializer::deserialize(bytes);
        ASSERT_TRUE(value);
        EXPECT_EQ(
            testing::v8JSON(*value),
            parseJSON(testing::readFile(testing::chatFixture(std::string("V8/") + name + ".json"))).value());
    }
    // The object written twice is one node, not a copy.
    const auto twice =
        V8Deserializer::deserialize(testing::readFile(testing::chatFixture("V8/used-twice.bin")));
    ASSERT_TRUE(twice && twice->member("first") && twice->member("second"));
    EXPECT_EQ(twice->member("first")->members(), twice->member("second")->members());
}

TEST(V8ValueTest, TheEnvelopeIsUnpackedLevelByLevel) {
    const std::string padding12(12, '\x07');
    const std::string trueValue = hexBytes("FF 0F 54");
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<V8Value> expected;
    };
    const std::vector<Case> cases = {
        {"record version 5, wrapper 15, V8 15, true", hexBytes("05 FF 0F FF 0F 54"), V8Value::boolean(true)},
        {"no record version", hexBytes("FF 0F 54"), V8Value::boolean(true)},
        {"a record version and nothing after it", hexBytes("05"), std::nullopt},
        {"a record version cut off", hexBytes("85"), std::nullopt},
        {"no wrapper tag after the record version", hexBytes("05 0F 54"), std::nullopt},
        {"no bytes", "", std::nullopt},
        {"wrapper 21 with 0xFE and 12 bytes", hexBytes("FF 15 FE") + padding12 + trueValue,
         V8Value::boolean(true)},
        {"wrapper 21 with 0xFD", hexBytes("FF 15 FD") + padding12 + trueValue, std::nullopt},
        {"wrapper 21 with 11 bytes after 0xFE", hexBytes("FF 15 FE") + padding12.substr(1), std::nullopt},
        {"wrapper 17 then 1: held in a blob file", hexBytes("01 FF 11 01 00 00"), std::nullopt},
        {"wrapper 17 then a bad Snappy block", hexBytes("FF 11 02 05 00 61"), std::nullopt},
        {"seven compressed levels", compressedWrappings(trueValue, 7), V8Value::boolean(true)},
        {"eight compressed levels", compressedWrappings(trueValue, 8), std::nullopt},
        {"compressed wrapper 21 inside", compressedWrappings(hexBytes("FF 15 FE") + padding12 + trueValue, 1),
         V8Value::boolean(true)},
        {"a Snappy block announcing 2^35 - 1 bytes", hexBytes("FF 11 02 FF FF FF FF 7F 00 61"), std::nullopt},
        {"a 0xFF tag inside a value", hexBytes("FF 0F FF 0F FF"), std::nullopt},
        {"bytes after the value are ignored", hexBytes("FF 0F 54 99 99"), V8Value::boolean(true)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(IDBValueEnvelope::decodeWrappedValue(test.bytes), test.expected);
    }
}

TEST(V8ValueTest, AllLevelsOfOneDecodeShareOneAllowanceOfDecompressedBytes) {
    const std::string threeLevels = compressedWrappings(hexBytes("FF 0F 54"), 3);
    // The outer level decompresses the 13-byte envelope inside it, that one 8 bytes, and that one the 3 bytes
    // of the bare value.
    const std::size_t produced = 13 + 8 + 3;
    Snappy::Allowance enough{produced};
    EXPECT_EQ(IDBValueEnvelope::decodeWrappedValue(threeLevels, enough), V8Value::boolean(true));
    EXPECT_EQ(enough.remaining, 0U);
    Snappy::Allowance short_{produced - 1};
    EXPECT_EQ(IDBValueEnvelope::decodeWrappedValue(threeLevels, short_), std::nullopt);
}

TEST(V8ValueTest, HandMadeValuesDecodeAsTheFormatSays) {
    const std::string end1 = varint(1);
    const V8Value yes = V8Value::boolean(true);
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<V8Value> expected;
    };
    const std::vector<Case> cases = {
        {"int zigzag", "I" + varint(3), V8Value::integer(-2)},
        {"uint", "U" + varint(3), V8Value::unsignedInteger(3)},
        {"double", "N" + doubleBytes(1.5), V8Value::number(1.5)},
        {"double cut off", "N" + doubleBytes(1.5).substr(0, 7), std::nullopt},
        {"varint cut off", hexBytes("49 80"), std::nullopt},
        {"varint of eleven bytes", "U" + std::string(10, '\x80') + hexBytes("01"), std::nullopt},
        {"one-byte string is Latin-1", hexBytes("22 02 E9 41"),
         V8Value::string("\xC3\xA9"
                         "A")},
        {"UTF-8 string repaired", hexBytes("53 02 C3 28"), V8Value::string("\xEF\xBF\xBD(")},
        {"two-byte string with an unpaired surrogate", hexBytes("63 02 00 D8"), std::nullopt},
        {"a count past the bytes", hexBytes("53 05 41"), std::nullopt},
        {"an unknown tag", "?", std::nullopt},
        {"only padding", hexBytes("00 00"), std::nullopt},
        {"keys 1, a, 2 and 2.5; a date key dropped",
         "o" + ("I" + varint(2)) + "T" + key('a') + "T" + ("N" + doubleBytes(2.0)) + "T" +
             ("N" + doubleBytes(2.5)) + "T" + ("D" + doubleBytes(0)) + "T" + "{" + varint(5),
         members({{"1", yes}, {"a", yes}, {"2", yes}, {"2.5", yes}})},
        {"keys true, null, undefined, a large uint",
         "o" + std::string("TT0T_T") + "U" + varint(18446744073709551615ULL) + "T" + "{" + varint(4),
         members({{"true", yes}, {"null", yes}, {"undefined", yes}, {"18446744073709551615", yes}})},
        {"a NaN key dropped", "o" + ("N" + doubleBytes(std::nan(""))) + "T" + key('b') + "T{" + end1,
         members({{"b", yes}})},
        {"a map's keys become texts", ";" + ("I" + varint(4)) + key('x') + ":" + varint(2),
         members({{"2", V8Value::string("x")}})},
        {"a dense array's property keyed by an object",
         "A" + varint(2) + "TT" + "o{" + varint(0) + "T$" + varint(1) + varint(2), std::nullopt},
        {"a dense array's text-keyed property is read and thrown away",
         "A" + varint(2) + "TT" + key('x') + "F$" + varint(1) + varint(2), V8Value::array({yes, yes})},
        {"a dense array announcing more than there is", "A" + varint(1000000) + "T", std::nullopt},
        {"a sparse array: text 2, text 02, int 7",
         "a" + varint(5) + (std::string("\"") + varint(1) + "2") + key('x') +
             (std::string("\"") + varint(2) + "02") + key('y') + ("I" + varint(14)) + key('z') + "@" +
             varint(3) + varint(5),
         V8Value::array({{}, {}, V8Value::string("x"), {}, {}})},
        {"a set keeps its elements in order", "'" + key('x') + "TF," + varint(3),
         V8Value::array({V8Value::string("x"), yes, V8Value::boolean(false)})},
        {"a reference to the unfinished object itself", "o" + key('p') + "^" + varint(0) + "{" + end1,
         members({{"p", V8Value()}})},
        {"a reference to an earlier array",
         "o" + key('a') + "A" + varint(1) + "T$" + varint(0) + varint(1) + key('b') + "^" + varint(1) + "{" +
             varint(2),
         members({{"a", V8Value::array({yes})}, {"b", V8Value::array({yes})}})},
        {"a reference to nothing stored", "^" + varint(9), V8Value()},
        {"a reference past 32 bits", "^" + varint(1ULL << 33), V8Value()},
        {"a date and a number object take ids",
         "A" + varint(3) + "D" + doubleBytes(5) + "n" + doubleBytes(6) + "^" + varint(2) + "$" + varint(0) +
             varint(3),
         V8Value::array({V8Value::date(5), V8Value::number(6), V8Value::number(6)})},
        {"padding before a two-byte string and between pairs",
         "o" + std::string(1, '\0') + key('a') + std::string(2, '\0') + hexBytes("63 02 41 00") +
             std::string(1, '\0') + "{" + end1,
         members({{"a", V8Value::string("A")}})},
        {"an object without its end", "o" + key('a') + "T", std::nullopt},
        {"an end tag whose count is cut off", "o" + key('a') + "T{" + hexBytes("80"), std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(V8Deserializer::deserialize(test.bytes), test.expected);
    }
}

TEST(V8ValueTest, NestingStopsAt512Levels) {
    const auto nested = [](int arrays) {
        std::string bytes;
        for (int i = 1; i < arrays; ++i)
            bytes += "A" + varint(1);
        bytes += "A" + varint(0) + "$" + varint(0) + varint(0);
        for (int i = 1; i < arrays; ++i)
            bytes += "$" + varint(0) + varint(1);
        return bytes;
    };
    EXPECT_TRUE(V8Deserializer::deserialize(nested(513)));
    EXPECT_FALSE(V8Deserializer::deserialize(nested(514)));
}

TEST(V8ValueTest, SparseArraysAreCappedPerArrayAndPerRead) {
    const auto sparse = [](std::uint64_t length) {
        return "a" + varint(length) + "@" + varint(0) + varint(length);
    };
    const auto big = V8Deserializer::deserialize(sparse(3000000));
    ASSERT_TRUE(big && big->elements());
    EXPECT_EQ(big->elements()->size(), 1048576U);
    const auto several = [&](int count, std::uint64_t length) {
        std::string bytes = "A" + varint(static_cast<std::uint64_t>(count));
        for (int i = 0; i < count; ++i)
            bytes += sparse(length);
        return bytes + "$" + varint(0) + varint(static_cast<std::uint64_t>(count));
    };
    EXPECT_TRUE(V8Deserializer::deserialize(several(4, 262144)));
    EXPECT_FALSE(V8Deserializer::deserialize(several(5, 262144)));
    // The values of one read share the slots: a log of values announcing a million slots each gets one of
    // them, whether bare or in their envelopes.
    V8Deserializer::SparseAllowance read;
    EXPECT_TRUE(V8Deserializer::deserialize(several(2, 524288), read));
    EXPECT_FALSE(V8Deserializer::deserialize(sparse(1), read));
    V8Deserializer::SparseAllowance enveloped;
    const std::string value = hexBytes("FF 0F") + sparse(1048576);
    EXPECT_TRUE(IDBValueEnvelope::decodeWrappedValue(value, enveloped));
    EXPECT_EQ(enveloped.remaining, 0U);
    EXPECT_FALSE(IDBValueEnvelope::decodeWrappedValue(value, enveloped));
    EXPECT_TRUE(IDBValueEnvelope::decodeWrappedValue(value)) << "a decode alone has an allowance of its own";
}

TEST(V8ValueTest, RepeatedReferencesStayLinearToDecodeAndCompare) {
    // Forty levels of [x, ^x]: written out in full the tree would have 2^40 leaves.
    const auto levels = [](std::string innermost) {
        std::string bytes;
        for (int level = 0; level < 40; ++level)
            bytes += "A" + varint(2);
        bytes += innermost;
        for (int level = 39; level >= 0; --level)
            bytes += "^" + varint(static_cast<std::uint64_t>(level + 1)) + "$" + varint(0) + varint(2);
        return bytes;
    };
    const auto left = V8Deserializer::deserialize(levels("A" + varint(0) + "$" + varint(0) + varint(0)));
    const auto right = V8Deserializer::deserialize(levels("A" + varint(0) + "$" + varint(0) + varint(0)));
    const auto other = V8Deserializer::deserialize(levels("A" + varint(1) + "T$" + varint(0) + varint(1)));
    ASSERT_TRUE(left && right && other);
    EXPECT_EQ(*left, *right);
    EXPECT_NE(*left, *other);
}

TEST(V8ValueTest, AMemberIsTheFirstPairOfItsKeyHoweverManyTheObjectHas) {
    // Objects of a few members and of many, whose lookups go by name: the first pair of a key counts.
    for (const std::size_t size : {3, 8, 9, 1000}) {
        SCOPED_TRACE(size);
        V8Value::Members all;
        for (std::size_t i = 0; i < size; ++i)
            all.emplace_back(i % 2 == 0 ? "even" : "k" + std::to_string(size - i),
                             V8Value::integer(static_cast<std::int64_t>(i)));
        all.emplace_back("even", V8Value::string("late"));
        all.emplace_back("", V8Value::string("empty"));
        const V8Value object = V8Value::object(std::move(all));
        EXPECT_EQ(object.member("even"), &object.members()->front().second);
        EXPECT_EQ(*object.member(""), V8Value::string("empty"));
        EXPECT_EQ(*object.member("k" + std::to_string(size - 1)), V8Value::integer(1));
        EXPECT_EQ(object.member("evem"), nullptr);
        EXPECT_EQ(object.member("evenx"), nullptr);
        EXPECT_EQ(object.member("k0"), nullptr);
    }
    EXPECT_EQ(V8Value::array({V8Value::integer(1)}).member("0"), nullptr);
}

TEST(V8ValueTest, EqualityMembersAndNumbers) {
    const auto object = V8Deserializer::deserialize("o" + key('k') + "I" + varint(2) + key('k') + "I" +
                                                    varint(4) + "{" + varint(2));
    ASSERT_TRUE(object);
    ASSERT_TRUE(object->member("k"));
    EXPECT_EQ(*object->member("k"), V8Value::integer(1));
    EXPECT_EQ(object->member("missing"), nullptr);
    EXPECT_EQ(V8Value::string("k").member("k"), nullptr);
    EXPECT_EQ(V8Value::unsignedInteger(std::numeric_limits<std::uint64_t>::max()).numberValue(),
              18446744073709551615.0);
    EXPECT_EQ(V8Value::date(12.5).numberValue(), 12.5);
    EXPECT_EQ(V8Value::string("1").numberValue(), std::nullopt);
    EXPECT_EQ(V8Value::number(std::nan("")), V8Value::number(std::nan("")));
    EXPECT_EQ(V8Value::date(std::nan("")), V8Value::date(std::nan("")));
    EXPECT_NE(V8Value::integer(1), V8Value::unsignedInteger(1));
    EXPECT_NE(V8Value::integer(1), V8Value::number(1));
    EXPECT_NE(V8Value::number(1), V8Value::date(1));
    EXPECT_NE(members({{"a", V8Value()}}), members({{"b", V8Value()}}));
    EXPECT_NE(V8Value::array({V8Value()}), V8Value::array({V8Value(), V8Value()}));
    EXPECT_NE(V8Value(), V8Value::null());
}

} // namespace
} // namespace vidav
