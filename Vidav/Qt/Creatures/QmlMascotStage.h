// What every mascot view reads of the process: the creature cast, the animation gate, the "mascotSpeed"
// setting and the clocks the mascots tick on. The application installs them once (`install`); a view built
// before or without an installation sees an open gate, the shared cast and no clock, so it draws still
// frames. QML sees one `MascotStage` singleton per engine, which tells its views to rebuild whenever the
// cast, the gate or the speed publishes.
#pragma once

#include "Vidav/Creatures/MascotClock.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace vidav {

class CreatureCast;
class MainQueue;
class MascotAnimationGate;

struct MascotStageServices {
    /// Where the clocks post their wake-ups; none: no mascot ticks.
    MainQueue* queue = nullptr;
    VidavClock clock = VidavClock::system();
    /// None: mascots may always move.
    MascotAnimationGate* gate = nullptr;
    /// None: `CreatureCast::shared()`.
    CreatureCast* cast = nullptr;
    /// None: `SettingsStore::defaults()`.
    SettingsBackend* settings = nullptr;
};

/// Tells every stage and overlay layer that the services were replaced, before the old ones go.
class MascotStageHub final : public QObject {
    Q_OBJECT
public:
    static MascotStageHub& instance();
    /// Installs `services`; the returned handle uninstalls them when it goes. Main thread only.
    [[nodiscard]] static std::shared_ptr<void> install(MascotStageServices services);
    static const MascotStageServices& services();
    /// The clocks of the installed queue; null when none is installed.
    static MascotClocks* clocks();
    static CreatureCast& cast();
    static SettingsBackend& settings();

Q_SIGNALS:
    /// The services changed: drop what refers to the old ones and read them again.
    void rebound();
};

/// What a mascot view draws, {rodar, speciesId, skin, atEase}, as `cast` casts it: `QmlMascotStage::figure`
/// over a cast of the caller's choosing.
QVariantMap mascotFigureMap(CreatureCast& cast, const QString& source, const QString& status,
                            const QString& sessionKey, const QString& projectKey, const QString& paneKey,
                            const QString& speciesOverride, bool forceOriginal,
                            const QString& rodarSkinOverride);

class QmlMascotStage final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MascotStage)
    QML_SINGLETON
    Q_PROPERTY(bool awake READ awake NOTIFY gateChanged)
    Q_PROPERTY(bool panelVisible READ panelVisible NOTIFY gateChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY gateChanged)
    Q_PROPERTY(int epoch READ epoch NOTIFY gateChanged)
    /// The "mascotSpeed" setting as a clock multiplier.
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged)
    /// Rises by one at each published change of the cast: views read it to recast.
    Q_PROPERTY(int castRevision READ castRevision NOTIFY castChanged)

public:
    explicit QmlMascotStage(QObject* parent = nullptr);
    ~QmlMascotStage() override;
    static QmlMascotStage* create(QQmlEngine*, QJSEngine*) { return new QmlMascotStage; }

    bool awake() const;
    bool panelVisible() const;
    bool reduceMotion() const;
    int epoch() const;
    double speed() const { return speed_; }
    int castRevision() const { return castRevision_; }

    /// What a mascot view draws: {rodar, speciesId, skin, atEase}. Empty keys and overrides count as none;
    /// an unknown status reads as "idle".
    Q_INVOKABLE QVariantMap figure(const QString& source, const QString& status, const QString& sessionKey,
                                   const QString& projectKey, const QString& paneKey,
                                   const QString& speciesOverride, bool forceOriginal,
                                   const QString& rodarSkinOverride) const;
    /// The gate's answer for a view that animates while the panel is hidden or not.
    Q_INVOKABLE bool gatedAnimationsActive(bool animatesWhilePanelHidden) const;

Q_SIGNALS:
    void gateChanged();
    void speedChanged();
    void castChanged();

private:
    void bind();
    void unbind();
    void readSpeed();

    MascotAnimationGate* gate_ = nullptr;
    int gateObserver_ = 0;
    CreatureCast* cast_ = nullptr;
    std::uint64_t castObserver_ = 0;
    SettingsBackend* settings_ = nullptr;
    SettingsBackend::KeyObserverID speedObserver_ = 0;
    double speed_ = 1;
    int castRevision_ = 0;
};

} // namespace vidav
