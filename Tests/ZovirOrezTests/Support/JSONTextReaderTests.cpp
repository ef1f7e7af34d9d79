// The string check of a reader that does not decode passes over whole blocks of 64 bytes, escapes of
// characters by their codes included: against a reading of the same bytes escape by escape, it must pass
// only what that reading passes, stop where it stops (or leave it the rest), and, where the blocks reach,
// not stop short.
#include "ZovirOrez/Support/JSONTextReader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {
namespace {

bool isSimpleEscape(char c) {
    return c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't';
}

/// Where a string's check from `at` stops, read escape by escape as readEscape reads them: at the first quote
/// or control character, at an escape that is not of one character (or, with `codes`, one of a character
/// by its code that reads as a character: four hex digits, a surrogate half only as the first of a pair
/// whose second follows at once), at a byte that begins no well-formed UTF-8 sequence; or at the end.
std::size_t scalarEnd(std::string_view text, std::size_t at, bool codes) {
    const std::size_t size = text.size();
    while (at < size) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '"' || byte < 0x20)
            return at;
        if (byte == '\\') {
            if (at + 1 >= size)
                return at;
            if (isSimpleEscape(text[at + 1])) {
                at += 2;
                continue;
            }
            if (!codes || text[at + 1] != 'u')
                return at;
            const long unit = jsonHexQuad(text, at + 2);
            if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
                return at;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (at + 7 >= size || text[at + 6] != '\\' || text[at + 7] != 'u')
                    return at;
                const long second = jsonHexQuad(text, at + 8);
                if (second < 0xDC00 || second > 0xDFFF)
                    return at;
                at += 12;
                continue;
            }
            at += 6;
            continue;
        }
        if (byte >= 0x80) {
            const std::size_t length = jsonUTF8SequenceLength(text.data() + at, size - at);
            if (length == 0)
                return at;
            at += length;
            continue;
        }
        ++at;
    }
    return size;
}

/// Every kind of escape and of refused byte: first those that read as characters, then those that stop the
/// check (cut short, not hex, a surrogate half alone or followed by something else, a backslash run of the
/// wrong length before a `u`, a quote, a control character, bytes that are not UTF-8).
const std::vector<std::string>& readablePieces() {
    static const std::vector<std::string> pieces{"a",
                                                 "xyz",
                                                 R"(\n)",
                                                 R"(\\)",
                                                 R"(\")",
                                                 R"(\/)",
                                                 R"(\t\b\f\r)",
                                                 R"(\u00e9)",
                                                 R"(\u20AC)",
                                                 R"(\u0000)",
                                                 R"(\uFFFF)",
                                                 R"(\ud83d\ude00)",
                                                 R"(\uDBFF\uDFFF)",
                                                 R"(\uD800\uDC00)",
                                                 R"(\u041f\u0440\u0438)",
                                                 R"(\\\\u0041)",
                                                 "\xC3\xA9",
                                                 "\xE6\x97\xA5",
                                                 "\xF0\x9F\x98\x80",
                                                 "\xD0\x98\\u00e9"};
    return pieces;
}

const std::vector<std::string>& stoppingPieces() {
    static const std::vector<std::string> pieces{R"(\ud83d)",
                                                 R"(\ude00)",
                                                 R"(\ud83d\u0041)",
                                                 R"(\ud83d\n)",
                                                 R"(\ud83d\ud83d)",
                                                 R"(\ud83d\\ude00)",
                                                 R"(\ud83d\uDC0)",
                                                 R"(\u12)",
                                                 R"(\u12G4)",
                                                 R"(\u)",
                                                 R"(\U0041)",
                                                 R"(\x)",
                                                 "\\",
                                                 "\"",
                                                 "\x01",
                                                 "\\\x01",
                                                 "\xC3",
                                                 "\x80",
                                                 "\xED\xA0\x80",
                                                 "\xF4\x90\x80\x80",
                                                 R"(\uDC00\ud83d)",
                                                 R"(\u 123)",
                                                 R"(\u00"0)",
                                                 "\\u00\xC3\xA9",
                                                 R"(\ud83d\u)"};
    return pieces;
}

/// The block check from `from`, in the width given, checked against the reading escape by escape.
void expectAsScalar(std::string_view text, std::size_t from, bool codes, bool avx2) {
    const std::size_t expected = scalarEnd(text, from, codes);
#ifdef VIDAV_JSON_AVX2_BLOCKS
    const std::size_t ended = avx2 ? JSONEscapedBlocks::avx2End(text.data(), from, text.size(), codes)
                                   : JSONEscapedBlocks::sse2End(text.data(), from, text.size(), codes);
#else
    (void)avx2;
    const std::size_t ended = JSONEscapedBlocks::sse2End(text.data(), from, text.size(), codes);
#endif
    const auto shown = [&] {
        return ::testing::PrintToString(std::string(text)) + " from " + std::to_string(from) +
               (codes ? " with codes" : "") + (avx2 ? " (AVX2)" : " (SSE2)");
    };
    // What the blocks leave is read on escape by escape: they may stop early, never late, and never where
    // that reading would go wrong (within an escape, a character or a surrogate pair).
    ASSERT_LE(ended, expected) << shown();
    ASSERT_EQ(scalarEnd(text, ended, codes), expected) << shown();
    // With codes, no escape stops the blocks: where the block that holds the stop lies whole in the text,
    // they stop at it.
    if (codes && expected < text.size() && from + (expected - from) / 64 * 64 + 64 <= text.size()) {
        ASSERT_EQ(ended, expected) << shown();
    }
}

std::vector<bool> widths() {
#ifdef VIDAV_JSON_AVX2_BLOCKS
    if (__builtin_cpu_supports("avx2"))
        return {false, true};
#endif
    return {false};
}

#ifdef __SSE2__
TEST(JSONEscapedBlocks, EachEscapeOrRefusedByteWhereverItFallsAmongDenseEscapes) {
    // Each piece at every place across the first blocks, after plain text and among escapes of every kind
    // a byte or two apart, so that it falls at every offset around the 32- and 64-byte boundaries.
    std::vector<std::string> pieces = readablePieces();
    pieces.insert(pieces.end(), stoppingPieces().begin(), stoppingPieces().end());
    const std::string dense = R"(\u00e9\n\ud83d\ude00\"\u20ac\\)";
    for (const std::string& piece : pieces)
        for (std::size_t offset = 0; offset < 140; ++offset)
            for (const std::string& around : {std::string(), dense})
                for (const bool codes : {false, true}) {
                    // Before the piece, `offset` bytes: plain, or eight-byte escapes and plain bytes.
                    std::string text(around.empty() ? offset : offset % 8, 'x');
                    for (std::size_t i = 0; !around.empty() && i < offset / 8; ++i)
                        text += R"(\u0041\n)";
                    text += piece;
                    for (int i = 0; i < 6; ++i)
                        text += around.empty() ? std::string(32, 'y') : around;
                    text += "\"tail";
                    for (const bool avx2 : widths())
                        ASSERT_NO_FATAL_FAILURE(expectAsScalar(text, 0, codes, avx2));
                }
}

TEST(JSONEscapedBlocks, RandomStringsOfDenseEscapesStopWhereTheirReadingEscapeByEscapeStops) {
    std::mt19937 random(20270101);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    std::size_t stoppedInTheBlocks = 0;
    for (int round = 0; round < 40'000; ++round) {
        std::string text(random() % 140, 'x');
        const int pieces = static_cast<int>(random() % 60);
        for (int i = 0; i < pieces; ++i)
            text += random() % 16 == 0 ? pick(stoppingPieces()) : pick(readablePieces());
        text += std::string(random() % 100, 'y');
        const std::size_t from = random() % (text.size() / 2 + 1);
        for (const bool codes : {false, true})
            for (const bool avx2 : widths())
                ASSERT_NO_FATAL_FAILURE(expectAsScalar(text, from, codes, avx2));
        const std::size_t end = scalarEnd(text, from, true);
        stoppedInTheBlocks += end < text.size() && end >= from + 64 ? 1 : 0;
    }
    // Stops beyond the first block are common, so the blocks' own stops are what was compared.
    EXPECT_GT(stoppedInTheBlocks, 5'000u);
}
#endif

/// A handler that takes every event; `decodesValues` says whether string values are decoded.
template <bool Decodes> struct Taker {
    static constexpr bool decodesValues = Decodes;
    std::vector<std::string> strings;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(std::int64_t) { return true; }
    bool number_unsigned(std::uint64_t) { return true; }
    bool number_float(double, const std::string&) { return true; }
    bool string(std::string& value) {
        strings.push_back(value);
        return true;
    }
    bool start_object(std::size_t) { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_object() { return true; }
    bool end_array() { return true; }
    bool key(std::string&) { return true; }
};

TEST(JSONTextReader, ACheckedStringIsRefusedExactlyAsADecodedOneIsAndForTheSameReason) {
    // The decoding read reads escapes of characters by their codes one by one, as the check did before it
    // passed over them in its blocks: the two must refuse the same texts, and say the same of why (an
    // unpaired surrogate is read again repaired; anything else is refused).
    std::mt19937 random(7);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    std::size_t refused = 0, unpaired = 0, accepted = 0;
    for (int round = 0; round < 20'000; ++round) {
        std::string value(random() % 140, 'x');
        const int pieces = static_cast<int>(random() % 50);
        for (int i = 0; i < pieces; ++i)
            value += random() % 24 == 0 ? pick(stoppingPieces()) : pick(readablePieces());
        const std::string text = R"({"a":")" + value + R"(","b":[1,"\u00e9"]})";
        Taker<false> checking;
        Taker<true> decoding;
        JSONTextReader checkingReader(text, checking, 64);
        JSONTextReader decodingReader(text, decoding, 64);
        const bool checked = checkingReader.read();
        ASSERT_EQ(checked, decodingReader.read()) << ::testing::PrintToString(text);
        ASSERT_EQ(checkingReader.failure(), decodingReader.failure()) << ::testing::PrintToString(text);
        accepted += checked ? 1 : 0;
        refused += checked ? 0 : 1;
        unpaired += checkingReader.failure() == JSONTextFailure::unpairedSurrogate ? 1 : 0;
    }
    EXPECT_GT(accepted, 2'000u);
    EXPECT_GT(refused - unpaired, 2'000u);
    EXPECT_GT(unpaired, 1'000u);
}

/// The string value of a readable string read escape by escape, as readEscape decodes each.
std::string scalarDecoded(std::string_view value) {
    std::string decoded;
    const auto appendUTF8 = [&](std::uint32_t point) {
        if (point < 0x80) {
            decoded += static_cast<char>(point);
        } else if (point < 0x800) {
            decoded += static_cast<char>(0xC0 | (point >> 6));
            decoded += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            decoded += static_cast<char>(0xE0 | (point >> 12));
            decoded += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            decoded += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            decoded += static_cast<char>(0xF0 | (point >> 18));
            decoded += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            decoded += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            decoded += static_cast<char>(0x80 | (point & 0x3F));
        }
    };
    for (std::size_t at = 0; at < value.size();) {
        if (value[at] != '\\') {
            decoded += value[at++];
            continue;
        }
        const char kind = value[at + 1];
        if (kind != 'u') {
            decoded += kind == 'n'   ? '\n'
                       : kind == 't' ? '\t'
                       : kind == 'b' ? '\b'
                       : kind == 'f' ? '\f'
                       : kind == 'r' ? '\r'
                                     : kind;
            at += 2;
            continue;
        }
        auto point = static_cast<std::uint32_t>(jsonHexQuad(value, at + 2));
        at += 6;
        if (point >= 0xD800 && point <= 0xDBFF) {
            point = 0x10000 + ((point - 0xD800) << 10) +
                    (static_cast<std::uint32_t>(jsonHexQuad(value, at + 2)) - 0xDC00);
            at += 6;
        }
        appendUTF8(point);
    }
    return decoded;
}

TEST(JSONTextReader, ADecodedStringOfDenseEscapesByCodeReadsAsItsEscapeByEscapeReading) {
    // The decoding read passes over escapes of characters by their codes in its blocks and decodes them
    // with the run, where they may fall anywhere in a block, across two, or pair across a block's end.
    std::mt19937 random(20270102);
    const auto& pieces = readablePieces();
    for (int round = 0; round < 20'000; ++round) {
        std::string value(random() % 140, 'x');
        const int count = static_cast<int>(random() % 120);
        for (int i = 0; i < count; ++i)
            value += random() % 3 == 0 ? R"(\u4e2d\u6587)" : pieces[random() % pieces.size()];
        value += std::string(random() % 100, 'y');
        const std::string text = R"({"a":")" + value + R"(","b":["\u00e9\ud83d\ude00"]})";
        Taker<true> decoding;
        JSONTextReader reader(text, decoding, 64);
        ASSERT_TRUE(reader.read()) << ::testing::PrintToString(text);
        ASSERT_EQ(decoding.strings.size(), 2u);
        ASSERT_EQ(decoding.strings[0], scalarDecoded(value)) << ::testing::PrintToString(text);
        ASSERT_EQ(decoding.strings[1], "\xC3\xA9\xF0\x9F\x98\x80");
    }
}

} // namespace
} // namespace vidav
