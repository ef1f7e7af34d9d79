// The least a Qt Quick program does to show a window: the yardstick the application's start-up is measured
// against (AppStartupBenchmark).
#include <QGuiApplication>
#include <QQuickView>
#include <QUrl>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QQuickView view;
    view.setTitle("vidav-minimal-quick-window");
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(
        QUrl("data:text/plain,import QtQuick%0ARectangle { width: 300; height: 40; color: \"black\" }"));
    view.show();
    return application.exec();
}
