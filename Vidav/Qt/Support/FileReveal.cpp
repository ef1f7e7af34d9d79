#include "Vidav/Qt/Support/FileReveal.h"

#include "ZovirOrez/Platform/ProcessRunner.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

#include <filesystem>
#include <utility>

namespace vidav {
namespace {

constexpr int fileManagerTimeoutMs = 3000;

void showItemsOnBus(QDBusConnection bus, const QString& fileURI, std::function<void(bool)> done) {
    if (!bus.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{fileURI} << QString();
    // Asynchronous: a file manager started by the bus for this call may take a moment, and the window waits
    // for nobody.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, fileManagerTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         done(!finished->isError());
                         finished->deleteLater();
                     });
}

} // namespace

FileReveal::FileReveal(ShowItems showItems, OpenFolder openFolder)
    : showItems_(std::move(showItems)), openFolder_(std::move(openFolder)) {}

FileReveal FileReveal::system() {
    // The session bus is reached only when a file is revealed: a settings window that reveals nothing
    // connects to no bus.
    return FileReveal(
        [](const QString& fileURI, std::function<void(bool)> done) {
            showItemsOnBus(QDBusConnection::sessionBus(), fileURI, std::move(done));
        },
        [](const QString& folder) { ProcessRunner::startDetached("xdg-open", {folder.toStdString()}); });
}

FileReveal FileReveal::onBus(const QDBusConnection& bus, OpenFolder openFolder) {
    return FileReveal(
        [bus](const QString& fileURI, std::function<void(bool)> done) {
            showItemsOnBus(bus, fileURI, std::move(done));
        },
        std::move(openFolder));
}

void FileReveal::reveal(const std::string& path) const {
    const std::filesystem::path file(path);
    if (path.empty() || !file.is_absolute())
        return;
    const QString folder = QString::fromStdString(file.parent_path().string());
    showItems_(QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded),
               [openFolder = openFolder_, folder](bool shown) {
                   if (!shown)
                       openFolder(folder);
               });
}

} // namespace vidav
