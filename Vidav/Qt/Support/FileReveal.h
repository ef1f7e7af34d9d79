// Shows a file in the desktop's file manager: selected in its folder when a file manager answers
// org.freedesktop.FileManager1.ShowItems on the session bus, else its folder opened with xdg-open. Never the
// file itself: it may be a script or a .desktop file, which opening would run.
#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <string>

namespace vidav {

class FileReveal {
public:
    /// Asks a file manager to show the file at `fileURI` selected; `done(false)` when none did.
    using ShowItems = std::function<void(const QString& fileURI, std::function<void(bool shown)> done)>;
    /// Opens the folder at `folder` with the desktop's opener.
    using OpenFolder = std::function<void(const QString& folder)>;

    FileReveal(ShowItems showItems, OpenFolder openFolder);
    /// The session bus's file manager, else xdg-open.
    static FileReveal system();
    /// The file manager on `bus`, else `openFolder`.
    static FileReveal onBus(const QDBusConnection& bus, OpenFolder openFolder);

    /// Nothing for an empty or relative path.
    void reveal(const std::string& path) const;

private:
    ShowItems showItems_;
    OpenFolder openFolder_;
};

} // namespace vidav
