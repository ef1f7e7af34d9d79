#include "Vidav/Qt/Support/ApplicationMark.h"

#include "Vidav/Installer/ShippedResources.h"

#include <QGuiApplication>

namespace vidav::ApplicationMark {
namespace {

constexpr const char* markFile = "vidav.svg";

} // namespace

QIcon icon() {
    static const QIcon mark = [] {
        const QString path = QString::fromStdString((ShippedResources::root() / markFile).string());
        QIcon drawn(path);
        // An icon over a missing file is not null until asked for a picture.
        return drawn.pixmap(16, 16).isNull() ? QIcon() : drawn;
    }();
    return mark;
}

void applyToApplication() {
    if (const QIcon mark = icon(); !mark.isNull())
        QGuiApplication::setWindowIcon(mark);
}

} // namespace vidav::ApplicationMark
