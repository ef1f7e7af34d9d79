#include "Vidav/Qt/Creatures/CreatureView.h"

#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/CreatureScenes.h"

namespace vidav {

CreatureView::CreatureView(QQuickItem* parent) : MascotSceneItem(parent), species_(&speciesOrFallback({})) {}

const SpeciesRecord& CreatureView::speciesOrFallback(const std::string& id) {
    if (const SpeciesRecord* known = CreatureCast::registrySpecies(id))
        return *known;
    return CreatureCast::menagerie().species.front();
}

void CreatureView::setSpeciesId(const QString& id) {
    if (id == speciesId_)
        return;
    speciesId_ = id;
    species_ = &speciesOrFallback(id.toStdString());
    lookChanged();
}

int CreatureView::sceneKey() const {
    return static_cast<int>(CreatureScenes::scene(status(), atEase()));
}

double CreatureView::sceneInterval() const {
    return CreatureScenes::interval(CreatureScenes::scene(status(), atEase()));
}

MascotDisplayList CreatureView::build(double t, const MascotSceneInputs& inputs) const {
    return CreatureScenes::paint(*species_, CreatureScenes::scene(status(), atEase()), t, inputs);
}

} // namespace vidav
