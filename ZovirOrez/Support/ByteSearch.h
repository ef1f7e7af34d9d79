// The search for a fixed marker in a line of JSON that the transcript readers' byte checks run over every
// line they meet.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#ifdef __SSE2__
#include <immintrin.h>
// Whether the processor has AVX2 is asked once, at the first search.
#include "ZovirOrez/Support/ProcessorFeatures.h"
#endif

namespace vidav {

namespace byteSearchDetail {

/// Whether the `size` bytes at `a` and `b` are the same; markers of 8 to 16 bytes are compared in two
/// overlapping words rather than through a call.
inline bool sameBytes(const char* a, const char* b, std::size_t size) {
    if (size < 8 || size > 16)
        return std::memcmp(a, b, size) == 0;
    std::uint64_t headA = 0, headB = 0, tailA = 0, tailB = 0;
    std::memcpy(&headA, a, 8);
    std::memcpy(&headB, b, 8);
    std::memcpy(&tailA, a + size - 8, 8);
    std::memcpy(&tailB, b + size - 8, 8);
    return ((headA ^ headB) | (tailA ^ tailB)) == 0;
}

#ifdef __SSE2__
/// The places of the 64 from `block` where the two inner bytes of `marker` stand.
__attribute__((target("avx2"))) inline std::uint64_t avx2Candidates(const char* block,
                                                                    std::string_view marker) {
    const std::size_t first = 1, last = marker.size() - 2;
    const __m256i firstByte = _mm256_set1_epi8(marker[first]), lastByte = _mm256_set1_epi8(marker[last]);
    const __m256i low = _mm256_and_si256(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + first)), firstByte),
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + last)), lastByte));
    const __m256i high = _mm256_and_si256(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 + first)),
                          firstByte),
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 + last)), lastByte));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

/// The first place from `at` on where `marker` or, unless it is empty, `other` (each of at least four bytes)
/// stands, 64 places at a time, or the place the search has reached when fewer than 64 are left. Most lines
/// of a transcript hold a marker only after thousands of bytes, or never.
__attribute__((target("avx2"))) inline std::size_t avx2Find(std::string_view text, std::string_view marker,
                                                            std::string_view other, std::size_t at,
                                                            bool& found) {
    const std::size_t n = std::max(marker.size(), other.size());
    const char* const data = text.data();
    for (; at + n - 1 + 64 <= text.size(); at += 64) {
        const char* const block = data + at;
        std::uint64_t candidates = avx2Candidates(block, marker);
        if (!other.empty())
            candidates |= avx2Candidates(block, other);
        while (candidates != 0) {
            const std::size_t place = at + static_cast<std::size_t>(__builtin_ctzll(candidates));
            if (sameBytes(data + place, marker.data(), marker.size()) ||
                (!other.empty() && sameBytes(data + place, other.data(), other.size()))) {
                found = true;
                return place;
            }
            candidates &= candidates - 1;
        }
    }
    found = false;
    return at;
}

/// avx2Find for any of `markers` (each of at least four bytes): their candidates are found in the same
/// loads of each block.
__attribute__((target("avx2"))) inline std::size_t
avx2FindAny(std::string_view text, std::span<const std::string_view> markers, std::size_t at, bool& found) {
    std::size_t n = 0;
    for (const std::string_view marker : markers)
        n = std::max(n, marker.size());
    const char* const data = text.data();
    for (; at + n - 1 + 64 <= text.size(); at += 64) {
        const char* const block = data + at;
        std::uint64_t candidates = 0;
        for (const std::string_view marker : markers)
            candidates |= avx2Candidates(block, marker);
        while (candidates != 0) {
            const std::size_t place = at + static_cast<std::size_t>(__builtin_ctzll(candidates));
            for (const std::string_view marker : markers)
                if (sameBytes(data + place, marker.data(), marker.size())) {
                    found = true;
                    return place;
                }
            candidates &= candidates - 1;
        }
    }
    found = false;
    return at;
}
#endif

} // namespace byteSearchDetail

/// `text.find(marker, from)`, 64 places at a time where the processor has AVX2 and sixteen where not: a place
/// is compared whole only where two inner bytes of the marker match (for "\"type\":\"", its "t" and its ":"),
/// since the quotes that open and close a marker stand at nearly every other place of a JSON line.
inline std::size_t findBytes(std::string_view text, std::string_view marker, std::size_t from = 0) {
#ifdef __SSE2__
    const std::size_t n = marker.size();
    if (n >= 4) {
        const std::size_t first = 1, last = n - 2;
        const __m128i firstByte = _mm_set1_epi8(marker[first]), lastByte = _mm_set1_epi8(marker[last]);
        const char* const data = text.data();
        std::size_t at = from;
        static const bool hasAVX2 = processorHasAVX2();
        if (hasAVX2) {
            bool found = false;
            at = byteSearchDetail::avx2Find(text, marker, {}, at, found);
            if (found)
                return at;
        }
        for (; at + n - 1 + 16 <= text.size(); at += 16) {
            const __m128i firsts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + first));
            const __m128i lasts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + last));
            auto candidates = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(firsts, firstByte), _mm_cmpeq_epi8(lasts, lastByte))));
            while (candidates != 0) {
                const std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(candidates));
                if (byteSearchDetail::sameBytes(data + place, marker.data(), n))
                    return place;
                candidates &= candidates - 1;
            }
        }
        from = at;
    }
#endif
    return text.find(marker, from);
}

/// The first place from `from` on where either marker stands (each of at least four bytes): one pass of
/// `findBytes` for a check that reads two keys wherever they come, where two searches would each pass over
/// the whole line.
inline std::size_t findEitherBytes(std::string_view text, std::string_view marker, std::string_view other,
                                   std::size_t from = 0) {
#ifdef __SSE2__
    static const bool hasAVX2 = processorHasAVX2();
    if (hasAVX2 && marker.size() >= 4 && other.size() >= 4) {
        bool found = false;
        from = byteSearchDetail::avx2Find(text, marker, other, from, found);
        if (found)
            return from;
    }
#endif
    return std::min(findBytes(text, marker, from), findBytes(text, other, from));
}

/// The first place from `from` on where any of `markers` stands (each of at least four bytes): one pass over
/// a large request for the several marks its routing looks for, where a search for each would pass over it
/// whole once per mark that is absent.
inline std::size_t findAnyBytes(std::string_view text, std::span<const std::string_view> markers,
                                std::size_t from = 0) {
#ifdef __SSE2__
    static const bool hasAVX2 = processorHasAVX2();
    if (hasAVX2 && std::ranges::all_of(markers, [](std::string_view marker) { return marker.size() >= 4; })) {
        bool found = false;
        from = byteSearchDetail::avx2FindAny(text, markers, from, found);
        if (found)
            return from;
    }
#endif
    std::size_t first = std::string_view::npos;
    for (const std::string_view marker : markers)
        first = std::min(first, findBytes(text, marker, from));
    return first;
}

} // namespace vidav
