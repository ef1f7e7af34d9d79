#include "ZovirOrez/Support/Text.h"

// Character counting lives apart from the other text helpers: the break iterator needs ICU's data tables,
// which programs that only trim and lower-case (the bridge) should not link.

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>
#include <vector>

namespace vidav {
namespace {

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

std::size_t characterCount(std::string_view text) { return clusterEnds(text, text.size()).size(); }

std::string prefixCharacters(std::string_view text, std::size_t count) {
    if (count == 0)
        return {};
    const auto ends = clusterEnds(text, count);
    if (ends.size() < count)
        return std::string(text);
    return std::string(text.substr(0, ends.back()));
}

} // namespace vidav
