// The application's entry point.
#include "Vidav/Qt/Support/QtMainQueue.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(VidavPlugin)

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("vidav");
    QGuiApplication::setQuitOnLastWindowClosed(false);

    vidav::QtMainQueue mainQueue(&app);

    // The windows come from the application's QML module, compiled into the program.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import Vidav\nPanelWindow {}\n", QUrl());
    const std::unique_ptr<QObject> root(component.isReady() ? component.create() : nullptr);
    auto* panel = qobject_cast<QQuickWindow*>(root.get());
    if (panel == nullptr) {
        std::fprintf(stderr, "vidav: cannot load the panel window: %s\n",
                     root ? "it is not a window" : qPrintable(component.errorString()));
        return 1;
    }
    panel->show();

    return app.exec();
}
