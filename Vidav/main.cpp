// The application's entry point.
#include "Vidav/Qt/QtMainQueue.h"

#include <QColor>
#include <QGuiApplication>
#include <QQuickWindow>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("vidav");
    QGuiApplication::setQuitOnLastWindowClosed(false);

    vidav::QtMainQueue mainQueue(&app);

    // The panel's window: frameless, transparent and above other windows. Views fill it in later.
    QQuickWindow panel;
    panel.setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    panel.setColor(Qt::transparent);
    panel.resize(640, 40);
    panel.show();

    return app.exec();
}
