// The Behaviour page's model for BehaviorPage.qml: every switch, picker, slider and visibility row as
// `BehaviorPage` has them, with `revision` rising at every change of the settings or the language so bindings
// to the invokables read again. A change of the cards tells only the visibility rows' counts, so a picker's
// open list is not rebuilt under the pointer at every hook event. It decides nothing itself.
#pragma once

#include "Vidav/SettingsUI/BehaviorPage.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace vidav {

class QmlBehaviorPage final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BehaviorModel)
    QML_UNCREATABLE("The settings view builds the Behaviour page's model")
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(bool showsHapticIntensity READ showsHapticIntensity NOTIFY changed)
    Q_PROPERTY(QStringList hapticIntensityTitles READ hapticIntensityTitles NOTIFY changed)
    Q_PROPERTY(int hapticIntensityIndex READ hapticIntensityIndex NOTIFY changed)
    Q_PROPERTY(QStringList rotationTitles READ rotationTitles NOTIFY changed)
    Q_PROPERTY(int rotationIndex READ rotationIndex NOTIFY changed)
    Q_PROPERTY(bool showsPreviewRows READ showsPreviewRows NOTIFY changed)
    Q_PROPERTY(bool showsDwell READ showsDwell NOTIFY changed)
    Q_PROPERTY(double previewHeight READ previewHeight NOTIFY changed)
    Q_PROPERTY(QString previewHeightText READ previewHeightText NOTIFY changed)
    Q_PROPERTY(double hoverDelay READ hoverDelay NOTIFY changed)
    Q_PROPERTY(QString hoverDelayText READ hoverDelayText NOTIFY changed)
    Q_PROPERTY(QStringList returnWindowTitles READ returnWindowTitles NOTIFY changed)
    Q_PROPERTY(int returnWindowIndex READ returnWindowIndex NOTIFY changed)
    Q_PROPERTY(QString returningStatus READ returningStatus NOTIFY countsChanged)
    Q_PROPERTY(bool showHeadlessRuns READ showHeadlessRuns NOTIFY changed)
    Q_PROPERTY(QString headlessStatus READ headlessStatus NOTIFY countsChanged)
    /// The stored patterns: {pattern, matches}, in stored order.
    Q_PROPERTY(QVariantList patternRows READ patternRows NOTIFY countsChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)

public:
    QmlBehaviorPage(BehaviorPage::Services services, QObject* parent = nullptr);
    ~QmlBehaviorPage() override;

    int revision() const { return revision_; }
    bool reduceMotion() const { return page_.reduceMotion(); }

    Q_INVOKABLE bool isOn(const QString& key) const { return page_.isOn(key.toStdString()); }
    Q_INVOKABLE void setOn(const QString& key, bool on) { page_.setOn(key.toStdString(), on); }

    bool showsHapticIntensity() const { return page_.showsHapticIntensity(); }
    QStringList hapticIntensityTitles() const;
    int hapticIntensityIndex() const { return page_.hapticIntensityIndex(); }
    Q_INVOKABLE void chooseHapticIntensity(int index);
    QStringList rotationTitles() const;
    int rotationIndex() const { return page_.rotationIndex(); }
    Q_INVOKABLE void chooseRotation(int index);

    // The two clean-up pickers, named "idle" and "decay".
    Q_INVOKABLE QString pickerLabel(const QString& picker) const;
    Q_INVOKABLE QStringList pickerTitles(const QString& picker) const;
    /// The index of the selection among the titles ("Custom…" last).
    Q_INVOKABLE int pickerIndex(const QString& picker) const;
    Q_INVOKABLE void choosePicker(const QString& picker, int index);
    Q_INVOKABLE bool editorShown(const QString& picker) const;
    Q_INVOKABLE int stagedHours(const QString& picker) const;
    Q_INVOKABLE QString readout(const QString& picker) const;
    Q_INVOKABLE void moveSlider(const QString& picker, double value);
    Q_INVOKABLE void setSliderEditing(const QString& picker, bool editing);

    bool showsPreviewRows() const { return page_.showsPreviewRows(); }
    bool showsDwell() const { return page_.showsDwell(); }
    double previewHeight() const { return page_.previewHeight(); }
    QString previewHeightText() const { return QString::fromStdString(page_.previewHeightText()); }
    Q_INVOKABLE void movePreviewHeight(double value) { page_.movePreviewHeight(value); }
    double hoverDelay() const { return page_.hoverDelay(); }
    QString hoverDelayText() const { return QString::fromStdString(page_.hoverDelayText()); }
    Q_INVOKABLE void moveHoverDelay(double value) { page_.moveHoverDelay(value); }

    QStringList returnWindowTitles() const;
    int returnWindowIndex() const { return page_.visibility().returnWindowIndex(); }
    Q_INVOKABLE void chooseReturnWindow(int index);
    QString returningStatus() const { return QString::fromStdString(page_.visibility().returningStatus()); }
    bool showHeadlessRuns() const { return page_.visibility().showHeadlessRuns(); }
    Q_INVOKABLE void setShowHeadlessRuns(bool on) { page_.visibility().setShowHeadlessRuns(on); }
    QString headlessStatus() const { return QString::fromStdString(page_.visibility().headlessStatus()); }
    QVariantList patternRows() const;
    QString draft() const { return QString::fromStdString(page_.visibility().draft()); }
    void setDraft(const QString& text);
    bool canAdd() const { return page_.visibility().canAdd(); }
    Q_INVOKABLE void add();
    Q_INVOKABLE void remove(const QString& pattern) { page_.visibility().remove(pattern.toStdString()); }

    BehaviorPage& page() { return page_; }

Q_SIGNALS:
    void changed();
    void countsChanged();

private:
    CleanupPickers::CleanupPicker* picker(const QString& name);
    const CleanupPickers::CleanupPicker* picker(const QString& name) const;
    void pageChanged();

    BehaviorPage page_;
    int revision_ = 0;
    std::uint64_t languageObserver_ = 0;
};

} // namespace vidav
