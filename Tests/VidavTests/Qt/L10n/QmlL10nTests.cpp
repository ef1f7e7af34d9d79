#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace vidav {
namespace {

class QmlL10nTests : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>());
        L10n::shared().setLanguage("en");
    }
    void TearDown() override {
        L10n::shared().setLanguage("system");
        SettingsStore::setDefaultsOverride(nullptr);
    }

    /// An object whose properties are bound through the singleton, built in `engine`.
    std::unique_ptr<QObject> build(QQmlEngine& engine) {
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQml
import Vidav
QtObject {
    property string label: L10n.revision, L10n.text("chip_done")
    property string count: L10n.revision, L10n.format("session_count_many", ["3"])
    property string reordered: L10n.revision, L10n.format("time_in_bucket", ["waiting", "5 m"])
    property string missing: L10n.text("no_such_key")
    property string unfilled: L10n.format("session_count_many", [])
    property int revision: L10n.revision
}
)",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        EXPECT_NE(object, nullptr) << component.errorString().toStdString();
        return object;
    }
};

QString property(const QObject& object, const char* name) {
    return object.property(name).toString();
}

TEST_F(QmlL10nTests, BindingsThroughTheSingletonFollowTheLanguageSetting) {
    QQmlEngine engine;
    const auto object = build(engine);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(property(*object, "label"), "Done");
    EXPECT_EQ(property(*object, "count"), "3 sessions");

    L10n::shared().setLanguage("de");
    EXPECT_EQ(property(*object, "label"), "Erledigt");
    EXPECT_EQ(property(*object, "count"), "3 Sitzungen");

    // Turkish puts the time before the verb: the positional placeholders travel through QML unharmed.
    L10n::shared().setLanguage("tr");
    EXPECT_EQ(property(*object, "reordered").toStdString(),
              L10n::shared().format("time_in_bucket", {"waiting", "5 m"}));
    EXPECT_TRUE(property(*object, "reordered").startsWith("5 m"));
}

TEST_F(QmlL10nTests, AMissingKeyOrMissingArgumentsNeverBreakTheBinding) {
    QQmlEngine engine;
    const auto object = build(engine);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(property(*object, "missing"), "no_such_key");
    // Too few arguments: the formatter gives the key rather than reading past what it was given.
    EXPECT_EQ(property(*object, "unfilled"), "session_count_many");
}

TEST_F(QmlL10nTests, AWindowShowsTheChosenLanguageAndRedrawsOnAChange) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Vidav
Window {
    width: 480; height: 60; visible: true; color: "black"
    Text {
        x: 12; y: 16
        color: "white"; font.pixelSize: 20
        text: L10n.revision, L10n.text("chip_done") + " · " + L10n.format("session_count_many", ["3"])
    }
}
)",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_NE(object, nullptr) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_NE(window, nullptr);
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    const auto shoot = [&](const char* language) {
        L10n::shared().setLanguage(language);
        const QImage image = window->grabWindow();
        image.save(
            QString::fromStdString((folder / (std::string("L10nWindow-") + language + ".png")).string()));
        return image;
    };
    const QImage english = shoot("en");
    ASSERT_FALSE(english.isNull());
    const auto drawsText = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != image.pixelColor(0, 0))
                    return true;
        return false;
    };
    EXPECT_TRUE(drawsText(english)) << "no text drawn";
    const QImage german = shoot("de");
    EXPECT_NE(english, german) << "the window did not redraw in German";
    shoot("ja");
}

TEST_F(QmlL10nTests, AnEngineGoneStopsHearingOfLanguageChanges) {
    {
        QQmlEngine engine;
        ASSERT_NE(build(engine), nullptr);
    }
    // The singleton died with its engine; a change now must not reach it.
    L10n::shared().setLanguage("fr");
    EXPECT_EQ(L10n::shared()["chip_done"], "Terminées");
}

} // namespace
} // namespace vidav
