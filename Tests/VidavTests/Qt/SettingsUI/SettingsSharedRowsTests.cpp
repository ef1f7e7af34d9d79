// The rows every settings page shares: the footnote in the caption ink, the application's logo (its mark,
// looked up once, else the drawn placeholder held to a reference picture) and the symbols the window draws.
#include "TestPaths.h"
#include "Vidav/Installer/ShippedResources.h"
#include "Vidav/Qt/SettingsUI/AppLogoView.h"
#include "Vidav/SettingsUI/AppLogoPlaceholder.h"
#include "Vidav/SettingsUI/SettingsInk.h"
#include "Vidav/SettingsUI/SettingsPage.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace vidav {
namespace {

TEST(SettingsSharedRows, TheFootnoteIsElevenPointItalicInTheCaptionInkAndWraps) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import Vidav\nSettingsFootnote { width: 120 }\n", QUrl());
    std::unique_ptr<QObject> footnote(component.create());
    ASSERT_NE(footnote, nullptr) << component.errorString().toStdString();
    const QString text = "A long explanation that cannot fit on one line of a narrow column.";
    footnote->setProperty("text", text);
    // Eleven points as the rest of the page counts them, one to a logical pixel: in Qt's points it came out a
    // third larger than the captions beside it.
    const QFont font = footnote->property("font").value<QFont>();
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_TRUE(font.italic());
    EXPECT_EQ(font.weight(), QFont::Normal);
    const QColor ink = footnote->property("color").value<QColor>();
    EXPECT_NEAR(ink.alphaF(), 0.62, 0.005);
    EXPECT_NEAR(SettingsInk::caption().alpha, 0.62, 1e-9);
    EXPECT_GT(footnote->property("lineCount").toInt(), 1) << "it wraps rather than cutting the text";
    EXPECT_EQ(footnote->property("text").toString(), text) << "shown as given";
    EXPECT_EQ(footnote->property("textFormat").toInt(), static_cast<int>(Qt::PlainText));
}

TEST(SettingsSharedRows, TheLogoShowsTheApplicationsMarkLookedUpOnce) {
    ASSERT_TRUE(std::filesystem::exists(ShippedResources::root() / "vidav.svg"));
    EXPECT_TRUE(AppLogoView::showsMark());
    const std::filesystem::path nowhere = std::filesystem::temp_directory_path() / "vidav-no-resources-here";
    ShippedResources::setRootOverride(nowhere);
    EXPECT_TRUE(AppLogoView::showsMark()) << "the mark found first is kept for the process";
    ShippedResources::setRootOverride(std::nullopt);
}

TEST(SettingsSharedRows, ThePlaceholdersShapesSitOnAGridOfTheWidth) {
    const ThemeColor orange{0.96, 0.65, 0.14};
    const auto tiled = AppLogoPlaceholder::shapes(100, 100, true, orange);
    ASSERT_EQ(tiled.size(), 6u);
    EXPECT_EQ(tiled[0], (AppLogoPlaceholder::Shape{10, 10, 80, 80, 17.6, ThemeColor{1, 1, 1}}));
    EXPECT_EQ(tiled[1], (AppLogoPlaceholder::Shape{25, 40, 50, 20, 10, ThemeColor{0.1, 0.1, 0.1}}));
    EXPECT_EQ(tiled[2], (AppLogoPlaceholder::Shape{35, 45, 10, 10, 0, orange}));
    EXPECT_EQ(tiled[3], (AppLogoPlaceholder::Shape{55, 45, 10, 10, 0, orange}));
    EXPECT_EQ(tiled[4], (AppLogoPlaceholder::Shape{40, 45, 5, 5, 0, ThemeColor{1, 1, 1}}));
    EXPECT_EQ(tiled[5], (AppLogoPlaceholder::Shape{60, 45, 5, 5, 0, ThemeColor{1, 1, 1}}));

    const auto bare = AppLogoPlaceholder::shapes(100, 60, false, orange);
    ASSERT_EQ(bare.size(), 5u) << "no tile without the background";
    EXPECT_EQ(bare[0].color, (ThemeColor{0.5, 0.5, 0.5}));
    EXPECT_EQ(bare[0].y, 40) << "a short canvas keeps the width's unit from the top inset";
}

TEST(SettingsSharedRows, ThePlaceholderDrawsAsTheReferencePictures) {
    for (const bool background : {true, false}) {
        const std::string name = background ? "app-logo-placeholder-tile" : "app-logo-placeholder-bare";
        QImage drawn(100, 100, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            AppLogoView::paintPlaceholder(painter, QSizeF(100, 100), background,
                                          QColor::fromRgbF(0.96f, 0.65f, 0.14f));
        }
        std::filesystem::create_directories(testing::paths::screenshots);
        drawn.save(QString::fromStdString(std::string(testing::paths::screenshots) + "/" + name + ".png"));
        const QImage reference(QString::fromStdString(std::string(testing::paths::ownFixtures) +
                                                      "/SettingsUI/" + name + ".png"));
        if (reference.isNull()) {
            ADD_FAILURE() << "no reference picture " << name;
            continue;
        }
        const QImage expected = reference.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(expected.size(), drawn.size());
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = drawn.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                if (std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 ||
                    std::abs(qBlue(a) - qBlue(b)) > 8 || std::abs(qAlpha(a) - qAlpha(b)) > 8)
                    ++differing;
            }
        EXPECT_EQ(differing, 0) << name;
    }
}

TEST(SettingsSharedRows, EverySymbolTheWindowDrawsHasAFile) {
    std::set<QString> names;
    for (const SettingsPage page : SettingsPages::allCases())
        names.insert(QString::fromUtf8(SettingsPages::icon(page).data(),
                                       static_cast<qsizetype>(SettingsPages::icon(page).size())));
    static const QRegularExpression literal(R"(qrc:/symbols/([\w.]+)\.svg)");
    QDirIterator resources(":/", QDirIterator::Subdirectories);
    int qmlFiles = 0;
    while (resources.hasNext()) {
        const QString path = resources.next();
        if (!path.endsWith(".qml"))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++qmlFiles;
        auto matches = literal.globalMatch(QString::fromUtf8(file.readAll()));
        while (matches.hasNext())
            names.insert(matches.next().captured(1));
    }
    EXPECT_GT(qmlFiles, 0);
    for (const QString& name : names) {
        EXPECT_TRUE(QFile::exists(":/symbols/" + name + ".svg")) << name.toStdString();
        EXPECT_TRUE(std::filesystem::exists(
            std::filesystem::path(testing::paths::ownFixtures).parent_path().parent_path() /
            "Resources/Symbols" / (name.toStdString() + ".svg")))
            << name.toStdString();
    }
}

} // namespace
} // namespace vidav
