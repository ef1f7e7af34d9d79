// The type scale: the ten roles text takes in the interface, each a size, a weight, tracking and a style. The
// application turns a role into a font (Geist when its files are present, else the system font).
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>
#include <string_view>

namespace vidav {

enum class ThemeFontRole {
    groupHeader,
    cardTitle,
    askHeadline,
    body,
    chip,
    caption,
    monoCaption,
    placeholder,
    instrument,
    plateHeader,
};

/// Views name a role by this text.
constexpr std::array<EnumName<ThemeFontRole>, 10> enumNames(ThemeFontRole) {
    return {{{ThemeFontRole::groupHeader, "groupHeader"},
             {ThemeFontRole::cardTitle, "cardTitle"},
             {ThemeFontRole::askHeadline, "askHeadline"},
             {ThemeFontRole::body, "body"},
             {ThemeFontRole::chip, "chip"},
             {ThemeFontRole::caption, "caption"},
             {ThemeFontRole::monoCaption, "monoCaption"},
             {ThemeFontRole::placeholder, "placeholder"},
             {ThemeFontRole::instrument, "instrument"},
             {ThemeFontRole::plateHeader, "plateHeader"}}};
}

/// What a role sets: `size` in points (logical pixels), `weightName` one of "light", "regular", "medium",
/// "semibold", "bold", and `trackingEm` letter spacing in ems (a view applies trackingEm × size points).
struct ThemeFontStyle {
    double size = 0;
    std::string_view weightName;
    double trackingEm = 0;
    bool isMonospaced = false;
    bool isItalic = false;
};

namespace ThemeFontRoles {

inline constexpr std::array<ThemeFontRole, 10> all{ThemeFontRole::groupHeader, ThemeFontRole::cardTitle,
                                                   ThemeFontRole::askHeadline, ThemeFontRole::body,
                                                   ThemeFontRole::chip,        ThemeFontRole::caption,
                                                   ThemeFontRole::monoCaption, ThemeFontRole::placeholder,
                                                   ThemeFontRole::instrument,  ThemeFontRole::plateHeader};

constexpr ThemeFontStyle style(ThemeFontRole role) {
    switch (role) {
    case ThemeFontRole::groupHeader:
        return {11, "semibold", 0.14};
    case ThemeFontRole::cardTitle:
        return {13.5, "semibold"};
    case ThemeFontRole::askHeadline:
        return {12, "medium"};
    case ThemeFontRole::body:
        return {12, "regular"};
    case ThemeFontRole::chip:
        return {11, "medium"};
    case ThemeFontRole::caption:
        return {11, "regular"};
    case ThemeFontRole::monoCaption:
        return {11, "regular", 0, true};
    case ThemeFontRole::placeholder:
        return {11, "light", 0, false, true};
    case ThemeFontRole::instrument:
        return {10, "medium"};
    case ThemeFontRole::plateHeader:
        return {11, "bold", 0.12};
    }
    return {};
}

} // namespace ThemeFontRoles
} // namespace vidav
