#include "VidavFontBook.h"

#include "Vidav/Installer/ShippedResources.h"
#include "ZovirOrez/Status/CollapsedPill.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace vidav::VidavFontBook {

namespace {

constexpr const char* geistFamily = "Geist";

QFont::Weight weightOf(std::string_view weightName) {
    if (weightName == "light")
        return QFont::Light;
    if (weightName == "medium")
        return QFont::Medium;
    if (weightName == "semibold")
        return QFont::DemiBold;
    if (weightName == "bold")
        return QFont::Bold;
    return QFont::Normal;
}

QFont geist(QFont::Weight weight, bool italic, double pixels) {
    QFont face(geistFamily);
    face.setWeight(weight);
    face.setItalic(italic);
    return sized(face, pixels);
}

QFont system(QFont::Weight weight, bool italic, double pixels) {
    QFont face = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    face.setWeight(weight);
    face.setItalic(italic);
    return sized(face, pixels);
}

} // namespace

bool registerFaces(const std::filesystem::path& folder) {
    std::error_code error;
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".ttf")
            continue;
        // A file Qt refuses is left out; the others still count.
        if (QFontDatabase::addApplicationFont(QString::fromStdString(entry.path().string())) >= 0)
            any = true;
    }
    if (!any)
        return false;
    return QFontDatabase::styles(geistFamily).contains("Medium");
}

bool available() {
    static const bool registered = registerFaces(ShippedResources::root() / "Fonts");
    return registered;
}

QFont sized(QFont font, double pixels) {
    if (pixels == std::floor(pixels)) {
        font.setPixelSize(static_cast<int>(pixels));
        return font;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(pixels * 72.0 / dpi);
    return font;
}

QFont font(ThemeFontRole role, bool useGeist) {
    const ThemeFontStyle style = ThemeFontRoles::style(role);
    if (style.isMonospaced) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setWeight(QFont::Normal);
        fixed.setItalic(false);
        return sized(fixed, style.size);
    }
    const QFont::Weight weight = weightOf(style.weightName);
    if (useGeist)
        // Only the light weight has an italic face.
        return geist(weight, style.isItalic && weight == QFont::Light, style.size);
    return system(weight, style.isItalic, style.size);
}

QFont fontOfSize(double pixels, QFont::Weight weight, bool useGeist) {
    if (!useGeist)
        return system(weight, false, pixels);
    QFont::Weight face = QFont::Normal;
    if (weight >= QFont::Bold)
        face = QFont::Bold;
    else if (weight >= QFont::DemiBold)
        face = QFont::DemiBold;
    else if (weight >= QFont::Medium)
        face = QFont::Medium;
    else if (weight <= QFont::Light)
        face = QFont::Light;
    return geist(face, false, pixels);
}

QFont pillFont() {
    QFont font;
    font.setBold(true);
    font.setPixelSize(static_cast<int>(std::lround(PillMetrics::textFontSize)));
    return font;
}

double pillTextWidth(std::string_view text) {
    const QFontMetricsF metrics(pillFont());
    return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace vidav::VidavFontBook
