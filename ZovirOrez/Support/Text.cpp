#include "ZovirOrez/Support/Text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>
#include <vector>

namespace vidav {
namespace {

bool isTrimmable(UChar32 c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    const int8_t type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

/// This thread's character break iterator: building one loads ICU's rules, far dearer than using one.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return breaks.get();
}

/// Byte offsets of grapheme cluster boundaries after the start, up to `limit` of them.
std::vector<std::size_t> clusterEnds(std::string_view text, std::size_t limit) {
    std::vector<std::size_t> ends;
    icu::BreakIterator* breaks = characterBreaks();
    if (text.empty() || limit == 0 || !breaks)
        return ends;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    breaks->setText(utext, status);
    if (U_SUCCESS(status)) {
        // With a UTF-8 UText, boundaries are native (byte) indexes.
        for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE && ends.size() < limit;
             end = breaks->next())
            ends.push_back(static_cast<std::size_t>(end));
    }
    utext_close(utext);
    return ends;
}

} // namespace

std::string trimmed(std::string_view text) {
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
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isTrimmable(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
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
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    unicode.toUTF8String(result);
    return result;
}

std::size_t characterCount(std::string_view text) { return clusterEnds(text, text.size()).size(); }

std::string prefixCharacters(std::string_view text, std::size_t count) {
    if (count == 0)
        return {};
    const auto ends = clusterEnds(text, count);
    if (ends.size() < count)
        return std::string(text);
    return std::string(text.substr(0, ends.back()));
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

} // namespace vidav
