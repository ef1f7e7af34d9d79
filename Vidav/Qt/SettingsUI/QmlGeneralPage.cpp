#include "Vidav/Qt/SettingsUI/QmlGeneralPage.h"

#include <QGuiApplication>
#include <QScreen>

namespace vidav {
namespace {

template <typename Options> QStringList generalOptionTitles(const Options& options) {
    QStringList titles;
    for (const auto& option : options)
        titles.append(QString::fromStdString(option.title));
    return titles;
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
    const auto options = page_.languageOptions();
    if (index >= 0 && index < static_cast<int>(options.size()))
        page_.chooseLanguage(options[static_cast<std::size_t>(index)].value);
}

void QmlGeneralPage::setLaunchAtLogin(bool enabled) {
    page_.setLaunchAtLogin(enabled);
    Q_EMIT changed();
}

QStringList QmlGeneralPage::displayTitles() const {
    return generalOptionTitles(page_.displayOptions());
}

void QmlGeneralPage::chooseDisplay(int index) {
    const auto options = page_.displayOptions();
    if (index >= 0 && index < static_cast<int>(options.size()))
        page_.chooseDisplay(options[static_cast<std::size_t>(index)].value);
}

} // namespace vidav
