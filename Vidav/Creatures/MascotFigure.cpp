#include "Vidav/Creatures/MascotFigure.h"

#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/CreatureKeys.h"
#include "Vidav/Creatures/MascotAnimationGate.h"

#include <cmath>

namespace vidav {

namespace {

std::optional<std::string> knownSkin(const std::optional<std::string>& skin) {
    if (skin && (*skin == rawValue(RodarVariant::classic) || *skin == rawValue(RodarVariant::starlight)))
        return skin;
    return std::nullopt;
}

} // namespace

MascotFigure mascotFigure(const MascotFigureInputs& inputs, CreatureCast& cast) {
    MascotFigure figure;
    figure.atEase = inputs.source == "virare" && inputs.status == MascotAgentStatus::idle;
    const std::optional<std::string> skinOverride = knownSkin(inputs.rodarSkinOverride);
    RodarVariant variant = RodarVariant::classic;
    if (!inputs.forceOriginal) {
        const SpeciesRecord* overridden =
            inputs.speciesOverride ? CreatureCast::registrySpecies(*inputs.speciesOverride) : nullptr;
        if (overridden != nullptr) {
            figure.rodar = false;
            figure.speciesId = overridden->id;
            return figure;
        }
        const CreatureCasting casting =
            cast.casting(inputs.sessionKey, inputs.projectKey, inputs.paneKey, inputs.source);
        if (const SpeciesRecord* species = casting.species()) {
            figure.rodar = false;
            figure.speciesId = species->id;
            return figure;
        }
        variant = casting.rodar().value_or(RodarVariant::classic);
    }
    figure.skin = skinOverride.value_or(std::string(rawValue(variant)));
    return figure;
}

MascotSessionInputs mascotSessionInputs(const SessionSnapshot& session, bool sealed) {
    return {mascotAgentStatus(session), mascotOverlay(session, sealed), creatureProjectKey(session),
            creaturePaneKey(session)};
}

bool gatedAnimationsActive(const MascotAnimationGate* gate, bool animatesWhilePanelHidden) {
    if (gate == nullptr)
        return true;
    return (gate->isPanelVisible() || animatesWhilePanelHidden) && gate->isAwake() && !gate->reduceMotion();
}

double mascotSpeed(std::optional<double> percent) {
    if (!percent)
        return 1.0;
    if (!std::isfinite(*percent) || *percent < 0)
        return 0.0;
    return *percent / 100.0;
}

} // namespace vidav
