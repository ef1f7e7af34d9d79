#include "Vidav/Qt/Support/SoftwareSceneGraph.h"

#include "Vidav/Platform/SoftwareRasterizer.h"

#include <QOpenGLContext>
#include <QQuickWindow>
#include <QString>
#include <QtGlobal>

namespace vidav::SoftwareSceneGraph {
namespace {

QtMessageHandler previousHandler = nullptr;

bool saysOpenGLIsMissing(const QString& message) {
    // The platform, when anything asks it for a context, and the graphical effects' shader builder, which
    // asks for one to learn the limits of shaders the software scene graph never runs.
    return message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL context")) ||
           message.startsWith(QLatin1String("failed to acquire GL context to resolve capabilities"));
}

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (saysOpenGLIsMissing(message))
        return;
    if (previousHandler != nullptr)
        previousHandler(type, context, message);
    else
        qt_message_output(type, context, message);
}

} // namespace

bool chooseBeforeApplication() {
    const bool software = SoftwareRasterizer::chooseSceneGraphBeforeThreads();
    if (software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return software;
}

void settleAfterApplication(bool software) {
    if (software) {
        // The X platform reads its OpenGL integration the first time anything asks about OpenGL.
        (void)QOpenGLContext::supportsThreadedOpenGL();
        previousHandler = qInstallMessageHandler(quietHandler);
    }
}

} // namespace vidav::SoftwareSceneGraph
