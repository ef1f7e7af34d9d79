// The Agents page's model for AgentsPage.qml: one row per agent as `AgentsPage` builds them (the rows are
// built afresh, and the list reset, when its refresh key rises), the Codex answers row, and Reinstall and
// Uninstall with the page's status line. It decides nothing itself.
#pragma once

#include "Vidav/Qt/Support/FileReveal.h"
#include "Vidav/SettingsUI/AgentsPage.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>

namespace vidav {

class QmlAgentsPage final : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(AgentsModel)
    QML_UNCREATABLE("The settings view builds the Agents page's model")
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY changed)
    Q_PROPERTY(bool codexAdvancedOpen READ codexAdvancedOpen WRITE setCodexAdvancedOpen NOTIFY changed)
    Q_PROPERTY(bool codexAnswersEnabled READ codexAnswersEnabled NOTIFY changed)
    Q_PROPERTY(QString codexAnswersStatus READ codexAnswersStatus NOTIFY changed)
    /// Empty while a connection is up or being checked.
    Q_PROPERTY(QString codexAnswersSocketLine READ codexAnswersSocketLine NOTIFY changed)

public:
    enum Role {
        source = Qt::UserRole + 1,
        name,
        configPath,
        exists,
        enabled,
        changing,
        /// "notDetected", "configPath", "hooksNotInstalled" or "".
        statusLine,
        /// The text of the row's last failed write, else "".
        failure,
        codexEnable,
        claude,
        codex,
        hooksPresent,
        canRemoveHooks,
        showsHooksCaption,
        showsRemoveRetry,
    };

    QmlAgentsPage(AgentsPage::Services services, FileReveal reveal, QObject* parent = nullptr);
    ~QmlAgentsPage() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString statusMessage() const;
    bool statusIsError() const { return page_.statusIsError(); }
    bool codexAdvancedOpen() const { return page_.codexAdvancedOpen(); }
    void setCodexAdvancedOpen(bool open) { page_.setCodexAdvancedOpen(open); }
    bool codexAnswersEnabled() const { return page_.codexAnswersRow().enabled; }
    QString codexAnswersStatus() const;
    QString codexAnswersSocketLine() const;

    /// The row's switch and Codex's "Enable"; dropped while a hook write runs.
    Q_INVOKABLE void setEnabled(const QString& source, bool on);
    /// Claude's hooks button: removes the hooks when they can be removed, else installs them.
    Q_INVOKABLE void toggleClaudeHooks(const QString& source);
    /// A failed row's "Remove Hooks": switches it off again.
    Q_INVOKABLE void retryRemove(const QString& source);
    Q_INVOKABLE void reveal(const QString& source) const;
    Q_INVOKABLE void reinstall() { page_.reinstall(); }
    Q_INVOKABLE void uninstall() { page_.uninstall(); }
    Q_INVOKABLE void openVirare() const { page_.openVirare(); }
    Q_INVOKABLE void setCodexAnswersEnabled(bool on);
    Q_INVOKABLE void checkCodexConnection() { page_.checkCodexConnection(); }

    const AgentsPage& page() const { return page_; }

signals:
    void changed();

private:
    void pageChanged();
    CLIStatusRow* row(const QString& source) const;

    AgentsPage page_;
    FileReveal reveal_;
    int shownRefreshKey_ = 0;
    int shownRows_ = 0;
    std::uint64_t languageObserver_ = 0;
};

} // namespace vidav
