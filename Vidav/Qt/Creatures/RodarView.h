// The Vodav character in its square, in the classic or the starlight skin: asleep, at ease, working at a
// keyboard or alarmed, by the mascot status, on its own timeline over the shared mascot clocks.
#pragma once

#include "Vidav/Creatures/RodarSkin.h"
#include "Vidav/Qt/Creatures/MascotSceneItem.h"

namespace vidav {

class RodarView : public MascotSceneItem {
    Q_OBJECT
    QML_ELEMENT
    /// "classic" or "starlight"; any other shows the classic skin.
    Q_PROPERTY(QString skin READ skinName WRITE setSkinName NOTIFY inputsChanged)

public:
    explicit RodarView(QQuickItem* parent = nullptr);

    QString skinName() const { return skinName_; }
    void setSkinName(const QString& name);
    const RodarSkin& skin() const { return *skin_; }

protected:
    int sceneKey() const override;
    double sceneInterval() const override;
    MascotDisplayList build(double t, const MascotSceneInputs& inputs) const override;

private:
    QString skinName_ = QStringLiteral("classic");
    const RodarSkin* skin_ = &RodarSkin::classic();
};

} // namespace vidav
