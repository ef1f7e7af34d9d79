// The General page's model for GeneralPage.qml: the language, login, display and zidize rows as
// `GeneralPage` decides them over Qt's screens, told again when a screen comes or goes. It decides nothing
// itself.
#pragma once

#include "Vidav/SettingsUI/GeneralPage.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlGeneralPage final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(GeneralModel)
    QML_UNCREATABLE("The settings view builds the General page's model")
    Q_PROPERTY(QStringList languageTitles READ languageTitles NOTIFY changed)
    Q_PROPERTY(int languageIndex READ languageIndex NOTIFY changed)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY changed)
    Q_PROPERTY(QStringList displayTitles READ displayTitles NOTIFY changed)
    Q_PROPERTY(int displayIndex READ displayIndex NOTIFY changed)
    Q_PROPERTY(bool allowHorizontalDrag READ allowHorizontalDrag NOTIFY changed)
    Q_PROPERTY(bool avoidMenuBarIcons READ avoidMenuBarIcons NOTIFY changed)

public:
    QmlGeneralPage(GeneralPage::Services services, QObject* parent = nullptr);
    ~QmlGeneralPage() override;

    /// The window system's screens as the page describes them.
    static std::vector<SettingsScreen> qtScreens();

    QStringList languageTitles() const;
    int languageIndex() const { return page_.languageIndex(); }
    Q_INVOKABLE void chooseLanguage(int index);
    bool launchAtLogin() const { return page_.launchAtLogin(); }
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);
    QStringList displayTitles() const;
    int displayIndex() const { return page_.displayIndex(); }
    Q_INVOKABLE void chooseDisplay(int index);
    bool allowHorizontalDrag() const { return page_.allowHorizontalDrag(); }
    Q_INVOKABLE void setAllowHorizontalDrag(bool allow) { page_.setAllowHorizontalDrag(allow); }
    bool avoidMenuBarIcons() const { return page_.avoidMenuBarIcons(); }
    Q_INVOKABLE void setAvoidMenuBarIcons(bool avoid) { page_.setAvoidMenuBarIcons(avoid); }

    GeneralPage& page() { return page_; }

Q_SIGNALS:
    void changed();

private:
    GeneralPage page_;
};

} // namespace vidav
