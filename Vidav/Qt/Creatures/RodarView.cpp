#include "Vidav/Qt/Creatures/RodarView.h"

#include "Vidav/Creatures/RodarScenes.h"

namespace vidav {

RodarView::RodarView(QQuickItem* parent) : MascotSceneItem(parent) {}

void RodarView::setSkinName(const QString& name) {
    if (name == skinName_)
        return;
    skinName_ = name;
    const RodarSkin* named = RodarSkin::named(name.toStdString());
    skin_ = named ? named : &RodarSkin::classic();
    lookChanged();
}

int RodarView::sceneKey() const {
    return static_cast<int>(RodarScenes::scene(status(), atEase()));
}

double RodarView::sceneInterval() const {
    return RodarScenes::interval(RodarScenes::scene(status(), atEase()));
}

MascotDisplayList RodarView::build(double t, const MascotSceneInputs& inputs) const {
    return RodarScenes::paint(*skin_, RodarScenes::scene(status(), atEase()), t, inputs);
}

} // namespace vidav
