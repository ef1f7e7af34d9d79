#include "Vidav/Qt/SettingsUI/QmlBehaviorPage.h"

#include "Vidav/L10n/L10n.h"

#include <QVariantMap>

namespace vidav {
namespace {

QString shownText(std::string_view key) {
    return QString::fromStdString(L10n::shared()[key]);
}

template <typename Options> QStringList titlesOf(const Options& options) {
    QStringList titles;
    for (const auto& option : options)
        titles.append(shownText(option.titleKey));
    return titles;
}

} // namespace

QmlBehaviorPage::QmlBehaviorPage(BehaviorPage::Services services, QObject* parent)
    : QObject(parent), page_(std::move(services)) {
    page_.setOnChange([this] { pageChanged(); });
    page_.setOnCardsChange([this] { Q_EMIT countsChanged(); });
    languageObserver_ = L10n::shared().addObserver([this] { pageChanged(); });
}

QmlBehaviorPage::~QmlBehaviorPage() {
    page_.setOnChange(nullptr);
    page_.setOnCardsChange(nullptr);
    L10n::shared().removeObserver(languageObserver_);
}

void QmlBehaviorPage::pageChanged() {
    ++revision_;
    Q_EMIT changed();
    Q_EMIT countsChanged();
}

QStringList QmlBehaviorPage::hapticIntensityTitles() const {
    return titlesOf(BehaviorPage::hapticIntensities);
}

void QmlBehaviorPage::chooseHapticIntensity(int index) {
    if (index >= 0 && index < static_cast<int>(BehaviorPage::hapticIntensities.size()))
        page_.chooseHapticIntensity(BehaviorPage::hapticIntensities[static_cast<std::size_t>(index)].value);
}

QStringList QmlBehaviorPage::rotationTitles() const {
    return titlesOf(BehaviorPage::rotationIntervals);
}

void QmlBehaviorPage::chooseRotation(int index) {
    if (index >= 0 && index < static_cast<int>(BehaviorPage::rotationIntervals.size()))
        page_.chooseRotation(BehaviorPage::rotationIntervals[static_cast<std::size_t>(index)].value);
}

CleanupPickers::CleanupPicker* QmlBehaviorPage::picker(const QString& name) {
    if (name == "idle")
        return &page_.idle();
    if (name == "decay")
        return &page_.decay();
    return nullptr;
}

const CleanupPickers::CleanupPicker* QmlBehaviorPage::picker(const QString& name) const {
    return const_cast<QmlBehaviorPage*>(this)->picker(name);
}

QString QmlBehaviorPage::pickerLabel(const QString& name) const {
    const auto* chosen = picker(name);
    return chosen ? shownText(chosen->labelKey()) : QString();
}

QStringList QmlBehaviorPage::pickerTitles(const QString& name) const {
    const auto* chosen = picker(name);
    return chosen ? titlesOf(chosen->options()) : QStringList();
}

int QmlBehaviorPage::pickerIndex(const QString& name) const {
    const auto* chosen = picker(name);
    if (chosen == nullptr)
        return -1;
    const int selection = chosen->selection();
    const auto& options = chosen->options();
    for (std::size_t index = 0; index < options.size(); ++index)
        if (options[index].value == selection)
            return static_cast<int>(index);
    return -1;
}

void QmlBehaviorPage::choosePicker(const QString& name, int index) {
    auto* chosen = picker(name);
    if (chosen != nullptr && index >= 0 && index < static_cast<int>(chosen->options().size()))
        chosen->choose(chosen->options()[static_cast<std::size_t>(index)].value);
}

bool QmlBehaviorPage::editorShown(const QString& name) const {
    const auto* chosen = picker(name);
    return chosen != nullptr && chosen->editorShown();
}

int QmlBehaviorPage::stagedHours(const QString& name) const {
    const auto* chosen = picker(name);
    return chosen ? chosen->staged().hours() : 0;
}

QString QmlBehaviorPage::readout(const QString& name) const {
    const auto* chosen = picker(name);
    return chosen ? QString::fromStdString(chosen->readout(L10n::shared())) : QString();
}

void QmlBehaviorPage::moveSlider(const QString& name, double value) {
    if (auto* chosen = picker(name))
        chosen->sliderMoved(value);
}

void QmlBehaviorPage::setSliderEditing(const QString& name, bool editing) {
    if (auto* chosen = picker(name))
        chosen->staged().setEditing(editing);
}

QStringList QmlBehaviorPage::returnWindowTitles() const {
    return titlesOf(SessionVisibilityRows::returnWindowOptions());
}

void QmlBehaviorPage::chooseReturnWindow(int index) {
    const auto& options = SessionVisibilityRows::returnWindowOptions();
    if (index >= 0 && index < static_cast<int>(options.size()))
        page_.visibility().chooseReturnWindow(options[static_cast<std::size_t>(index)].hours);
}

QVariantList QmlBehaviorPage::patternRows() const {
    QVariantList rows;
    for (const auto& row : page_.visibility().patternRows())
        rows.append(QVariantMap{{"pattern", QString::fromStdString(row.pattern)},
                                {"matches", QString::fromStdString(page_.visibility().matchesText(row))}});
    return rows;
}

void QmlBehaviorPage::setDraft(const QString& text) {
    if (text == draft())
        return;
    page_.visibility().setDraft(text.toStdString());
    pageChanged();
}

void QmlBehaviorPage::add() {
    if (page_.visibility().add())
        pageChanged();
}

} // namespace vidav
