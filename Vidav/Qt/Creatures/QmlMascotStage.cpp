#include "Vidav/Qt/Creatures/QmlMascotStage.h"

#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/MascotAnimationGate.h"
#include "Vidav/Creatures/MascotFigure.h"

#include <QPointer>

namespace vidav {

namespace {

constexpr const char* speedKey = "mascotSpeed";

struct Installed {
    MascotStageServices services;
    std::unique_ptr<MascotClocks> clocks;
    int generation = 0;
};

Installed& installed() {
    static Installed state;
    return state;
}

std::optional<std::string> keyOrNone(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    return text.toStdString();
}

} // namespace

MascotStageHub& MascotStageHub::instance() {
    static MascotStageHub hub;
    return hub;
}

static void replaceServices(MascotStageServices services) {
    Installed& state = installed();
    // Everything that holds the old clocks or gate lets go of them (and sees none) before they go.
    state.services = {};
    std::unique_ptr<MascotClocks> old = std::move(state.clocks);
    // The painters find the installed clocks as the shared ones.
    if (old && MascotClocks::shared() == old.get())
        MascotClocks::setShared(nullptr);
    Q_EMIT MascotStageHub::instance().rebound();
    old.reset();
    state.services = std::move(services);
    if (state.services.queue != nullptr) {
        state.clocks = std::make_unique<MascotClocks>(*state.services.queue, state.services.clock);
        MascotClocks::setShared(state.clocks.get());
    }
    ++state.generation;
    Q_EMIT MascotStageHub::instance().rebound();
}

std::shared_ptr<void> MascotStageHub::install(MascotStageServices services) {
    replaceServices(std::move(services));
    const int generation = installed().generation;
    return std::shared_ptr<void>(nullptr, [generation](void*) {
        if (installed().generation == generation)
            replaceServices({});
    });
}

const MascotStageServices& MascotStageHub::services() {
    return installed().services;
}

MascotClocks* MascotStageHub::clocks() {
    return installed().clocks.get();
}

CreatureCast& MascotStageHub::cast() {
    CreatureCast* cast = installed().services.cast;
    return cast != nullptr ? *cast : CreatureCast::shared();
}

SettingsBackend& MascotStageHub::settings() {
    SettingsBackend* settings = installed().services.settings;
    return settings != nullptr ? *settings : SettingsStore::defaults();
}

QmlMascotStage::QmlMascotStage(QObject* parent) : QObject(parent) {
    bind();
    connect(&MascotStageHub::instance(), &MascotStageHub::rebound, this, [this] {
        unbind();
        bind();
        Q_EMIT gateChanged();
        Q_EMIT speedChanged();
        ++castRevision_;
        Q_EMIT castChanged();
    });
}

QmlMascotStage::~QmlMascotStage() {
    unbind();
}

void QmlMascotStage::bind() {
    const MascotStageServices& services = MascotStageHub::services();
    gate_ = services.gate;
    if (gate_ != nullptr)
        gateObserver_ = gate_->addObserver([this] { Q_EMIT gateChanged(); });
    cast_ = &MascotStageHub::cast();
    castObserver_ = cast_->addObserver([this] {
        ++castRevision_;
        Q_EMIT castChanged();
    });
    settings_ = &MascotStageHub::settings();
    // A write may come from any thread; the speed is read again on this one.
    speedObserver_ = settings_->observeKey(speedKey, [self = QPointer<QmlMascotStage>(this)] {
        QMetaObject::invokeMethod(
            &MascotStageHub::instance(),
            [self] {
                if (self)
                    self->readSpeed();
            },
            Qt::AutoConnection);
    });
    readSpeed();
}

void QmlMascotStage::unbind() {
    if (gate_ != nullptr)
        gate_->removeObserver(gateObserver_);
    gate_ = nullptr;
    if (cast_ != nullptr)
        cast_->removeObserver(castObserver_);
    cast_ = nullptr;
    if (settings_ != nullptr)
        settings_->removeKeyObserver(speedObserver_);
    settings_ = nullptr;
}

void QmlMascotStage::readSpeed() {
    if (settings_ == nullptr)
        return;
    const double speed = mascotSpeed(settings_->number(speedKey));
    if (speed == speed_)
        return;
    speed_ = speed;
    Q_EMIT speedChanged();
}

bool QmlMascotStage::awake() const {
    return gate_ == nullptr || gate_->isAwake();
}

bool QmlMascotStage::panelVisible() const {
    return gate_ == nullptr || gate_->isPanelVisible();
}

bool QmlMascotStage::reduceMotion() const {
    return gate_ != nullptr && gate_->reduceMotion();
}

int QmlMascotStage::epoch() const {
    return gate_ != nullptr ? gate_->epoch() : 0;
}

QVariantMap QmlMascotStage::figure(const QString& source, const QString& status, const QString& sessionKey,
                                   const QString& projectKey, const QString& paneKey,
                                   const QString& speciesOverride, bool forceOriginal,
                                   const QString& rodarSkinOverride) const {
    return mascotFigureMap(cast_ != nullptr ? *cast_ : MascotStageHub::cast(), source, status, sessionKey,
                           projectKey, paneKey, speciesOverride, forceOriginal, rodarSkinOverride);
}

QVariantMap mascotFigureMap(CreatureCast& cast, const QString& source, const QString& status,
                            const QString& sessionKey, const QString& projectKey, const QString& paneKey,
                            const QString& speciesOverride, bool forceOriginal,
                            const QString& rodarSkinOverride) {
    MascotFigureInputs inputs;
    inputs.source = source.toStdString();
    inputs.status = enumFromRaw<MascotAgentStatus>(status.toStdString()).value_or(MascotAgentStatus::idle);
    inputs.sessionKey = keyOrNone(sessionKey);
    inputs.projectKey = keyOrNone(projectKey);
    inputs.paneKey = keyOrNone(paneKey);
    inputs.speciesOverride = keyOrNone(speciesOverride);
    inputs.forceOriginal = forceOriginal;
    inputs.rodarSkinOverride = keyOrNone(rodarSkinOverride);
    const MascotFigure made = mascotFigure(inputs, cast);
    return {{"rodar", made.rodar},
            {"speciesId", QString::fromStdString(made.speciesId)},
            {"skin", QString::fromStdString(made.skin)},
            {"atEase", made.atEase}};
}

bool QmlMascotStage::gatedAnimationsActive(bool animatesWhilePanelHidden) const {
    return vidav::gatedAnimationsActive(gate_, animatesWhilePanelHidden);
}

} // namespace vidav
