#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "Vidav/Qt/Theme/VidavFontBook.h"
#include "ZovirOrez/Status/CollapsedPill.h"

#include "TestSupport.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace vidav {
namespace {

double pixelsOf(const QFont& font) {
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72.0;
}

TEST(VidavFontBookFaces, WithoutFontFilesEveryRoleIsTheSystemFontAtItsSizeAndWeight) {
    testing::TemporaryDirectory empty;
    EXPECT_FALSE(VidavFontBook::registerFaces(empty.path()));
    EXPECT_FALSE(VidavFontBook::registerFaces(empty.path() / "missing"));

    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    for (const ThemeFontRole role : ThemeFontRoles::all) {
        const ThemeFontStyle style = ThemeFontRoles::style(role);
        const QFont font = VidavFontBook::font(role, false);
        EXPECT_NEAR(pixelsOf(font), style.size, 1e-6) << rawValue(role);
        EXPECT_EQ(font.italic(), role == ThemeFontRole::placeholder) << rawValue(role);
        if (role == ThemeFontRole::monoCaption)
            continue;
        EXPECT_EQ(font.family(), system) << rawValue(role);
    }
    EXPECT_EQ(VidavFontBook::font(ThemeFontRole::plateHeader, false).weight(), QFont::Bold);
    EXPECT_EQ(VidavFontBook::font(ThemeFontRole::placeholder, false).weight(), QFont::Light);
}

TEST(VidavFontBookFaces, TheMonoCaptionIsAlwaysTheFixedFontAtEleven) {
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    for (const bool geist : {false, true}) {
        const QFont font = VidavFontBook::font(ThemeFontRole::monoCaption, geist);
        EXPECT_EQ(font.family(), fixed);
        EXPECT_EQ(font.pixelSize(), 11);
        EXPECT_TRUE(QFontInfo(font).fixedPitch());
    }
    EXPECT_EQ(QFontInfo(VidavFontBook::font(ThemeFontRole::monoCaption)).family(), "DejaVu Sans Mono");
}

TEST(VidavFontBookFaces, TheShippedFilesGiveGeistFacesAtExactSizes) {
    ASSERT_TRUE(VidavFontBook::available());
    const QFontInfo chip(VidavFontBook::font(ThemeFontRole::chip));
    EXPECT_EQ(chip.family(), "Geist");
    EXPECT_EQ(chip.styleName(), "Medium");
    EXPECT_EQ(chip.pixelSize(), 11);
    const QFontInfo placeholder(VidavFontBook::font(ThemeFontRole::placeholder));
    EXPECT_EQ(placeholder.styleName(), "Light Italic");
    EXPECT_EQ(QFontInfo(VidavFontBook::font(ThemeFontRole::plateHeader)).styleName(), "Bold");
    // A pixel size is an integer; the half sizes go through the point size and come out exact.
    EXPECT_NEAR(pixelsOf(VidavFontBook::font(ThemeFontRole::cardTitle)), 13.5, 1e-9);

    // Every role is drawn in one of the shipped faces; only the light weight has an italic one.
    for (const ThemeFontRole role : ThemeFontRoles::all) {
        if (role == ThemeFontRole::monoCaption)
            continue;
        const QFontInfo face(VidavFontBook::font(role));
        EXPECT_EQ(face.family(), "Geist") << rawValue(role);
        EXPECT_TRUE(QStringList({"Light", "Light Italic", "Regular", "Medium", "SemiBold", "Bold"})
                        .contains(face.styleName()))
            << rawValue(role) << ": " << face.styleName().toStdString();
    }

    struct Case {
        QFont::Weight weight;
        const char* style;
    };
    for (const Case c :
         {Case{QFont::Black, "Bold"}, Case{QFont::DemiBold, "SemiBold"}, Case{QFont::Medium, "Medium"},
          Case{QFont::Thin, "Light"}, Case{QFont::Normal, "Regular"}})
        EXPECT_EQ(QFontInfo(VidavFontBook::fontOfSize(12, c.weight)).styleName(), c.style) << c.weight;
}

TEST(VidavFontBookPill, MeasuresInTheFontThePillDrawsAndTheWorstCaseFitsTheBudget) {
    // The pill's text is the interface's bold font at 10 whole pixels.
    QFont bold;
    bold.setBold(true);
    bold.setPixelSize(10);
    EXPECT_EQ(VidavFontBook::pillFont(), bold);
    const QString worst = QString::fromUtf8(PillMetrics::worstCaseText.data());
    EXPECT_DOUBLE_EQ(VidavFontBook::pillTextWidth(PillMetrics::worstCaseText),
                     QFontMetricsF(bold).horizontalAdvance(worst));
    EXPECT_EQ(QFontInfo(VidavFontBook::pillFont()).family(), "DejaVu Sans");
    EXPECT_EQ(QFontInfo(VidavFontBook::pillFont()).bold(), true);

    const double reserved =
        PillMetrics::reservation(PillMetrics::worstCaseText, VidavFontBook::pillTextWidth);
    EXPECT_GT(reserved, PillMetrics::reservationPadding);
    EXPECT_LE(reserved, PillMetrics::budgetWidth);
    EXPECT_LE(QFontMetricsF(VidavFontBook::pillFont()).height(), PillMetrics::budgetHeight);
    EXPECT_EQ(PillMetrics::reservation("", VidavFontBook::pillTextWidth), 10);
}

TEST(QmlVidavThemeColours, AreTheCoreValuesAsSRGBWithAlphaAsOpacity) {
    const QmlVidavTheme theme;
    EXPECT_EQ(theme.needsYou(), QColor(0xFF, 0xB0, 0x42));
    EXPECT_NEAR(theme.surface().alphaF(), 0.05, 1e-3);
    EXPECT_EQ(theme.allRoles().size(), 56);
    EXPECT_EQ(theme.fontRoles().size(), 10);
    EXPECT_FALSE(theme.modelTier("Opus").isValid());
    EXPECT_EQ(theme.modelTier("opus").value<QColor>(), theme.modelOpus());
    EXPECT_NEAR(theme.tracking("groupHeader"), 1.54, 1e-12);
    const QFont fallback = theme.font("no such role");
    const QFont body = VidavFontBook::font(ThemeFontRole::body);
    EXPECT_EQ(fallback.family(), body.family());
    EXPECT_EQ(fallback.weight(), body.weight());
    EXPECT_EQ(fallback.pixelSize(), body.pixelSize());
    // Qt keeps letter spacing in 1/64 pixel steps.
    EXPECT_NEAR(theme.font("plateHeader").letterSpacing(), 1.32, 1.0 / 64);
}

} // namespace
} // namespace vidav
