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

} // namespace
} // namespace vidav
