// The theme's fonts: the Geist faces shipped in Resources/Fonts, registered for this process, or the system
// font when they are missing. "pt" in the type scale is a logical pixel.
#pragma once

#include "ZovirOrez/Theme/ThemeFontRole.h"

#include <QFont>
#include <QString>

#include <filesystem>
#include <string_view>

namespace vidav::VidavFontBook {

/// Registers every .ttf file in `folder` with Qt's font database for this process; true when at least one
/// was taken and a Geist Medium face resolves from them.
[[nodiscard]] bool registerFaces(const std::filesystem::path& folder);

/// Whether the shipped Geist faces are registered; tried once, at the first request that needs them.
bool available();

/// `font` at `pixels` logical pixels. Whole sizes set the pixel size; the others (9.5, 13.5) the point size
/// that the screen's logical DPI turns into exactly those pixels, since a pixel size is an integer.
QFont sized(QFont font, double pixels);

/// A role's font: Geist when `geist`, else the system font at the role's size and weight (italic for the
/// placeholder). The mono caption is always the fixed system font at 11.
QFont font(ThemeFontRole role, bool geist);
inline QFont font(ThemeFontRole role) {
    return role == ThemeFontRole::monoCaption ? font(role, false) : font(role, available());
}

/// A font of a size and a weight outside the scale: the Geist face nearest that weight, else the system font.
QFont fontOfSize(double pixels, QFont::Weight weight, bool geist);
inline QFont fontOfSize(double pixels, QFont::Weight weight) {
    return fontOfSize(pixels, weight, available());
}

/// The pill's font as its view draws it: the interface's bold font at the pill's text size in whole pixels.
QFont pillFont();
/// A text's typographic width set on one line in the pill's font.
double pillTextWidth(std::string_view text);

} // namespace vidav::VidavFontBook
