// The Sound page's model for SoundPage.qml: the master switch, the volume, the rows and the jingle picker as
// `SoundPage` decides them, and the file dialog's filter of audio files. It decides nothing itself.
#pragma once

#include "Vidav/SettingsUI/SoundPage.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlSoundPage final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SoundModel)
    QML_UNCREATABLE("The settings view builds the Sound page's model")
    Q_PROPERTY(bool soundEnabled READ soundEnabled WRITE setSoundEnabled NOTIFY changed)
    Q_PROPERTY(int volume READ volume NOTIFY changed)
    Q_PROPERTY(QString volumeText READ volumeText NOTIFY changed)
    /// The rows: {soundName, section ("sessions", "interaction", "system"), title, caption, captionIsCustom,
    /// isOn, hasCustom, chooseLabel, previewLabel}, in the page's order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    /// The desktop's orange: the mark and caption of a custom file.
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    /// The picker: {value, title}; the index of the stored choice, -1 for one that names no jingle.
    Q_PROPERTY(QVariantList jingles READ jingles NOTIFY changed)
    Q_PROPERTY(int chosenJingleIndex READ chosenJingleIndex NOTIFY changed)
    Q_PROPERTY(bool showsBootCustomNote READ showsBootCustomNote NOTIFY changed)
    /// "Audio files (*.wav *.mp3 …)": every suffix the MIME database knows for an audio type.
    Q_PROPERTY(QStringList audioNameFilters READ audioNameFilters CONSTANT)

public:
    QmlSoundPage(SoundPage::Services services, QObject* parent = nullptr);

    bool soundEnabled() const { return page_.soundEnabled(); }
    void setSoundEnabled(bool enabled) { page_.setSoundEnabled(enabled); }
    int volume() const { return page_.volume(); }
    QString volumeText() const { return QString::fromStdString(page_.volumeText()); }
    QVariantList rows() const;
    QColor orange() const;
    QVariantList jingles() const;
    int chosenJingleIndex() const { return page_.chosenJingleIndex(); }
    bool showsBootCustomNote() const { return page_.showsBootCustomNote(); }
    QStringList audioNameFilters() const;

    Q_INVOKABLE void setVolume(double value) { page_.setVolume(value); }
    Q_INVOKABLE void setOn(const QString& soundName, bool on) { page_.setOn(soundName.toStdString(), on); }
    /// The dialog's chosen file; anything but a local file is dropped.
    Q_INVOKABLE void chooseCustomFile(const QString& soundName, const QUrl& file);
    Q_INVOKABLE void resetCustomFile(const QString& soundName) {
        page_.resetCustomFile(soundName.toStdString());
    }
    Q_INVOKABLE void preview(const QString& soundName) { page_.preview(soundName.toStdString()); }
    Q_INVOKABLE void chooseJingle(const QString& value) { page_.chooseJingle(value.toStdString()); }

    /// The suffixes of `audioNameFilters`, sorted: "*.wav".
    static QStringList audioSuffixPatterns();
    const SoundPage& page() const { return page_; }

Q_SIGNALS:
    void changed();

private:
    SoundPage page_;
};

} // namespace vidav
