// One species creature in its square: asleep, at ease, working at a keyboard or waiting for the user, by the
// mascot status, on its own timeline over the shared mascot clocks.
#pragma once

#include "Vidav/Creatures/SpeciesRecord.h"
#include "Vidav/Qt/Creatures/MascotSceneItem.h"

namespace vidav {

class CreatureView : public MascotSceneItem {
    Q_OBJECT
    QML_ELEMENT
    /// A species id as the registry knows it; an unknown one shows the first species of the registry.
    Q_PROPERTY(QString speciesId READ speciesId WRITE setSpeciesId NOTIFY inputsChanged)

public:
    explicit CreatureView(QQuickItem* parent = nullptr);

    QString speciesId() const { return speciesId_; }
    void setSpeciesId(const QString& id);
    /// The species drawn.
    const SpeciesRecord& species() const { return *species_; }

    /// The species of an id, or the registry's first for an id it does not know.
    static const SpeciesRecord& speciesOrFallback(const std::string& id);

protected:
    int sceneKey() const override;
    double sceneInterval() const override;
    MascotDisplayList build(double t, const MascotSceneInputs& inputs) const override;

private:
    QString speciesId_;
    const SpeciesRecord* species_;
};

} // namespace vidav
