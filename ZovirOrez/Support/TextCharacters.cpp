#include "ZovirOrez/Support/Text.h"

// Character counting lives apart from the other text helpers: the break iterator needs ICU's data tables,
// which programs that only trim and lower-case (the bridge) should not link.

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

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

/// Calls `visit` with the byte offset of each grapheme cluster's end, in order, until it returns false.
template <typename Visit> void forEachClusterEnd(std::string_view text, Visit&& visit) {
    icu::BreakIterator* breaks = characterBreaks();
    if (text.empty() || !breaks)
        return;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    breaks->setText(utext, status);
    if (U_SUCCESS(status)) {
        // With a UTF-8 UText, boundaries are native (byte) indexes.
        for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next())
            if (!visit(static_cast<std::size_t>(end)))
                break;
    }
    utext_close(utext);
}

} // namespace

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    forEachClusterEnd(text, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    if (count == 0)
        return {};
    std::size_t seen = 0;
    std::size_t cut = text.size();
    forEachClusterEnd(text, [&](std::size_t end) {
        if (++seen < count)
            return true;
        cut = end;
        return false;
    });
    return std::string(text.substr(0, cut));
}

} // namespace vidav
