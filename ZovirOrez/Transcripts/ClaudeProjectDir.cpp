#include "ZovirOrez/Transcripts/ClaudeProjectDir.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace vidav::ClaudeProjectDir {

namespace {

bool isASCIIAlphanumeric(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// The length of the UTF-8 sequence that starts at `index`, and whether its character needs two UTF-16
/// units; a malformed sequence is one byte long.
std::pair<std::size_t, bool> sequenceAt(std::string_view text, std::size_t index) {
    const auto lead = static_cast<unsigned char>(text[index]);
    std::size_t length = 1;
    if ((lead & 0xE0) == 0xC0)
        length = 2;
    else if ((lead & 0xF0) == 0xE0)
        length = 3;
    else if ((lead & 0xF8) == 0xF0)
        length = 4;
    if (index + length > text.size())
        return {1, false};
    for (std::size_t next = 1; next < length; ++next) {
        if ((static_cast<unsigned char>(text[index + next]) & 0xC0) != 0x80)
            return {1, false};
    }
    return {length, length == 4};
}

/// The UTF-16 units of `text`, a malformed byte read as U+FFFD, as Claude Code's runtime decodes a path.
template <typename Unit> void forEachUTF16Unit(std::string_view text, Unit&& unit) {
    for (std::size_t index = 0; index < text.size();) {
        const auto lead = static_cast<unsigned char>(text[index]);
        const auto [length, twoUnits] =
            lead < 0x80 ? std::pair<std::size_t, bool>{1, false} : sequenceAt(text, index);
        std::uint32_t scalar = lead;
        if (lead >= 0x80 && length == 1)
            scalar = 0xFFFD;
        else if (length > 1) {
            scalar = lead & (0xFF >> (length + 1));
            for (std::size_t next = 1; next < length; ++next)
                scalar = (scalar << 6) | (static_cast<unsigned char>(text[index + next]) & 0x3F);
        }
        if (twoUnits) {
            scalar -= 0x10000;
            unit(static_cast<std::uint16_t>(0xD800 + (scalar >> 10)));
            unit(static_cast<std::uint16_t>(0xDC00 + (scalar & 0x3FF)));
        } else {
            unit(static_cast<std::uint16_t>(scalar));
        }
        index += length;
    }
}

/// The base-36 text of the absolute value of the signed 32-bit hash h = 31·h + u over the UTF-16 units.
std::string pathHash(std::string_view cwd) {
    std::uint32_t hash = 0;
    forEachUTF16Unit(cwd, [&](std::uint16_t unit) { hash = hash * 31 + unit; });
    std::int64_t value = static_cast<std::int32_t>(hash);
    value = value < 0 ? -value : value;
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
        value /= 36;
    } while (value != 0);
    return digits;
}

} // namespace

std::string encoded(std::string_view cwd) {
    std::string result;
    result.reserve(cwd.size());
    for (std::size_t index = 0; index < cwd.size();) {
        const auto c = static_cast<unsigned char>(cwd[index]);
        if (isASCIIAlphanumeric(c)) {
            result += static_cast<char>(c);
            ++index;
            continue;
        }
        const auto [length, twoUnits] =
            c < 0x80 ? std::pair<std::size_t, bool>{1, false} : sequenceAt(cwd, index);
        result += twoUnits ? "--" : "-";
        index += length;
    }
    // Claude Code cuts a long name and tells the cut names apart by a hash of the whole path.
    if (result.size() > maxNameLength)
        result = result.substr(0, maxNameLength) + "-" + pathHash(cwd);
    return result;
}

std::string claudeProjectDirEncoded(std::string_view cwd) {
    std::string result;
    result.reserve(cwd.size());
    for (std::size_t index = 0; index < cwd.size();) {
        const auto c = static_cast<unsigned char>(cwd[index]);
        if (c >= 0x80) {
            result += '-';
            index += sequenceAt(cwd, index).first;
            continue;
        }
        result += c == ' ' || c == '/' ? '-' : static_cast<char>(c);
        ++index;
    }
    return result;
}

} // namespace vidav::ClaudeProjectDir
