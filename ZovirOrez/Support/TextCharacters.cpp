#include "ZovirOrez/Support/TextCharacters.h"

#include "ZovirOrez/Support/Text.h"

// Character counting lives apart from the other text helpers: the break iterator needs ICU's data tables,
// which programs that only trim and lower-case (the bridge) should not link.

#include <unicode/utext.h>

#include <memory>

namespace vidav {
namespace {

/// This thread's character break iterator, or null when ICU could not build one: building one loads ICU's
/// rules, far dearer than using one.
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
/// False when `breaks` is null or cannot take the text, before any call.
template <typename Visit>
bool forEachClusterEnd(std::string_view text, icu::BreakIterator* breaks, Visit&& visit) {
    if (!breaks)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    breaks->setText(utext, status);
    const bool usable = U_SUCCESS(status);
    if (usable) {
        // With a UTF-8 UText, boundaries are native (byte) indexes.
        for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next())
            if (!visit(static_cast<std::size_t>(end)))
                break;
    }
    utext_close(utext);
    return usable;
}

} // namespace

std::optional<std::size_t> characterCount(std::string_view text, icu::BreakIterator* breaks) {
    if (text.empty())
        return 0;
    std::size_t count = 0;
    const bool counted = forEachClusterEnd(text, breaks, [&](std::size_t) {
        ++count;
        return true;
    });
    return counted ? std::optional(count) : std::nullopt;
}

std::optional<std::string> prefixCharacters(std::string_view text, std::size_t count,
                                            icu::BreakIterator* breaks) {
    if (count == 0 || text.empty())
        return std::string();
    std::size_t seen = 0;
    std::size_t cut = text.size();
    const bool walked = forEachClusterEnd(text, breaks, [&](std::size_t end) {
        if (++seen < count)
            return true;
        cut = end;
        return false;
    });
    if (!walked)
        return std::nullopt;
    return std::string(text.substr(0, cut));
}

std::optional<std::size_t> characterCount(std::string_view text) {
    return characterCount(text, characterBreaks());
}

std::optional<std::string> prefixCharacters(std::string_view text, std::size_t count) {
    return prefixCharacters(text, count, characterBreaks());
}

} // namespace vidav
