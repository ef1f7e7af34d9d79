// The desktop picture behind the zidize miniatures, found and decoded once per process on a worker thread of
// its own (never the GUI thread) and handed back to the GUI thread: `load()` starts a walk when none has
// succeeded and none is under way, so any number of backdrops share one decode; a walk that finds nothing
// leaves the store empty and the next backdrop's appearance tries again.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidav {

class SerialQueue;

class NotchPreviewWallpaperStore final : public QObject {
    Q_OBJECT

public:
    /// What a walk reads: the candidate paths in order (on the worker), and the decoder of one path.
    struct Sources {
        std::function<std::vector<std::string>()> candidates;
        std::function<QImage(const QString& path)> decode = decodeBand;
    };

    explicit NotchPreviewWallpaperStore(Sources sources, QObject* parent = nullptr);
    ~NotchPreviewWallpaperStore() override;

    /// The one store of the process over the system's desktop pictures.
    static NotchPreviewWallpaperStore& shared();

    const QImage& picture() const { return picture_; }
    bool hasPicture() const { return !picture_.isNull(); }
    bool loading() const { return loading_; }
    /// How many walks have started.
    int loadsStarted() const { return loadsStarted_; }

    /// GUI thread only.
    void load();

    /// The whole picture upright (its orientation tag applied) with its longer side at most 1600 pixels; a
    /// null image for a file the decoder cannot read.
    static QImage decodeBand(const QString& path);

Q_SIGNALS:
    void pictureChanged();
    /// A walk ended, with a picture or without.
    void loadEnded();

private:
    Sources sources_;
    QImage picture_;
    bool loading_ = false;
    int loadsStarted_ = 0;
    std::unique_ptr<SerialQueue> worker_;
};

} // namespace vidav
