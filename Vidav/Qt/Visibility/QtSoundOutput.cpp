#include "Vidav/Qt/Visibility/QtSoundOutput.h"

#include "ZovirOrez/Support/Log.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QByteArray>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMimeDatabase>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidav {

namespace {

/// Enough for the RIFF header and the chunks before "fmt ", and for every content type's magic.
constexpr std::size_t headBytes = 4096;
/// A sound the player let go of that has not started sounding by then never will.
constexpr int releasePatienceMs = 10000;

/// The first bytes of a regular file, read without blocking on a FIFO or a device; empty when the file is
/// missing, unreadable or not regular.
QByteArray fileHead(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray head;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        head.resize(static_cast<qsizetype>(headBytes));
        const ssize_t count = ::read(fd, head.data(), headBytes);
        head.resize(count > 0 ? static_cast<qsizetype>(count) : 0);
    }
    ::close(fd);
    return head;
}

std::uint32_t little32(const QByteArray& bytes, qsizetype at) {
    std::uint32_t value = 0;
    for (int index = 3; index >= 0; --index)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + index]);
    return value;
}

std::uint16_t little16(const QByteArray& bytes, qsizetype at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

/// Whether the file is a RIFF WAVE that QSoundEffect decodes itself: integer samples of 8, 16 or 32 bits in
/// the plain format, its "fmt " chunk behind chunks of even sizes only (its decoder takes no padding byte).
/// Floating-point samples, the extensible header and the rest are the media backend's.
bool isPlainWave(const QByteArray& head) {
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return false;
    constexpr std::uint16_t integerSamples = 1;
    qsizetype at = 12;
    while (at + 8 <= head.size()) {
        const QByteArray id = head.mid(at, 4);
        const std::uint32_t size = little32(head, at + 4);
        if (id == "fmt ") {
            if (size < 16 || at + 8 + 16 > head.size())
                return false;
            const std::uint16_t format = little16(head, at + 8);
            const std::uint16_t channels = little16(head, at + 10);
            const std::uint32_t rate = little32(head, at + 12);
            const std::uint16_t bits = little16(head, at + 22);
            return format == integerSamples && channels > 0 && rate > 0 &&
                   (bits == 8 || bits == 16 || bits == 32);
        }
        if (size % 2 != 0)
            return false;
        at += 8 + static_cast<qsizetype>(size);
    }
    return false;
}

/// A decoded sound effect.
class EffectSound final : public PlayableSound {
public:
    EffectSound(QObject& keeper, const QUrl& source, std::function<void()> beep)
        : effect_(new QSoundEffect(&keeper)), beep_(std::move(beep)) {
        effect_->setSource(source);
        // Asked to play while it loaded, then found not to decode: the bell in its place, whether or not the
        // player still holds this sound.
        QObject::connect(effect_, &QSoundEffect::statusChanged, effect_,
                         [effect = effect_.data(), asked = asked_, beep = beep_] {
                             if (effect->status() == QSoundEffect::Error && std::exchange(*asked, false))
                                 beep();
                         });
    }
    ~EffectSound() override {
        if (!effect_)
            return;
        QSoundEffect* effect = effect_;
        if (!played_ || effect->status() == QSoundEffect::Error) {
            delete effect;
            return;
        }
        // Let go of while it sounds or loads (a user's file loaded for one play): it goes once it has
        // finished or failed.
        QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
            if (!effect->isPlaying())
                effect->deleteLater();
        });
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
            if (effect->status() == QSoundEffect::Error)
                effect->deleteLater();
        });
        QTimer::singleShot(releasePatienceMs, effect, [effect] {
            if (!effect->isPlaying())
                effect->deleteLater();
        });
    }

    bool isPlaying() const override { return effect_ && effect_->isPlaying(); }
    void stop() override {
        if (effect_)
            effect_->stop();
    }
    void setVolume(double volume) override {
        if (effect_)
            effect_->setVolume(static_cast<float>(volume));
    }
    void play() override {
        if (!effect_)
            return;
        if (effect_->status() == QSoundEffect::Error) {
            beep_();
            return;
        }
        played_ = true;
        if (effect_->status() != QSoundEffect::Ready)
            *asked_ = true;
        effect_->play();
    }

private:
    QPointer<QSoundEffect> effect_;
    std::function<void()> beep_;
    /// A play was asked before the effect had loaded.
    std::shared_ptr<bool> asked_ = std::make_shared<bool>(false);
    bool played_ = false;
};

/// A file played through the media backend.
class MediaSound final : public PlayableSound {
public:
    MediaSound(QObject& keeper, const QUrl& source, const std::function<void()>& beep)
        : player_(new QMediaPlayer(&keeper)) {
        auto* output = new QAudioOutput(player_);
        player_->setAudioOutput(output);
        // The content looked like audio but the backend cannot decode it: the bell in its place.
        QObject::connect(player_, &QMediaPlayer::errorOccurred, player_, [beep] { beep(); });
        player_->setSource(source);
    }
    ~MediaSound() override {
        if (!player_)
            return;
        QMediaPlayer* player = player_;
        if (!played_ || player->error() != QMediaPlayer::NoError) {
            delete player;
            return;
        }
        QObject::connect(player, &QMediaPlayer::playbackStateChanged, player,
                         [player](QMediaPlayer::PlaybackState state) {
                             if (state == QMediaPlayer::StoppedState)
                                 player->deleteLater();
                         });
        QObject::connect(player, &QMediaPlayer::errorOccurred, player, [player] { player->deleteLater(); });
        QTimer::singleShot(releasePatienceMs, player, [player] {
            if (player->playbackState() != QMediaPlayer::PlayingState)
                player->deleteLater();
        });
    }

    bool isPlaying() const override {
        return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
    }
    void stop() override {
        if (player_)
            player_->stop();
    }
    void setVolume(double volume) override {
        if (player_ && player_->audioOutput())
            player_->audioOutput()->setVolume(static_cast<float>(volume));
    }
    void play() override {
        if (!player_)
            return;
        played_ = true;
        player_->play();
    }

private:
    QPointer<QMediaPlayer> player_;
    bool played_ = false;
};

const Logger& soundLogger() {
    static const Logger logger("Sound");
    return logger;
}

QtMessageHandler previousMessageHandler = nullptr;

void soundServerMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("PulseAudioService:"))) {
        soundLogger().notice(message.toStdString());
        return;
    }
    if (previousMessageHandler != nullptr)
        previousMessageHandler(type, context, message);
}

} // namespace

QtSoundOutput::QtSoundOutput(std::function<void()> beep, DeviceCheck hasDevice)
    : keeper_(std::make_unique<QObject>()), beep_(std::move(beep)), hasDevice_(std::move(hasDevice)) {
    if (!beep_)
        beep_ = [] { QApplication::beep(); };
    if (!hasDevice_)
        hasDevice_ = [] { return !QMediaDevices::audioOutputs().isEmpty(); };
}

void QtSoundOutput::sendSoundServerMessagesToTheLog() {
    static const bool installed = [] {
        previousMessageHandler = qInstallMessageHandler(soundServerMessageHandler);
        return true;
    }();
    (void)installed;
}

QtSoundOutput::~QtSoundOutput() = default;

QtSoundOutput::Kind QtSoundOutput::kindOf(const std::filesystem::path& path) {
    const QByteArray head = fileHead(path);
    if (head.isEmpty())
        return Kind::notAudio;
    if (isPlainWave(head))
        return Kind::effect;
    const QMimeType type = QMimeDatabase().mimeTypeForData(head);
    const QString name = type.name();
    if (name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/")) ||
        type.inherits(QStringLiteral("application/ogg")))
        return Kind::media;
    return Kind::notAudio;
}

std::shared_ptr<PlayableSound> QtSoundOutput::load(const std::filesystem::path& path) {
    // Each effect made without a device would print Qt's own complaint; one line in the log says it all.
    if (!hasDevice_()) {
        if (!std::exchange(saidNoDevice_, true))
            soundLogger().notice("No audio device: sound cues ring the display's bell instead");
        return nullptr;
    }
    saidNoDevice_ = false;
    const QUrl source = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    switch (kindOf(path)) {
    case Kind::effect:
        return std::make_shared<EffectSound>(*keeper_, source, beep_);
    case Kind::media:
        return std::make_shared<MediaSound>(*keeper_, source, beep_);
    case Kind::notAudio:
        break;
    }
    return nullptr;
}

void QtSoundOutput::beep() {
    beep_();
}

void QtSoundOutput::silence() {
    // The keeper owns every effect and player, those let go of while they still sounded too: each is stopped
    // while whole, then goes with the keeper, closing its stream.
    const QObjectList children = keeper_->children();
    for (QObject* child : children) {
        if (auto* effect = qobject_cast<QSoundEffect*>(child))
            effect->stop();
        else if (auto* player = qobject_cast<QMediaPlayer*>(child))
            player->stop();
    }
    keeper_ = std::make_unique<QObject>();
}

} // namespace vidav
