#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cstdint>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vidav {
namespace {

bool isTrimmable(UChar32 c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    const int8_t type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

} // namespace

std::size_t firstNumberCharacter(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        const int32_t start = offset;
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c >= 0 && u_getNumericValue(c) != U_NO_NUMERIC_VALUE)
            return static_cast<std::size_t>(start);
    }
    return std::string_view::npos;
}

bool isAllNumberCharacters(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0 || u_getNumericValue(c) == U_NO_NUMERIC_VALUE)
            return false;
    }
    return length > 0;
}

bool canonicallyEqual(std::string_view left, std::string_view right) {
    return left == right || precomposed(left) == precomposed(right);
}

std::string precomposed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    bool ascii = true;
    for (int32_t offset = 0; offset < length;) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0)
            return std::string(text);
        ascii = ascii && c < 0x80;
    }
    if (ascii)
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc == nullptr)
        return std::string(text);
    std::string composed;
    icu::StringByteSink<std::string> sink(&composed, length);
    nfc->normalizeUTF8(0, icu::StringPiece(text.data(), length), sink, nullptr, status);
    if (U_FAILURE(status))
        return std::string(text);
    return composed;
}

std::size_t trimmedStart(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isTrimmable(c))
            break;
        start = next;
    }
    return static_cast<std::size_t>(start);
}

std::size_t trimmedEnd(std::string_view text, std::size_t start) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto first = static_cast<int32_t>(start);
    int32_t end = static_cast<int32_t>(text.size());
    while (end > first) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, first, previous, c);
        if (c < 0 || !isTrimmable(c))
            break;
        end = previous;
    }
    return static_cast<std::size_t>(end);
}

std::string trimmed(std::string_view text) {
    const std::size_t start = trimmedStart(text);
    return std::string(text.substr(start, trimmedEnd(text, start) - start));
}

std::string_view trimmedSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<std::string> trimmedNonEmpty(std::string_view text) {
    std::string result = trimmed(text);
    if (result.empty())
        return std::nullopt;
    return result;
}

std::string lowercased(std::string_view text) {
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    std::string result;
    if (ascii) {
        result.reserve(text.size());
        for (char c : text)
            result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return result;
    }
    // Unicode's lower-case mapping in the root locale: the simple (one code point to one) mapping, plus the
    // one unconditional full mapping, capital I with dot above. Final sigma's context rule is not applied.
    // The simple mapping's tables are compiled into ICU's common library, so programs that link this file
    // (the bridge among them) need no ICU data file.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    result.reserve(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            result.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            continue;
        }
        if (c == 0x0130) {
            result += "i\u0307";
            continue;
        }
        uint8_t encoded[U8_MAX_LENGTH];
        int32_t size = 0;
        U8_APPEND_UNSAFE(encoded, size, u_tolower(c)); // a code point never takes more than U8_MAX_LENGTH
        result.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(size));
    }
    return result;
}

std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto found = text.find(separator, start);
        const auto end = found == std::string_view::npos ? text.size() : found;
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        if (found == std::string_view::npos)
            break;
        start = found + 1;
    }
    return pieces;
}

std::string standardizedPath(std::string_view path, std::string_view home) {
    std::string expanded;
    if (path == "~")
        expanded = home;
    else if (path.starts_with("~/"))
        expanded = std::string(home) + std::string(path.substr(1));
    else
        expanded = path;
    if (expanded.empty())
        return expanded;

    const bool absolute = expanded.front() == '/';
    std::vector<std::string_view> parts;
    std::string_view rest = expanded;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += '/';
        result += parts[i];
    }
    if (result.empty())
        return absolute ? "/" : ".";
    return result;
}

bool hasLoneCarriageReturn(std::string_view text) {
    for (std::size_t i = text.find('\r'); i != std::string_view::npos; i = text.find('\r', i + 1))
        if (i + 1 == text.size() || text[i + 1] != '\n')
            return true;
    return false;
}

namespace {

/// The length of the well-formed UTF-8 sequence that starts at `index`; 0 when none starts there.
std::size_t wellFormedSequenceLength(std::string_view text, std::size_t index) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char lead = bytes[index];
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    std::uint32_t scalar = 0;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        length = 2, lowest = 0x80, scalar = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, lowest = 0x800, scalar = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, lowest = 0x10000, scalar = lead & 0x07;
    else
        return 0;
    if (index + length > text.size())
        return 0;
    for (std::size_t offset = 1; offset < length; ++offset) {
        if ((bytes[index + offset] & 0xC0) != 0x80)
            return 0;
        scalar = (scalar << 6) | (bytes[index + offset] & 0x3F);
    }
    if (scalar < lowest || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
        return 0;
    return length;
}

/// The place of the first byte at or after `index` that is not ASCII, 32 bytes at a time; at least
/// `text.size() - 31` when none is found before the last 32 bytes, which are then left to the caller.
std::size_t asciiRunEnd(std::string_view text, std::size_t index) {
    const char* const data = text.data();
    for (; index + 32 <= text.size(); index += 32) {
#ifdef __SSE2__
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + index));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + index + 16));
        const auto high8 = static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
                           static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16;
        if (high8 != 0)
            return index + static_cast<std::size_t>(__builtin_ctz(high8));
#else
        std::uint64_t words[4];
        std::memcpy(words, data + index, sizeof words);
        if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) != 0) {
            while (static_cast<unsigned char>(data[index]) < 0x80)
                ++index;
            return index;
        }
#endif
    }
    return index;
}

} // namespace

bool isValidUTF8(std::string_view text) {
    // Most text is ASCII, which is valid byte by byte: runs of it are passed over in blocks, and only the
    // sequences that start with a byte of 0x80 or more are decoded one at a time, wherever they fall
    // against the blocks.
    std::size_t index = 0;
    while (index < text.size()) {
        index = asciiRunEnd(text, index);
        if (index >= text.size())
            break;
        if (static_cast<unsigned char>(text[index]) < 0x80) {
            ++index;
            continue;
        }
        const std::size_t length = wellFormedSequenceLength(text, index);
        if (length == 0)
            return false;
        index += length;
    }
    return true;
}

std::string repairedUTF8(std::string_view text) {
    std::string repaired;
    repaired.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size()) {
        const std::size_t length = wellFormedSequenceLength(text, index);
        if (length == 0) {
            repaired += "\xEF\xBF\xBD";
            ++index;
            continue;
        }
        repaired.append(text, index, length);
        index += length;
    }
    return repaired;
}

std::string shellQuoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += R"('"'"')";
        else
            out += c;
    }
    return out + "'";
}

std::string shellWord(std::string_view text) {
    const bool literal = !text.empty() && std::ranges::all_of(text, [](const char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-./,:@%+").find(c) != std::string_view::npos;
    });
    return literal ? std::string(text) : shellQuoted(text);
}

} // namespace vidav
