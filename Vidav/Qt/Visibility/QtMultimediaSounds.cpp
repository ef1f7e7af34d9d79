// The sound module (vidav-sounds.so): the sound effects and media players on Qt Multimedia, which only this
// file links. The program opens it at its first sound (Vidav/Qt/Visibility/QtSoundOutput.cpp).
#include "Vidav/Qt/Visibility/QtSoundModule.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>

#include <utility>

namespace vidav {

namespace {

/// A sound the player let go of that has not started sounding by then never will.
constexpr int releasePatienceMs = 10000;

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

class MultimediaBackend final : public QtSoundBackend {
public:
    bool hasOutput() override { return !QMediaDevices::audioOutputs().isEmpty(); }

    std::shared_ptr<PlayableSound> effect(const QUrl& source, std::function<void()> beep) override {
        return std::make_shared<EffectSound>(*keeper_, source, std::move(beep));
    }

    std::shared_ptr<PlayableSound> media(const QUrl& source, std::function<void()> beep) override {
        return std::make_shared<MediaSound>(*keeper_, source, beep);
    }

    void silence() override {
        // The keeper owns every effect and player, those let go of while they still sounded too: each is
        // stopped while whole, then goes with the keeper, closing its stream.
        const QObjectList children = keeper_->children();
        for (QObject* child : children) {
            if (auto* effect = qobject_cast<QSoundEffect*>(child))
                effect->stop();
            else if (auto* player = qobject_cast<QMediaPlayer*>(child))
                player->stop();
        }
        keeper_ = std::make_unique<QObject>();
    }

private:
    /// Owns every effect and player this backend made; one dropped by the player while it still sounds
    /// stays here until it has finished.
    std::unique_ptr<QObject> keeper_ = std::make_unique<QObject>();
};

} // namespace

} // namespace vidav

extern "C" Q_DECL_EXPORT vidav::QtSoundBackend* vidavMakeSoundBackend() {
    return new vidav::MultimediaBackend;
}
