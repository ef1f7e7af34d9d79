#include "Vidav/Qt/SettingsUI/QmlGeneralPage.h"

#include <QGuiApplication>
#include <QScreen>

#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

QStringList generalOptionTitles(const std::vector<GeneralPage::Option>& options) {
    QStringList titles;
    for (const auto& option : options)
        titles.append(QString::fromStdString(option.title));
    return titles;
}

/// The value of the row at `index`, none for an index past the rows.
std::optional<std::string> generalOptionValue(const std::vector<GeneralPage::Option>& options, int index) {
    if (index < 0 || index >= static_cast<int>(options.size()))
        return std::nullopt;
    return options[static_cast<std::size_t>(index)].value;
}

} // namespace

QmlGeneralPage::QmlGeneralPage(GeneralPage::Services services, QObject* parent)
    : QObject(parent), page_(std::move(services)) {
    page_.setOnChange([this] { Q_EMIT changed(); });
    // The display rows are the screens of the moment.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &QmlGeneralPage::changed);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &QmlGeneralPage::changed);
}

QmlGeneralPage::~QmlGeneralPage() {
    page_.setOnChange(nullptr);
}

std::vector<SettingsScreen> QmlGeneralPage::qtScreens() {
    std::vector<SettingsScreen> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back({screen->name().toStdString(), screen->manufacturer().trimmed().toStdString(),
                           screen->model().trimmed().toStdString()});
    return screens;
}

QStringList QmlGeneralPage::languageTitles() const {
    return generalOptionTitles(page_.languageOptions());
}

void QmlGeneralPage::chooseLanguage(int index) {
    if (const auto code = generalOptionValue(page_.languageOptions(), index))
        page_.chooseLanguage(*code);
}

void QmlGeneralPage::setLaunchAtLogin(bool enabled) {
    page_.setLaunchAtLogin(enabled);
    Q_EMIT changed();
}

QStringList QmlGeneralPage::displayTitles() const {
    return generalOptionTitles(page_.displayOptions());
}

void QmlGeneralPage::chooseDisplay(int index) {
    if (const auto value = generalOptionValue(page_.displayOptions(), index))
        page_.chooseDisplay(*value);
}

} // namespace vidav
