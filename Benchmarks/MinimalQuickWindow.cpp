// The least a Qt Quick program does to show a window: the yardstick the application's start-up is measured
// against (AppStartupBenchmark). With VIDAV_MINIMAL_WINDOW_TICK_MS set, a square of a collapsed mascot's size
// turns a step at that interval: the least a window pays for one small thing that moves as often as a resting
// mascot does, the floor under the application's figures at rest (AppAnimationCostBenchmark).
#include <QGuiApplication>
#include <QQuickView>
#include <QUrl>

#include <QtGlobal>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QQuickView view;
    view.setTitle("vidav-minimal-quick-window");
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    const int tickMs = qEnvironmentVariableIntValue("VIDAV_MINIMAL_WINDOW_TICK_MS");
    QString scene = "import QtQuick%0ARectangle { width: 300; height: 40; color: \"black\"";
    if (tickMs > 0)
        scene +=
            " %0ARectangle { x: 10; y: 10; width: 20; height: 20; color: \"orange\" %0ATimer { interval: " +
            QString::number(tickMs) + "; running: true; repeat: true; onTriggered: parent.rotation += 7 } }";
    view.setSource(QUrl("data:text/plain," + scene + " }"));
    view.show();
    return application.exec();
}
