#include "Vidav/Accessibility/ReduceMotionSetting.h"
#include "Vidav/Qt/Panel/QtPanelWindowBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubator>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vidav {
namespace {

TEST(PanelWindow, IsAFramelessTransparentWindowAboveOthersThatWaitsToBeShown) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import Vidav\nPanelWindow {}\n", QUrl());
    const std::unique_ptr<QObject> root(component.create());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    const auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);

    EXPECT_TRUE(window->flags().testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool));
    EXPECT_EQ(window->color(), QColor(Qt::transparent));
    EXPECT_FALSE(window->isVisible()) << "the application shows it once it has loaded";
}

TEST(PanelWindow, ItsMotionFollowsTheDesktopsReduceMotionPreferenceOnceToldWhichOne) {
    QQmlEngine engine;
    QtPanelWindowBackend backend(engine);
    EXPECT_FALSE(backend.reduceMotion()) << "no preference, no reduction";

    ReduceMotionSetting setting;
    backend.followReduceMotion(setting);
    EXPECT_FALSE(backend.reduceMotion());
    setting.setReduceMotion(true);
    EXPECT_TRUE(backend.reduceMotion()) << "a later change is seen at once";
    setting.setReduceMotion(false);
    EXPECT_FALSE(backend.reduceMotion());
}

TEST(PanelWindow, AViewBuiltInTheBackgroundIsBuiltWithoutAFrameWhileTheMainLoopRunsBetweenItsSlices) {
    QQmlEngine engine;
    BackToBackIncubation incubation;
    engine.setIncubationController(&incubation);
    // A column of many items: more than one slice's work.
    std::string document = "import QtQuick\nColumn {\n";
    for (int index = 0; index < 4000; ++index)
        document += "  Rectangle { width: 10; height: 2; color: \"red\"; opacity: 0.5 }\n";
    document += "}\n";
    QQmlComponent component(&engine);
    component.setData(QByteArray::fromStdString(document), QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();

    // What else the main thread has to do (a hook's answer) runs between the slices.
    int turnsBetween = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++turnsBetween; });
    other.start(0);
    QQmlIncubator incubator(QQmlIncubator::Asynchronous);
    component.create(incubator);
    EXPECT_FALSE(incubator.isReady()) << "built in the background, not at once";
    const QDeadlineTimer deadline(60'000);
    while (!incubator.isReady() && !incubator.isError() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    other.stop();
    ASSERT_TRUE(incubator.isReady()) << "no window, no frame: it still finishes";
    EXPECT_EQ(incubator.object()->children().size(), 4000);
    EXPECT_GT(turnsBetween, 0);
    delete incubator.object();
}

} // namespace
} // namespace vidav
