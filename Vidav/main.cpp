// The application's entry point: the start-up steps, the application object, the shell's parts, the event
// loop, and the shutdown the shell's end runs.
#include "Vidav/Qt/Shell/Shell.h"
#include "Vidav/Qt/Shell/StartUp.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VidavPlugin)

int main(int argc, char* argv[]) {
    vidav::StartUp startUp;
    if (const auto status = startUp.begin(argc, argv))
        return *status;
    // A widgets application, for the tray item's menu; the windows are Qt Quick.
    QApplication app(argc, argv);
    startUp.settleApplication();
    vidav::Shell shell(app, startUp);
    return shell.run();
}
