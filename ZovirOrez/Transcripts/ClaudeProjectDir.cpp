#include "ZovirOrez/Transcripts/ClaudeProjectDir.h"

#include <cstddef>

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
