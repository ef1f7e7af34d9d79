// The Mascots page's model for MascotsPage.qml: the first section's pickers and slider, the gallery with its
// hints and the creature rules as `MascotsPage` has them, with `revision` rising at every change so bindings
// to them read again. Pickers choose by a row's index in the options given. It decides nothing itself.
#pragma once

#include "Vidav/SettingsUI/MascotsPage.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlMascotsPage final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MascotsModel)
    QML_UNCREATABLE("The settings view builds the Mascots page's model")
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(int seatWidth READ seatWidth CONSTANT)
    Q_PROPERTY(int seatHeight READ seatHeight CONSTANT)
    Q_PROPERTY(int seatMascotSize READ seatMascotSize CONSTANT)
    Q_PROPERTY(int vodavMascotSize READ vodavMascotSize CONSTANT)
    Q_PROPERTY(bool advancedOpen READ advancedOpen WRITE setAdvancedOpen NOTIFY changed)

public:
    QmlMascotsPage(MascotsPage::Services services, QObject* parent = nullptr);

    int revision() const { return revision_; }
    int seatWidth() const { return MascotsPage::seatWidth; }
    int seatHeight() const { return MascotsPage::seatHeight; }
    int seatMascotSize() const { return MascotsPage::seatMascotSize; }
    int vodavMascotSize() const { return MascotsPage::vodavMascotSize; }
    bool advancedOpen() const { return page_.advancedOpen(); }
    void setAdvancedOpen(bool open) { page_.setAdvancedOpen(open); }

    /// The first section: each picker as {options [{title, value, header}], index}, plus the preview's
    /// status by its stored name, the speed, and whether the rotation picker is disabled.
    Q_INVOKABLE QVariantMap firstSection() const;
    Q_INVOKABLE void choosePreview(int index) { page_.choosePreview(index); }
    Q_INVOKABLE void moveSpeed(double value) { page_.moveSpeed(value); }
    /// `picker` is one of "collection", "rotation", "mode", "idle", "display"; a header or an index no row
    /// has chooses nothing.
    Q_INVOKABLE void choose(const QString& picker, int index);

    /// {vodav: {collectionID, skin, name, collectionLabel} or null, groups [{collectionID, title, rows
    /// [{speciesID, name, isSelected, selectable}]}], singleHint, rulesHint} ("" for a hint not shown).
    Q_INVOKABLE QVariantMap gallery() const;
    /// A creature's name colour on a sheet of that darkness.
    Q_INVOKABLE QColor galleryNameColor(bool dark) const;
    Q_INVOKABLE void selectSpecies(const QString& speciesID) { page_.selectSpecies(speciesID.toStdString()); }

    /// The rules: [{id, name, target, scopeLabel, symbol, showsSpecies, assignment, species, pool}], each
    /// picker as {options, index}.
    Q_INVOKABLE QVariantList ruleRows() const;
    /// The add menu: {tools [{source, label}], projects [{path, name}]}.
    Q_INVOKABLE QVariantMap addMenu() const;
    Q_INVOKABLE void addTool(const QString& source);
    Q_INVOKABLE void addProject(const QString& path);
    /// A folder from the chooser, as a path or a file URL; whether a rule now exists for it.
    Q_INVOKABLE bool addProjectFolder(const QString& chosen);
    /// `picker` is one of "assignment", "species", "pool".
    Q_INVOKABLE void chooseForRule(const QString& ruleID, const QString& picker, int index);
    Q_INVOKABLE void removeRule(const QString& ruleID);

    MascotsPage& page() { return page_; }

Q_SIGNALS:
    void changed();

private:
    static QVariantMap picker(const std::vector<MascotsPage::Option>& options, int index);
    std::optional<CreatureRuleRow> row(const QString& ruleID) const;
    void pageChanged();

    int revision_ = 0;
    MascotsPage page_;
};

} // namespace vidav
