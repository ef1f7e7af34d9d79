#include "Vidav/Card/MachinedKeyStyle.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vidav {

std::string_view MachinedKeyStyle::labelInk(bool hovering) const {
    if (primary)
        return "inkAsk";
    return hovering ? "textPrimary" : "textSecondary";
}

std::string_view MachinedKeyStyle::rimInk(bool hovering) {
    return hovering ? "restStroke" : "wellInsetRing";
}

std::string MachinedKeyStyle::shownLabel(std::string_view label) {
    // Full case mapping with no language's special rules: "ß" becomes "SS" as the capitals of any language.
    auto text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(label.data(), static_cast<int32_t>(label.size())));
    text.toUpper(icu::Locale::getRoot());
    std::string shown;
    text.toUTF8String(shown);
    return shown;
}

double MachinedKeyStyle::width(double labelWidth) const {
    const double lampRoom = lamp.kind == KeyLamp::Kind::none ? 0 : lampSide + lampSpacing;
    return horizontalPadding + lampRoom + labelWidth + horizontalPadding;
}

} // namespace vidav
