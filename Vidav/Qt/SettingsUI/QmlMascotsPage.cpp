#include "Vidav/Qt/SettingsUI/QmlMascotsPage.h"

#include "Vidav/Qt/Support/QtText.h"
#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "Vidav/SettingsUI/GalleryInk.h"

#include <QUrl>

namespace vidav {
namespace {

/// The option's value when `index` names a row that can be chosen.
std::optional<std::string> chosenValue(const std::vector<MascotsPage::Option>& options, int index) {
    if (index < 0 || index >= static_cast<int>(options.size()) || options[index].header)
        return std::nullopt;
    return options[index].value;
}

} // namespace

QmlMascotsPage::QmlMascotsPage(MascotsPage::Services services, QObject* parent)
    : QObject(parent), page_(std::move(services), [this] { pageChanged(); }) {}

void QmlMascotsPage::pageChanged() {
    ++revision_;
    Q_EMIT changed();
}

QVariantMap QmlMascotsPage::picker(const std::vector<MascotsPage::Option>& options, int index) {
    QVariantList rows;
    for (const MascotsPage::Option& option : options)
        rows.append(
            QVariantMap{{"title", qs(option.title)}, {"value", qs(option.value)}, {"header", option.header}});
    return QVariantMap{{"options", rows}, {"index", index}};
}

QVariantMap QmlMascotsPage::firstSection() const {
    QStringList previews;
    for (const std::string& title : page_.previewTitles())
        previews.append(qs(title));
    return QVariantMap{
        {"previewTitles", previews},
        {"previewIndex", page_.previewIndex()},
        {"previewStatus", qs(std::string(rawValue(page_.previewStatus())))},
        {"speed", page_.mascotSpeed()},
        {"speedText", qs(page_.speedText())},
        {"collection", picker(page_.collectionOptions(), page_.collectionIndex())},
        {"showsMenagerieCaption", page_.showsMenagerieCaption()},
        {"rotation", picker(page_.rotationOptions(), page_.rotationIndex())},
        {"rotationInert", page_.rotationSeatRowIsInert()},
        {"mode", picker(page_.modeOptions(), page_.modeIndex())},
        {"idle", picker(page_.idleOptions(), page_.idleIndex())},
        {"display", picker(page_.zidizeMascotModeOptions(), page_.zidizeMascotModeIndex())},
    };
}

void QmlMascotsPage::choose(const QString& which, int index) {
    const std::string name = which.toStdString();
    if (name == "collection") {
        if (auto value = chosenValue(page_.collectionOptions(), index))
            page_.chooseCollection(*value);
    } else if (name == "rotation") {
        if (auto value = chosenValue(page_.rotationOptions(), index))
            page_.chooseRotationRodar(*value);
    } else if (name == "mode") {
        if (auto value = chosenValue(page_.modeOptions(), index))
            page_.chooseMode(*value);
    } else if (name == "idle") {
        if (auto value = chosenValue(page_.idleOptions(), index))
            page_.chooseIdleSpecies(*value);
    } else if (name == "display") {
        if (auto value = chosenValue(page_.zidizeMascotModeOptions(), index))
            page_.chooseZidizeMascotMode(*value);
    }
}

QVariantMap QmlMascotsPage::gallery() const {
    const MascotsPage::Gallery shown = page_.gallery();
    QVariant vodav;
    if (shown.vodav)
        vodav = QVariantMap{{"collectionID", qs(shown.vodav->collectionID)},
                            {"skin", qs(shown.vodav->skin)},
                            {"name", qs(shown.vodav->name)},
                            {"collectionLabel", qs(shown.vodav->collectionLabel)}};
    QVariantList groups;
    for (const MascotsPage::CreatureGroup& group : shown.groups) {
        QVariantList rows;
        for (const MascotsPage::CreatureRow& row : group.rows)
            rows.append(QVariantMap{{"speciesID", qs(row.speciesID)},
                                    {"name", qs(row.name)},
                                    {"isSelected", row.isSelected},
                                    {"selectable", row.selectable}});
        groups.append(QVariantMap{
            {"collectionID", qs(group.collectionID)}, {"title", qs(group.title)}, {"rows", rows}});
    }
    return QVariantMap{{"vodav", vodav},
                       {"groups", groups},
                       {"singleHint", qs(page_.singleSpeciesHint().value_or(""))},
                       {"rulesHint", qs(page_.rulesHint().value_or(""))}};
}

QColor QmlMascotsPage::galleryNameColor(bool dark) const {
    return QmlVidavTheme::color(
        GalleryInk{dark ? GalleryInk::Scheme::dark : GalleryInk::Scheme::light}.name());
}

QVariantList QmlMascotsPage::ruleRows() const {
    QVariantList rows;
    for (const CreatureRuleRow& row : page_.rules().rows())
        rows.append(QVariantMap{{"id", qs(row.id())},
                                {"name", qs(row.name())},
                                {"target", qs(row.rule().target)},
                                {"scopeLabel", qs(row.scopeLabel())},
                                {"symbol", qs(std::string(row.symbol()))},
                                {"showsSpecies", row.showsSpecies()},
                                {"assignment", picker(row.assignmentOptions(), row.assignmentIndex())},
                                {"species", picker(row.speciesOptions(), row.speciesIndex())},
                                {"pool", picker(row.poolOptions(), row.poolIndex())}});
    return rows;
}

QVariantMap QmlMascotsPage::addMenu() const {
    QVariantList tools;
    for (const CreatureRulesSection::CLITool& tool : CreatureRulesSection::cliTools())
        tools.append(QVariantMap{{"source", qs(tool.source)}, {"label", qs(tool.label)}});
    QVariantList projects;
    for (const std::string& path : page_.rules().offeredProjects()) {
        const auto slash = path.find_last_of('/');
        projects.append(QVariantMap{{"path", qs(path)}, {"name", qs(path.substr(slash + 1))}});
    }
    return QVariantMap{{"tools", tools}, {"projects", projects}};
}

void QmlMascotsPage::addTool(const QString& source) {
    const std::string wanted = source.toStdString();
    // Only an agent the menu offers.
    for (const CreatureRulesSection::CLITool& tool : CreatureRulesSection::cliTools())
        if (tool.source == wanted)
            page_.rules().add(CreatureRuleScope::cli, wanted);
}

void QmlMascotsPage::addProject(const QString& path) {
    const std::string wanted = path.toStdString();
    for (const std::string& offered : page_.rules().offeredProjects())
        if (offered == wanted)
            page_.rules().add(CreatureRuleScope::project, wanted);
}

bool QmlMascotsPage::addProjectFolder(const QString& chosen) {
    const QUrl url(chosen);
    const QString path = url.isLocalFile() ? url.toLocalFile() : chosen;
    return !path.isEmpty() && page_.rules().addProjectFolder(path.toStdString());
}

std::optional<CreatureRuleRow> QmlMascotsPage::row(const QString& ruleID) const {
    for (CreatureRuleRow& each : page_.rules().rows())
        if (qs(each.id()) == ruleID)
            return std::move(each);
    return std::nullopt;
}

void QmlMascotsPage::chooseForRule(const QString& ruleID, const QString& which, int index) {
    std::optional<CreatureRuleRow> found = row(ruleID);
    if (!found)
        return;
    const std::string name = which.toStdString();
    if (name == "assignment") {
        if (auto value = chosenValue(found->assignmentOptions(), index))
            found->chooseAssignment(*value);
    } else if (name == "species") {
        if (auto value = chosenValue(found->speciesOptions(), index); value && found->showsSpecies())
            found->chooseSpecies(*value);
    } else if (name == "pool") {
        if (auto value = chosenValue(found->poolOptions(), index); value && !found->showsSpecies())
            found->choosePool(*value);
    }
}

void QmlMascotsPage::removeRule(const QString& ruleID) {
    if (std::optional<CreatureRuleRow> found = row(ruleID))
        found->remove();
}

} // namespace vidav
