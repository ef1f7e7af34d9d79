#include "Vidav/Accessibility/ReduceMotionSetting.h"
#include "Vidav/Qt/Panel/QtPanelWindowBackend.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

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

} // namespace
} // namespace vidav
