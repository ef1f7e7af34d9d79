// One pass over JSON text that accepts exactly what the JSON library's own parser accepts and reports what
// it reads to a handler: the values for the one value type, or only where they lie for a reader that edits
// the text without decoding it. Runs of plain string bytes are passed over eight at a time, so text costs
// little more than reading it.
#pragma once

#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Whether the processor has AVX2 is asked once, when the first run of text is read.
#include "ZovirOrez/Support/ProcessorFeatures.h"
#define VIDAV_JSON_AVX2_BLOCKS 1
#endif

namespace vidav {

/// The value of the four hex digits at `at` of `text` (the XXXX of a "\uXXXX" escape), or -1 when four hex
/// digits do not stand there.
inline long jsonHexQuad(std::string_view text, std::size_t at) {
    if (at + 4 > text.size())
        return -1;
    long unit = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

/// The length of the well-formed UTF-8 sequence at `bytes`, of which `available` may be read, or 0.
inline std::size_t jsonUTF8SequenceLength(const char* bytes, std::size_t available) {
    const auto b = [bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto in = [](unsigned char v, unsigned char from, unsigned char to) {
        return v >= from && v <= to;
    };
    const unsigned char lead = b(0);
    if (in(lead, 0xC2, 0xDF))
        return available >= 2 && in(b(1), 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (available < 3)
            return 0;
        const unsigned char from = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char to = lead == 0xED ? 0x9F : 0xBF;
        return in(b(1), from, to) && in(b(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (available < 4)
            return 0;
        const unsigned char from = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char to = lead == 0xF4 ? 0x8F : 0xBF;
        return in(b(1), from, to) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

/// The check of a string's bytes 64 at a time, for a reader that does not decode them (see checkedRunEnd).
struct JSONEscapedBlocks {
    /// The escaped bytes of a block: those after each run of backslashes of odd length (a backslash escaped
    /// by the block before starts no run of its own). `carried` says whether the block's first byte is
    /// escaped by the block before, and comes back saying it of the next block.
    static std::uint64_t escapedBytes(std::uint64_t backslashes, std::uint64_t& carried) {
        constexpr std::uint64_t evenBits = 0x5555555555555555ull;
        const std::uint64_t escapers = backslashes & ~carried;
        const std::uint64_t followsEscaper = escapers << 1 | carried;
        const std::uint64_t oddStarts = escapers & ~evenBits & ~followsEscaper;
        std::uint64_t evenStartedRuns = 0;
        carried = __builtin_add_overflow(oddStarts, escapers, &evenStartedRuns) ? 1 : 0;
        return (evenBits ^ (evenStartedRuns << 1)) & followsEscaper;
    }

    /// Where in the block at `run` the run stops (`run` - 1 for the backslash that ended the block before),
    /// or nothing when it goes on: at the first quote, control character or byte that begins no well-formed
    /// UTF-8 sequence (`ends`) unless escaped, and at the backslash of an escaped byte that is not `simple`.
    static std::optional<std::size_t> stop(std::size_t run, std::uint64_t ends, std::uint64_t escaped,
                                           std::uint64_t simple) {
        const std::uint64_t badEscapes = escaped & ~simple;
        if ((badEscapes & 1) != 0)
            return run - 1;
        const std::uint64_t stops = (ends & ~escaped) | (badEscapes >> 1);
        if (stops != 0)
            return run + static_cast<std::size_t>(__builtin_ctzll(stops));
        return std::nullopt;
    }

    /// Of the bytes of the block at `run` that are not ASCII (`nonASCII`, less its first `continued`, which
    /// end a sequence the block before began), the first that begins no well-formed UTF-8 sequence, as a
    /// bit; `continued` comes back saying how many bytes of the next block end a sequence begun in this one.
    /// Text in other languages than English then stays in the blocks, a step per character rather than a
    /// new start of the check.
    static std::uint64_t malformedUTF8(const char* data, std::size_t run, std::size_t size,
                                       std::uint64_t nonASCII, std::size_t& continued) {
        nonASCII &= ~((std::uint64_t{1} << continued) - 1);
        continued = 0;
        while (nonASCII != 0) {
            const auto first = static_cast<std::size_t>(__builtin_ctzll(nonASCII));
            const std::size_t length = jsonUTF8SequenceLength(data + run + first, size - run - first);
            if (length == 0)
                return std::uint64_t{1} << first;
            const std::size_t end = first + length;
            if (end >= 64) {
                continued = end - 64;
                return 0;
            }
            nonASCII &= ~((std::uint64_t{1} << end) - 1);
        }
        return 0;
    }

    /// What a block leaves to the next of the escapes that give a character by its code: the second half of
    /// a surrogate pair whose first half is in the block, already checked with it (`secondHalf`, its escaped
    /// `u` as a bit of the next block), and where that pair begins, for a check that ends before it.
    struct CodeEscapes {
        std::uint64_t secondHalf = 0;
        std::size_t pairStart = 0;
    };

    /// The value of each hex digit, -1 for every other byte.
    static constexpr std::array<std::int8_t, 256> hexDigitValues = [] {
        std::array<std::int8_t, 256> table{};
        table.fill(-1);
        for (int digit = 0; digit < 10; ++digit)
            table['0' + digit] = static_cast<std::int8_t>(digit);
        for (int digit = 0; digit < 6; ++digit) {
            table['a' + digit] = static_cast<std::int8_t>(10 + digit);
            table['A' + digit] = static_cast<std::int8_t>(10 + digit);
        }
        return table;
    }();

    /// The value of the four hex digits at `at`, which may all be read, or -1.
    static long hexQuad(const char* at) {
        const auto digit = [at](int i) { return hexDigitValues[static_cast<unsigned char>(at[i])]; };
        const int a = digit(0), b = digit(1), c = digit(2), d = digit(3);
        if ((a | b | c | d) < 0)
            return -1;
        return static_cast<long>(a << 12 | b << 8 | c << 4 | d);
    }

    /// Of the escapes in the block at `run` that give a character by its code (`codes`: the bit of each
    /// escaped `u`), the first that reading escape by escape would refuse or read otherwise, as a bit: four
    /// hex digits must follow the `u`, and a surrogate half may stand only as the first of a pair whose
    /// second follows at once (a second half alone, or a first without its second, is left to that reading,
    /// which tells a syntax error from an unpaired half). The escapes after the first refused one are not
    /// looked at: the run stops there or before.
    static std::uint64_t refusedCodeEscape(const char* data, std::size_t run, std::size_t size,
                                           std::uint64_t codes, CodeEscapes& left) {
        codes &= ~left.secondHalf;
        left.secondHalf = 0;
        while (codes != 0) {
            const auto first = static_cast<std::size_t>(__builtin_ctzll(codes));
            const std::uint64_t bit = std::uint64_t{1} << first;
            const std::size_t at = run + first;
            if (at + 5 > size)
                return bit;
            const long unit = hexQuad(data + at + 1);
            if (unit < 0xD800 || unit > 0xDFFF) {
                if (unit < 0)
                    return bit;
            } else {
                if (unit >= 0xDC00 || at + 11 > size || data[at + 5] != '\\' || data[at + 6] != 'u')
                    return bit;
                const long second = hexQuad(data + at + 7);
                if (second < 0xDC00 || second > 0xDFFF)
                    return bit;
                // The second half's `u`, six bytes on, is checked: in this block, or in the next.
                if (first + 6 < 64) {
                    codes &= ~(bit << 6);
                } else {
                    left.secondHalf = std::uint64_t{1} << (first + 6 - 64);
                    left.pairStart = at - 1;
                }
            }
            codes &= codes - 1;
        }
        return 0;
    }

    /// Where the blocks' check ends, at `run`, after a block that escapes the byte after it (`carried`) or
    /// whose last character runs `continued` bytes into the next: a byte that is neither escaped nor within
    /// a character, nor within a surrogate pair whose second half the next block holds.
    static std::size_t checkEnd(std::size_t run, std::uint64_t carried, std::size_t continued,
                                const CodeEscapes& left) {
        if (left.secondHalf != 0)
            return left.pairStart;
        return carried != 0 ? run - 1 : run + continued;
    }

#ifdef __SSE2__
    /// One bit per byte of the 64 at `data`: where `test` holds.
    template <typename Test> static std::uint64_t blockMask(const char* data, Test test) {
        std::uint64_t mask = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
            mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(test(bytes))))
                    << (16 * part);
        }
        return mask;
    }

    /// The reader's checkedRunEnd over whole blocks of 64 bytes, for text with an escape every few bytes:
    /// every byte's part is worked out for the block at once, without a step per escape. Which bytes are
    /// escaped follows from the runs of backslashes (a byte is escaped when an odd run ends just before it),
    /// carried from block to block. A block stops the run at its first quote or control character or byte
    /// that begins no well-formed UTF-8 sequence, unless escaped, and at the backslash of any escape but one
    /// of a single character, unless `codes` holds and it is an escape of a character by its code that
    /// reads as one (refusedCodeEscape). Returns where the bytes after the blocks begin (checkEnd), or the
    /// stop.
    static std::size_t sse2End(const char* data, std::size_t run, std::size_t size, bool codes) {
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'),
                      space = _mm_set1_epi8(0x20), slash = _mm_set1_epi8('/'), b = _mm_set1_epi8('b'),
                      f = _mm_set1_epi8('f'), n = _mm_set1_epi8('n'), r = _mm_set1_epi8('r'),
                      t = _mm_set1_epi8('t'), u = _mm_set1_epi8('u');
        // Whether the first byte of the block is escaped by the last one of the block before, and how many
        // of its bytes end a character begun there.
        std::uint64_t carried = 0;
        std::size_t continued = 0;
        CodeEscapes left;
        while (run + 64 <= size) {
            const char* block = data + run;
            const std::uint64_t quotes =
                blockMask(block, [&](__m128i v) { return _mm_cmpeq_epi8(v, quote); });
            const std::uint64_t backslashes =
                blockMask(block, [&](__m128i v) { return _mm_cmpeq_epi8(v, backslash); });
            // A signed comparison: below the blank, or at 0x80 and above.
            const std::uint64_t unusual =
                blockMask(block, [&](__m128i v) { return _mm_cmplt_epi8(v, space); });
            const std::uint64_t nonASCII = blockMask(block, [](__m128i v) { return v; });
            const std::uint64_t malformed =
                nonASCII == 0 && continued == 0 ? 0 : malformedUTF8(data, run, size, nonASCII, continued);
            const std::uint64_t escaped = escapedBytes(backslashes, carried);
            // Escapes of one character need no decoding; the others are read one by one.
            std::uint64_t simple =
                escaped == 0
                    ? 0
                    : quotes | backslashes | blockMask(block, [&](__m128i v) {
                          const __m128i some =
                              _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, slash), _mm_cmpeq_epi8(v, b)),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, f), _mm_cmpeq_epi8(v, n)));
                          return _mm_or_si128(some, _mm_or_si128(_mm_cmpeq_epi8(v, r), _mm_cmpeq_epi8(v, t)));
                      });
            if (codes && (escaped & ~simple) != 0) {
                const std::uint64_t escapedCodes =
                    escaped & ~simple & blockMask(block, [&](__m128i v) { return _mm_cmpeq_epi8(v, u); });
                simple |= escapedCodes & ~refusedCodeEscape(data, run, size, escapedCodes, left);
            }
            if (const auto stopped = stop(run, quotes | (unusual & ~nonASCII) | malformed, escaped, simple))
                return *stopped;
            run += 64;
        }
        // The rest is read escape by escape, from the backslash that escapes its first byte, if any, or after
        // the character the last block began.
        return checkEnd(run, carried, continued, left);
    }
#endif

#ifdef VIDAV_JSON_AVX2_BLOCKS
    // sse2End in 32-byte registers, for processors that have them: the same steps in half the
    // instructions (a megabyte of source text with its escapes checked in half the time).
    __attribute__((target("avx2"))) static std::uint64_t bits(__m256i low, __m256i high) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(low))) |
               static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(high))) << 32;
    }

    __attribute__((target("avx2"))) static __m256i is(__m256i bytes, char c) {
        return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
    }

    __attribute__((target("avx2"))) static __m256i isSingleEscapeLetter(__m256i v) {
        return _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(is(v, '/'), is(v, 'b')), is(v, 'f')),
                               _mm256_or_si256(_mm256_or_si256(is(v, 'n'), is(v, 'r')), is(v, 't')));
    }

    /// The 16 bytes of `table` in both halves of a register, for a look-up by the low four bits of a byte.
    template <typename... Bytes> __attribute__((target("avx2"))) static __m256i table16(Bytes... table) {
        static_assert(sizeof...(Bytes) == 16);
        return _mm256_broadcastsi128_si256(_mm_setr_epi8(static_cast<char>(table)...));
    }

    /// `input` with the last `N` bytes of `previous` (the 32 bytes before it) shifted in at its start.
    template <int N>
    __attribute__((target("avx2"))) static __m256i shiftedIn(__m256i input, __m256i previous) {
        return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
    }

    /// Non-zero bytes where `input` (after the 32 bytes `previous`) breaks a rule of well-formed UTF-8 that
    /// a byte and the one before it can show, or where a byte that must continue a sequence of three or
    /// four bytes does not: the tables of Keiser and Lemire's check, one bit per rule, looked up by the high
    /// and low half of the byte before and the high half of the byte itself. A sequence that runs past the
    /// end of `input` breaks no rule here; its end is checked by whoever reads on.
    __attribute__((target("avx2"))) static __m256i utf8Errors(__m256i input, __m256i previous) {
        constexpr unsigned tooShort = 1 << 0;  // a lead byte followed by a lead byte or ASCII
        constexpr unsigned tooLong = 1 << 1;   // ASCII followed by a continuation byte
        constexpr unsigned overlong3 = 1 << 2; // E0 followed by 80-9F
        constexpr unsigned tooLarge = 1 << 3;  // past U+10FFFF
        constexpr unsigned surrogate = 1 << 4; // ED followed by A0-BF
        constexpr unsigned overlong2 = 1 << 5; // C0 or C1
        constexpr unsigned tooLarge1000 = 1 << 6, overlong4 = 1 << 6; // F5 and up, F0 followed by 80-8F
        constexpr unsigned twoContinuations = 1 << 7;
        constexpr unsigned carry = tooShort | tooLong | twoContinuations;
        constexpr unsigned large = carry | tooLarge | tooLarge1000;
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const __m256i before = shiftedIn<1>(input, previous);
        const __m256i byteBeforeHigh = _mm256_shuffle_epi8(
            table16(tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, twoContinuations,
                    twoContinuations, twoContinuations, twoContinuations, tooShort | overlong2, tooShort,
                    tooShort | overlong3 | surrogate, tooShort | tooLarge | tooLarge1000 | overlong4),
            _mm256_and_si256(_mm256_srli_epi16(before, 4), nibble));
        const __m256i byteBeforeLow =
            _mm256_shuffle_epi8(table16(carry | overlong3 | overlong2 | overlong4, carry | overlong2, carry,
                                        carry, carry | tooLarge, large, large, large, large, large, large,
                                        large, large, large | surrogate, large, large),
                                _mm256_and_si256(before, nibble));
        constexpr unsigned continuation = tooLong | overlong2 | twoContinuations;
        const __m256i byteHigh = _mm256_shuffle_epi8(
            table16(tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, tooShort,
                    continuation | overlong3 | tooLarge1000 | overlong4, continuation | overlong3 | tooLarge,
                    continuation | surrogate | tooLarge, continuation | surrogate | tooLarge, tooShort,
                    tooShort, tooShort, tooShort),
            _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble));
        const __m256i broken = _mm256_and_si256(_mm256_and_si256(byteBeforeHigh, byteBeforeLow), byteHigh);
        // Two or three bytes after a lead of three or four: the byte must be a continuation, which the
        // tables above mark as two continuations in a row.
        const __m256i third = _mm256_subs_epu8(shiftedIn<2>(input, previous), _mm256_set1_epi8(0xE0 - 0x80));
        const __m256i fourth = _mm256_subs_epu8(shiftedIn<3>(input, previous), _mm256_set1_epi8(0xF0 - 0x80));
        const __m256i mustContinue =
            _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
        return _mm256_xor_si256(mustContinue, broken);
    }

    /// Where in the 64 bytes at `block` a character begins that runs on past them: the offset of a lead byte
    /// among the last three whose sequence is longer than what is left, or 64 for none.
    static std::size_t cutSequenceStart(const char* block) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(block);
        if (bytes[63] >= 0xC0)
            return 63;
        if (bytes[62] >= 0xE0)
            return 62;
        if (bytes[61] >= 0xF0)
            return 61;
        return 64;
    }

    /// Whether the block of 64 bytes at `run` (`low` and `high`, after the 32 bytes `previous`) holds only
    /// well-formed UTF-8, the sequence that may begin in its last bytes and run on past it included; then
    /// `continued` says how many bytes of the next block end that one. When it does not, nothing is changed:
    /// the byte-by-byte check (malformedUTF8) finds where it goes wrong.
    __attribute__((target("avx2"))) static bool wellFormedUTF8(const char* data, std::size_t run,
                                                               std::size_t size, __m256i low, __m256i high,
                                                               __m256i previous, std::size_t& continued) {
        const __m256i errors = _mm256_or_si256(utf8Errors(low, previous), utf8Errors(high, low));
        if (_mm256_testz_si256(errors, errors) == 0)
            return false;
        const std::size_t lead = cutSequenceStart(data + run);
        if (lead == 64) {
            continued = 0;
            return true;
        }
        const std::size_t length = jsonUTF8SequenceLength(data + run + lead, size - run - lead);
        if (length == 0)
            return false;
        continued = lead + length - 64;
        return true;
    }

    /// Non-zero bytes where `v` is a quote or a control character.
    __attribute__((target("avx2"))) static __m256i quoteOrControl(__m256i v) {
        return _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')),
                               _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x1F)), v));
    }

    /// Zero bytes where `v` may follow a backslash as an escape of one character (the quote, the
    /// backslash, the slash, b, f, n, r, t): two look-ups, by its low and its high four bits.
    __attribute__((target("avx2"))) static __m256i singleEscapeClasses(__m256i v) {
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        // One bit for each high half the letters have (2, 5, 6, 7), set in the low half's entry of each.
        const __m256i byLow = _mm256_shuffle_epi8(
            table16(0, 0, 1 | 4 | 8, 0, 8, 0, 4, 0, 0, 0, 0, 0, 2, 0, 4, 1), _mm256_and_si256(v, nibble));
        const __m256i byHigh = _mm256_shuffle_epi8(table16(0, 0, 1, 0, 0, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0),
                                                   _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
        return _mm256_cmpeq_epi8(_mm256_and_si256(byLow, byHigh), _mm256_setzero_si256());
    }

    /// Zero bytes where `v` is a hex digit: two look-ups, by its low and its high four bits.
    __attribute__((target("avx2"))) static __m256i notHexDigits(__m256i v) {
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        // 1 for the high half of the digits (3), 2 for that of the letters (4, 6), set in the entries of
        // the low halves each has (0-9; 1-6).
        const __m256i byLow = _mm256_shuffle_epi8(table16(1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0),
                                                  _mm256_and_si256(v, nibble));
        const __m256i byHigh = _mm256_shuffle_epi8(table16(0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                                                   _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
        return _mm256_cmpeq_epi8(_mm256_and_si256(byLow, byHigh), _mm256_setzero_si256());
    }

    /// refusedCodeEscape for the block `low` and `high` at `run`, with the escapes most text holds passed
    /// for the block at once: four hex digits within the block, of a character that is no surrogate half
    /// (the first digit not d, or the second below 8). Only the others (halves of pairs, escapes cut by
    /// the block's end, escapes that are refused) are looked at one by one.
    __attribute__((target("avx2"))) static std::uint64_t refusedCodeEscape(const char* data, std::size_t run,
                                                                           std::size_t size, __m256i low,
                                                                           __m256i high, std::uint64_t codes,
                                                                           CodeEscapes& left) {
        const std::uint64_t hex = ~bits(notHexDigits(low), notHexDigits(high));
        const __m256i lowerCase = _mm256_set1_epi8(0x20), seven = _mm256_set1_epi8('7');
        const std::uint64_t d =
            bits(is(_mm256_or_si256(low, lowerCase), 'd'), is(_mm256_or_si256(high, lowerCase), 'd'));
        const std::uint64_t above7 = bits(_mm256_cmpgt_epi8(low, seven), _mm256_cmpgt_epi8(high, seven));
        const std::uint64_t halves = d >> 1 & above7 >> 2;
        const std::uint64_t plain = hex >> 1 & hex >> 2 & hex >> 3 & hex >> 4 & ~halves;
        const std::uint64_t others = codes & ~plain;
        if (others == 0 && left.secondHalf == 0)
            return 0;
        return refusedCodeEscape(data, run, size, others, left);
    }

    /// The blocks of a run in one pass each, while nothing in them can stop it: one look for quotes,
    /// control characters and escapes other than of one character, and Keiser and Lemire's check of the
    /// text beyond ASCII with the sequence a block leaves unfinished checked by the next one's, with no
    /// step per block but the loads and one branch. Where `codes` holds, an escape of a character by its
    /// code is checked where it stands (refusedCodeEscape), a step per such escape, and the run goes on:
    /// text escaped to ASCII is one pass too. At the first block that might stop the run, and for the
    /// character the last block leaves unfinished, the byte-exact steps of avx2CheckedEnd take over.
    __attribute__((target("avx2"))) static std::size_t avx2End(const char* data, std::size_t run,
                                                               std::size_t size, bool codes) {
        const __m256i backslash = _mm256_set1_epi8('\\');
        // A lead byte in the last three places wants more bytes than the block has left.
        const __m256i unfinishedLimits =
            _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                             -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                             static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
        std::uint64_t carried = 0;
        CodeEscapes left;
        __m256i previous = _mm256_setzero_si256();
        __m256i unfinished = _mm256_setzero_si256();
        const std::size_t first = run;
        while (run + 64 <= size) {
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + run));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + run + 32));
            const std::uint64_t backslashes =
                bits(_mm256_cmpeq_epi8(low, backslash), _mm256_cmpeq_epi8(high, backslash));
            const std::uint64_t ends = bits(quoteOrControl(low), quoteOrControl(high));
            __m256i errors = unfinished;
            if (_mm256_movemask_epi8(_mm256_or_si256(low, high)) != 0) {
                errors = _mm256_or_si256(utf8Errors(low, previous), utf8Errors(high, low));
                unfinished = _mm256_subs_epu8(high, unfinishedLimits);
            } else
                unfinished = _mm256_setzero_si256();
            const std::uint64_t carriedBefore = carried;
            const CodeEscapes leftBefore = left;
            const std::uint64_t escaped = escapedBytes(backslashes, carried);
            std::uint64_t notSimple =
                escaped == 0 ? 0 : bits(singleEscapeClasses(low), singleEscapeClasses(high)) & escaped;
            if (codes && notSimple != 0) {
                const std::uint64_t escapedCodes = notSimple & bits(is(low, 'u'), is(high, 'u'));
                notSimple = (notSimple & ~escapedCodes) |
                            refusedCodeEscape(data, run, size, low, high, escapedCodes, left);
            }
            if (((ends & ~escaped) | notSimple) != 0 || _mm256_testz_si256(errors, errors) == 0) {
                carried = carriedBefore;
                left = leftBefore;
                break;
            }
            previous = high;
            run += 64;
        }
        // How many bytes at `run` end the character the block before it began, as avx2CheckedEnd counts
        // them; a character that does not end well stops the run at its first byte.
        std::size_t continued = 0;
        if (run > first) {
            const std::size_t lead = cutSequenceStart(data + run - 64);
            if (lead < 64) {
                const std::size_t length =
                    jsonUTF8SequenceLength(data + run - 64 + lead, size - run + 64 - lead);
                if (length == 0)
                    return run - 64 + lead;
                continued = lead + length - 64;
            }
        }
        return avx2CheckedEnd(data, run, size, carried, continued, previous, codes, left);
    }

    /// The byte-exact check of the blocks from `run` on, for a block that may stop the run: where it stops,
    /// at a quote, a control character, an escape that is not of one character or the first byte of a
    /// sequence that is not UTF-8; with `codes`, not at an escape of a character by its code that reads as
    /// one. `carried`, `continued`, `previous` and `left` tell what the block before left.
    __attribute__((target("avx2"))) static std::size_t avx2CheckedEnd(const char* data, std::size_t run,
                                                                      std::size_t size, std::uint64_t carried,
                                                                      std::size_t continued, __m256i previous,
                                                                      bool codes, CodeEscapes left) {
        const __m256i quote = _mm256_set1_epi8('"'), backslash = _mm256_set1_epi8('\\'),
                      space = _mm256_set1_epi8(0x20);
        while (run + 64 <= size) {
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + run));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + run + 32));
            const std::uint64_t quotes = bits(_mm256_cmpeq_epi8(low, quote), _mm256_cmpeq_epi8(high, quote));
            const std::uint64_t backslashes =
                bits(_mm256_cmpeq_epi8(low, backslash), _mm256_cmpeq_epi8(high, backslash));
            const std::uint64_t unusual = bits(_mm256_cmpgt_epi8(space, low), _mm256_cmpgt_epi8(space, high));
            const std::uint64_t nonASCII = bits(low, high);
            // Text beyond ASCII is checked 32 bytes at a time; only a block that goes wrong somewhere is
            // read character by character, to find where.
            const std::uint64_t malformed =
                (nonASCII == 0 && continued == 0) ||
                        wellFormedUTF8(data, run, size, low, high, previous, continued)
                    ? 0
                    : malformedUTF8(data, run, size, nonASCII, continued);
            previous = high;
            const std::uint64_t escaped = escapedBytes(backslashes, carried);
            std::uint64_t simple =
                escaped == 0
                    ? 0
                    : quotes | backslashes | bits(isSingleEscapeLetter(low), isSingleEscapeLetter(high));
            if (codes && (escaped & ~simple) != 0) {
                const std::uint64_t escapedCodes = escaped & ~simple & bits(is(low, 'u'), is(high, 'u'));
                simple |= escapedCodes & ~refusedCodeEscape(data, run, size, low, high, escapedCodes, left);
            }
            if (const auto stopped = stop(run, quotes | (unusual & ~nonASCII) | malformed, escaped, simple))
                return *stopped;
            run += 64;
        }
        return checkEnd(run, carried, continued, left);
    }

    /// For each mask of the backslashes among eight bytes that escape the byte after them, the places of
    /// the bytes that stay, in order: the shuffle that closes the gaps the backslashes leave.
    static constexpr std::array<std::array<std::uint8_t, 16>, 256> keptBytes = [] {
        std::array<std::array<std::uint8_t, 16>, 256> table{};
        for (std::size_t mask = 0; mask < 256; ++mask) {
            std::size_t kept = 0;
            for (std::uint8_t place = 0; place < 8; ++place)
                if ((mask >> place & 1) == 0)
                    table[mask][kept++] = place;
            for (; kept < 16; ++kept)
                table[mask][kept] = 0x80;
        }
        return table;
    }();

    /// 0xFF in each byte whose bit of `mask` is set.
    __attribute__((target("avx2"))) static __m256i byteMask(std::uint32_t mask) {
        const __m256i spread =
            _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(mask)),
                                _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
                                                 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
        const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
        return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
    }

    /// `bytes` with each escaped letter of an escape of one character (`escaped`) made the character it
    /// stands for; an escaped quote, backslash or slash stands for itself.
    __attribute__((target("avx2"))) static __m256i unescapedLetters(__m256i bytes, __m256i escaped) {
        __m256i decoded = bytes;
        for (const auto& [letter, value] : {std::pair{'b', '\b'}, std::pair{'f', '\f'}, std::pair{'n', '\n'},
                                            std::pair{'r', '\r'}, std::pair{'t', '\t'}}) {
            const __m256i at = _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(letter)), escaped);
            decoded = _mm256_blendv_epi8(decoded, _mm256_set1_epi8(value), at);
        }
        return decoded;
    }

    /// Decodes the whole blocks of 64 bytes of a checked run (plain bytes, escapes of one character,
    /// well-formed UTF-8) from `from` on, written from `written` on, which stays behind `from`: in each block
    /// the escaped letters become what they stand for and the backslashes that escape them are dropped,
    /// eight bytes at a time, so that text with an escape every few bytes costs no step per escape. A block
    /// that holds an escape of a character by its code is left to the caller, which decodes those. Returns
    /// whether the byte `from` stops at is escaped by the last byte of the block before.
    __attribute__((target("avx2"))) static bool avx2Unescape(const char*& run, const char* to, char*& out) {
        // Kept in registers: the writes through `written` could otherwise be the caller's pointers.
        const char* from = run;
        char* written = out;
        const __m256i backslash = _mm256_set1_epi8('\\');
        std::uint64_t carried = 0;
        while (to - from >= 64) {
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
            const std::uint64_t backslashes =
                bits(_mm256_cmpeq_epi8(low, backslash), _mm256_cmpeq_epi8(high, backslash));
            if (backslashes == 0 && carried == 0) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(written), low);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(written + 32), high);
                from += 64;
                written += 64;
                continue;
            }
            std::uint64_t carriedOn = carried;
            const std::uint64_t escaped = escapedBytes(backslashes, carriedOn);
            if ((escaped & bits(is(low, 'u'), is(high, 'u'))) != 0)
                break;
            carried = carriedOn;
            const std::uint64_t escapers = backslashes & ~escaped;
            const __m256i decodedLow = unescapedLetters(low, byteMask(static_cast<std::uint32_t>(escaped)));
            const __m256i decodedHigh =
                unescapedLetters(high, byteMask(static_cast<std::uint32_t>(escaped >> 32)));
            const __m128i quarters[4] = {
                _mm256_castsi256_si128(decodedLow), _mm256_extracti128_si256(decodedLow, 1),
                _mm256_castsi256_si128(decodedHigh), _mm256_extracti128_si256(decodedHigh, 1)};
            for (int group = 0; group < 8; ++group) {
                const auto mask = static_cast<std::uint8_t>(escapers >> (8 * group));
                const __m128i eight =
                    group % 2 == 0 ? quarters[group / 2] : _mm_srli_si128(quarters[group / 2], 8);
                const __m128i kept = _mm_shuffle_epi8(
                    eight, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keptBytes[mask].data())));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(written), kept);
                written += 8 - __builtin_popcount(mask);
            }
            from += 64;
        }
        run = from;
        out = written;
        return carried != 0;
    }
#endif

    /// The run's end after whole blocks, in the widest registers the processor has; with `codes`, escapes of
    /// a character by its code are passed over as well.
    static std::size_t end(const char* data, std::size_t run, std::size_t size, bool codes) {
#ifdef VIDAV_JSON_AVX2_BLOCKS
        static const bool hasAVX2 = processorHasAVX2();
        if (hasAVX2)
            return avx2End(data, run, size, codes);
#endif
#ifdef __SSE2__
        return sse2End(data, run, size, codes);
#else
        (void)codes;
        return run;
#endif
    }
};

/// Why a read stopped.
enum class JSONTextFailure { none, syntax, tooDeep, unpairedSurrogate };

/// Reads `text` into `handler`, which receives the library's parser events (`null`, `boolean`,
/// `number_integer`, `number_unsigned`, `number_float`, `string`, `start_object`, `key`, `end_object`,
/// `start_array`, `end_array`; each returns false to stop) and may ask `tokenStart()` and `offset()` where
/// the token it is told of begins and ends. A handler whose `decodesValues` is false gets `string` and the
/// numbers without their values (strings are checked, not copied); one with `decodesNextValue()` gets each
/// string value decoded only when that says so. Keys are always decoded. A handler with `blanks(start, end)`
/// is told of each run of blanks between tokens.
///
/// Acceptance is the library's: an optional byte order mark, blanks of space, tab, line feed and carriage
/// return only, no comments, strict numbers (a finite value when read as a double), escapes of a surrogate
/// half refused, UTF-8 checked byte by byte as the library checks it, one value and nothing after it. Arrays
/// and objects deeper than `maxDepth` stop the read.
template <class Handler> class JSONTextReader {
public:
    JSONTextReader(std::string_view text, Handler& handler, std::size_t maxDepth)
        : text_(text), handler_(handler), maxDepth_(maxDepth) {}

    /// Reads the whole text: true when it is one valid value the handler took to its end.
    bool read() {
        at_ = 0;
        blanks_ = 0;
        if (text_.size() >= 1 && static_cast<unsigned char>(text_[0]) == 0xEF) {
            if (text_.size() < 3 || static_cast<unsigned char>(text_[1]) != 0xBB ||
                static_cast<unsigned char>(text_[2]) != 0xBF)
                return fail(JSONTextFailure::syntax);
            at_ = 3;
        }
        if (!readValues())
            return false;
        skipBlanks();
        return at_ == text_.size() || fail(JSONTextFailure::syntax);
    }

    JSONTextFailure failure() const { return failure_; }
    /// Where the token last reported begins, and where reading stands (just after it).
    std::size_t tokenStart() const { return tokenStart_; }
    std::size_t offset() const { return at_; }
    /// How many blanks between tokens the read passed over.
    std::size_t blanksSkipped() const { return blanks_; }

private:
    // Containers open around the value being read: true for an object.
    bool readValues() {
        for (;;) {
            skipBlanks();
            if (at_ >= text_.size())
                return fail(JSONTextFailure::syntax);
            tokenStart_ = at_;
            const char c = text_[at_];
            bool closed = false;
            switch (c) {
            case '{':
                ++at_;
                if (!enter(true) || !handler_.start_object(static_cast<std::size_t>(-1)))
                    return stop();
                skipBlanks();
                if (at_ < text_.size() && text_[at_] == '}') {
                    tokenStart_ = at_++;
                    open_.pop_back();
                    if (!handler_.end_object())
                        return stop();
                    closed = true;
                    break;
                }
                if (!readKey())
                    return false;
                continue;
            case '[':
                ++at_;
                if (!enter(false) || !handler_.start_array(static_cast<std::size_t>(-1)))
                    return stop();
                skipBlanks();
                if (at_ < text_.size() && text_[at_] == ']') {
                    tokenStart_ = at_++;
                    open_.pop_back();
                    if (!handler_.end_array())
                        return stop();
                    closed = true;
                    break;
                }
                continue;
            case '"':
                if (!readString(decodesValue()))
                    return false;
                if (!handler_.string(buffer_))
                    return stop();
                break;
            case 't':
                if (!literal("true") || !handler_.boolean(true))
                    return stop();
                break;
            case 'f':
                if (!literal("false") || !handler_.boolean(false))
                    return stop();
                break;
            case 'n':
                if (!literal("null") || !handler_.null())
                    return stop();
                break;
            default:
                if (c == '-' || (c >= '0' && c <= '9')) {
                    if (!readNumber())
                        return false;
                    break;
                }
                return fail(JSONTextFailure::syntax);
            }
            (void)closed;
            // After a value: a comma, or the end of the containers it closes.
            for (;;) {
                if (open_.empty())
                    return true;
                skipBlanks();
                if (at_ >= text_.size())
                    return fail(JSONTextFailure::syntax);
                const char next = text_[at_];
                const bool object = open_.back();
                if (next == ',') {
                    ++at_;
                    if (object && !readKey())
                        return false;
                    break;
                }
                if (next != (object ? '}' : ']'))
                    return fail(JSONTextFailure::syntax);
                tokenStart_ = at_++;
                open_.pop_back();
                if (!(object ? handler_.end_object() : handler_.end_array()))
                    return stop();
            }
        }
    }

    /// Whether the string value about to be read is decoded: a handler that keeps only some values says so
    /// for each (`decodesNextValue`), so that one it passes over is checked and never copied.
    bool decodesValue() const {
        if constexpr (requires(const Handler& handler) { handler.decodesNextValue(); })
            return handler_.decodesNextValue();
        else
            return Handler::decodesValues;
    }

    bool enter(bool object) {
        if (open_.size() >= maxDepth_)
            return fail(JSONTextFailure::tooDeep);
        open_.push_back(object);
        return true;
    }

    /// A member's key and its colon.
    bool readKey() {
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] != '"')
            return fail(JSONTextFailure::syntax);
        tokenStart_ = at_;
        if (!readString(true))
            return false;
        if (!handler_.key(buffer_))
            return stop();
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] != ':')
            return fail(JSONTextFailure::syntax);
        ++at_;
        return true;
    }

    void skipBlanks() {
        const std::size_t start = at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++at_;
        }
        if (at_ == start)
            return;
        blanks_ += at_ - start;
        if constexpr (requires(Handler & handler) { handler.blanks(start, start); })
            handler_.blanks(start, at_);
    }

    bool literal(std::string_view word) {
        if (text_.compare(at_, word.size(), word) != 0)
            return fail(JSONTextFailure::syntax);
        at_ += word.size();
        return true;
    }

    static constexpr std::uint64_t everyByte(std::uint8_t byte) { return 0x0101010101010101ull * byte; }

    /// Whether any of the eight bytes is a quote, a backslash, a control character or not ASCII.
    static bool holdsSpecialByte(std::uint64_t word) {
        constexpr std::uint64_t low = everyByte(0x01), high = everyByte(0x80);
        const auto zeroIn = [](std::uint64_t w) { return (w - low) & ~w & high; };
        const std::uint64_t control = (word - everyByte(0x20)) & ~word & high;
        return (zeroIn(word ^ everyByte('"')) | zeroIn(word ^ everyByte('\\')) | control | (word & high)) !=
               0;
    }

    /// The end of the run of plain string bytes from `run`: the first quote, backslash, control character or
    /// byte that is not ASCII, or the end of the text.
    static std::size_t plainRunEnd(const char* data, std::size_t run, std::size_t size) {
#ifdef __SSE2__
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'),
                      space = _mm_set1_epi8(0x20);
        while (run + 16 <= size) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + run));
            // A signed comparison: below the blank, or at 0x80 and above.
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                             _mm_cmplt_epi8(bytes, space));
            if (const int mask = _mm_movemask_epi8(special); mask != 0)
                return run + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            run += 16;
        }
#endif
        while (run + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, data + run, 8);
            if (holdsSpecialByte(word))
                break;
            run += 8;
        }
        return run;
    }

    static bool isSimpleEscape(char c) {
        return c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't';
    }

    /// The end of the run from `run` of plain bytes and escapes of one character, which need no decoding to
    /// be checked (and, within whole blocks, of well-formed UTF-8, and for a string that is only checked,
    /// `codes`, of escapes of characters by their codes). Text that holds an escape every few bytes (source
    /// code with its line ends and quotes, or text escaped to ASCII as Python's json module writes it) is
    /// then passed over at the speed of plain text.
    static std::size_t checkedRunEnd(const char* data, std::size_t run, std::size_t size,
                                     [[maybe_unused]] bool codes) {
#ifdef __SSE2__
        run = JSONEscapedBlocks::end(data, run, size, codes);
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'),
                      space = _mm_set1_epi8(0x20);
        while (run + 16 <= size) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + run));
            const int stops =
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmplt_epi8(bytes, space)));
            const int escapes = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, backslash));
            if ((stops | escapes) == 0) {
                run += 16;
                continue;
            }
            // Escapes of one character are passed over within the block: the escaped byte is no stop.
            unsigned events = static_cast<unsigned>(stops | escapes);
            std::size_t next = run + 16;
            while (events != 0) {
                const int first = __builtin_ctz(events);
                const std::size_t at = run + static_cast<std::size_t>(first);
                if ((escapes >> first & 1) == 0 || at + 1 >= size || !isSimpleEscape(data[at + 1]))
                    return at;
                if (first >= 14) {
                    next = at + 2;
                    break;
                }
                events &= ~((4u << first) - 1); // this byte and the one it escapes
            }
            run = next;
        }
#endif
        for (;;) {
            run = plainRunEnd(data, run, size);
            while (run < size) {
                const auto byte = static_cast<unsigned char>(data[run]);
                if (byte == '"' || byte < 0x20 || byte >= 0x80)
                    return run;
                if (byte == '\\') {
                    if (run + 1 >= size || !isSimpleEscape(data[run + 1]))
                        return run;
                    run += 2;
                    break;
                }
                ++run;
            }
            if (run >= size)
                return size;
        }
    }

    /// The character an escape of one character stands for, given the character after its backslash.
    static char simpleEscapeValue(char kind) {
        switch (kind) {
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return kind; // the quote, the backslash and the slash stand for themselves
        }
    }

    /// Writes at `out` the UTF-8 of the escape of a character by its code at `from`, with its second half
    /// when it is the first of a surrogate pair, as checkedRunEnd passed it; moves `from` past it.
    char* decodedCodeEscape(const char*& from, char* out) const {
        const auto at = static_cast<std::size_t>(from - text_.data());
        auto point = static_cast<std::uint32_t>(hexUnit(at + 2));
        from += 6;
        if (point >= 0xD800 && point <= 0xDBFF) {
            point =
                0x10000 + ((point - 0xD800) << 10) + (static_cast<std::uint32_t>(hexUnit(at + 8)) - 0xDC00);
            from += 6;
        }
        if (point < 0x80) {
            *out++ = static_cast<char>(point);
        } else if (point < 0x800) {
            *out++ = static_cast<char>(0xC0 | (point >> 6));
            *out++ = static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (point >> 12));
            *out++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (point & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (point >> 18));
            *out++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (point & 0x3F));
        }
        return out;
    }

    /// Appends to `buffer_` the run from `from` to `to` that checkedRunEnd passed (plain bytes, escapes of
    /// one character or of a character by its code, well-formed UTF-8), decoded in place: the bytes between
    /// escapes go 16 at a time, written into room made once for the run, which is never shorter than what it
    /// decodes to (an escape by code is six bytes for at most three, a pair of them twelve for four).
    void appendCheckedRun(const char* from, const char* to) {
        const std::size_t start = buffer_.size();
        buffer_.resize_and_overwrite(
            start + static_cast<std::size_t>(to - from), [&](char* out, std::size_t) {
                char* written = out + start;
                while (from < to) {
#ifdef VIDAV_JSON_AVX2_BLOCKS
                    static const bool hasAVX2 = processorHasAVX2();
                    // The blocks drop the backslash of an escape they stop within: it is read again below.
                    if (hasAVX2 && to - from >= 64 && JSONEscapedBlocks::avx2Unescape(from, to, written))
                        --from;
                    // What the blocks left: the bytes after the last whole block, or a block that holds an
                    // escape by code, read below to its end before the blocks go on.
                    const char* const stepEnd = to - from > 64 ? from + 64 : to;
#else
                    const char* const stepEnd = to;
#endif
                    while (from < stepEnd) {
#ifdef __SSE2__
                        if (to - from >= 16) {
                            // What is written stays behind what is read, so a whole register fits.
                            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(written), bytes);
                            const int escapes = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
                            if (escapes == 0) {
                                from += 16;
                                written += 16;
                                continue;
                            }
                            const int plain = __builtin_ctz(static_cast<unsigned>(escapes));
                            from += plain;
                            written += plain;
                        }
#endif
                        if (*from != '\\') {
                            *written++ = *from++;
                        } else if (from[1] == 'u') {
                            written = decodedCodeEscape(from, written);
                        } else {
                            *written++ = simpleEscapeValue(from[1]);
                            from += 2;
                        }
                    }
                }
                return static_cast<std::size_t>(written - out);
            });
    }

    /// The string starting at the quote under `at_`, decoded into `buffer_` when `decode` holds.
    bool readString(bool decode) {
        buffer_.clear();
        ++at_;
        const char* const data = text_.data();
        const std::size_t size = text_.size();
#ifdef __SSE2__
        // Most strings of a record are keys and short values (ids, names, flags' words): when the first
        // byte of the sixteen after the quote that is not plain ASCII is the closing quote, the string is
        // those plain bytes, read without the setup of the block checks.
        if (at_ + 16 <= size) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at_));
            const __m128i quotes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
            // A signed comparison: below the blank, or at 0x80 and above.
            const __m128i special =
                _mm_or_si128(_mm_or_si128(quotes, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
                             _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)));
            if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special)); mask != 0) {
                const auto first = static_cast<unsigned>(__builtin_ctz(mask));
                if ((static_cast<unsigned>(_mm_movemask_epi8(quotes)) >> first & 1) != 0) {
                    if (decode)
                        buffer_.assign(data + at_, first);
                    at_ += first + 1;
                    return true;
                }
            }
        }
#endif
        for (;;) {
            // Escapes of characters by their codes are passed over in the blocks, as a string only checked
            // passes over them, and decoded with the run: text escaped to ASCII costs no step per escape.
            std::size_t run = checkedRunEnd(data, at_, size, true);
            while (run < size) {
                const auto byte = static_cast<unsigned char>(data[run]);
                if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80)
                    break;
                ++run;
            }
            if (decode)
                appendCheckedRun(data + at_, data + run);
            at_ = run;
            if (at_ >= size)
                return fail(JSONTextFailure::syntax);
            const auto byte = static_cast<unsigned char>(data[at_]);
            if (byte == '"') {
                ++at_;
                return true;
            }
            if (byte < 0x20)
                return fail(JSONTextFailure::syntax);
            if (byte == '\\') {
                if (!readEscape(decode))
                    return false;
                continue;
            }
            const std::size_t length = jsonUTF8SequenceLength(data + at_, size - at_);
            if (length == 0)
                return fail(JSONTextFailure::syntax);
            if (decode)
                buffer_.append(data + at_, length);
            at_ += length;
        }
    }

    /// Four hex digits at `at`, or -1.
    long hexUnit(std::size_t at) const {
        return jsonHexQuad(text_, at);
    }

    bool readEscape(bool decode) {
        if (at_ + 1 >= text_.size())
            return fail(JSONTextFailure::syntax);
        const char kind = text_[at_ + 1];
        char plain = 0;
        switch (kind) {
        case '"':
            plain = '"';
            break;
        case '\\':
            plain = '\\';
            break;
        case '/':
            plain = '/';
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u':
            break;
        default:
            return fail(JSONTextFailure::syntax);
        }
        if (kind != 'u') {
            if (decode)
                buffer_.push_back(plain);
            at_ += 2;
            return true;
        }
        long unit = hexUnit(at_ + 2);
        if (unit < 0)
            return fail(JSONTextFailure::syntax);
        at_ += 6;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return fail(JSONTextFailure::unpairedSurrogate);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (at_ + 1 >= text_.size() || text_[at_] != '\\' || text_[at_ + 1] != 'u')
                return fail(JSONTextFailure::unpairedSurrogate);
            const long low = hexUnit(at_ + 2);
            if (low < 0)
                return fail(JSONTextFailure::syntax);
            if (low < 0xDC00 || low > 0xDFFF)
                return fail(JSONTextFailure::unpairedSurrogate);
            at_ += 6;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        if (decode)
            appendUTF8(static_cast<std::uint32_t>(unit));
        return true;
    }

    void appendUTF8(std::uint32_t point) {
        if (point < 0x80) {
            buffer_.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            buffer_.push_back(static_cast<char>(0xC0 | (point >> 6)));
            buffer_.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            buffer_.push_back(static_cast<char>(0xE0 | (point >> 12)));
            buffer_.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            buffer_.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            buffer_.push_back(static_cast<char>(0xF0 | (point >> 18)));
            buffer_.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            buffer_.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            buffer_.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }

    static bool isDigit(char c) {
        return c >= '0' && c <= '9';
    }

    /// A number by the strict grammar; integers become signed or unsigned values when they fit, everything
    /// else a double, which must be finite.
    bool readNumber() {
        const std::size_t start = at_;
        const std::size_t size = text_.size();
        bool negative = false;
        if (text_[at_] == '-') {
            negative = true;
            ++at_;
        }
        if (at_ >= size || !isDigit(text_[at_]))
            return fail(JSONTextFailure::syntax);
        if (text_[at_] == '0') {
            ++at_;
        } else {
            while (at_ < size && isDigit(text_[at_]))
                ++at_;
        }
        bool integer = true;
        if (at_ < size && text_[at_] == '.') {
            integer = false;
            ++at_;
            if (at_ >= size || !isDigit(text_[at_]))
                return fail(JSONTextFailure::syntax);
            while (at_ < size && isDigit(text_[at_]))
                ++at_;
        }
        if (at_ < size && (text_[at_] == 'e' || text_[at_] == 'E')) {
            integer = false;
            ++at_;
            if (at_ < size && (text_[at_] == '+' || text_[at_] == '-'))
                ++at_;
            if (at_ >= size || !isDigit(text_[at_]))
                return fail(JSONTextFailure::syntax);
            while (at_ < size && isDigit(text_[at_]))
                ++at_;
        }
        const std::string_view token = text_.substr(start, at_ - start);
        const std::size_t digits = token.size() - (negative ? 1 : 0);
        if (integer && digits <= 18) {
            // Fits either way: read without a copy.
            std::int64_t value = 0;
            for (std::size_t i = negative ? 1 : 0; i < token.size(); ++i)
                value = value * 10 + (token[i] - '0');
            if (negative)
                return handler_.number_integer(-value) || stop();
            return handler_.number_unsigned(static_cast<std::uint64_t>(value)) || stop();
        }
        number_.assign(token);
        if (integer) {
            char* end = nullptr;
            errno = 0;
            if (negative) {
                const long long value = std::strtoll(number_.c_str(), &end, 10);
                if (errno == 0)
                    return handler_.number_integer(static_cast<std::int64_t>(value)) || stop();
            } else {
                const unsigned long long value = std::strtoull(number_.c_str(), &end, 10);
                if (errno == 0)
                    return handler_.number_unsigned(static_cast<std::uint64_t>(value)) || stop();
            }
        }
        // Read as the library reads it: with the locale's decimal point.
        if (const char point = *std::localeconv()->decimal_point; point != '.')
            for (char& c : number_)
                if (c == '.')
                    c = point;
        const double value = std::strtod(number_.c_str(), nullptr);
        if (!std::isfinite(value))
            return fail(JSONTextFailure::syntax);
        number_.assign(token);
        return handler_.number_float(value, number_) || stop();
    }

    bool fail(JSONTextFailure why) {
        if (failure_ == JSONTextFailure::none)
            failure_ = why;
        return false;
    }
    /// The handler declined to go on.
    bool stop() {
        return fail(JSONTextFailure::syntax);
    }

    std::string_view text_;
    Handler& handler_;
    std::size_t maxDepth_;
    std::size_t at_ = 0;
    std::size_t tokenStart_ = 0;
    std::size_t blanks_ = 0;
    std::vector<bool> open_;
    std::string buffer_;
    std::string number_;
    JSONTextFailure failure_ = JSONTextFailure::none;
};

} // namespace vidav
