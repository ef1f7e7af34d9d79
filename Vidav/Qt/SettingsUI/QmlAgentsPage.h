// The Agents page's model for AgentsPage.qml: one row per agent as `AgentsPage` builds them (the rows are
// built afresh, and the list reset, when its refresh key rises), the Codex answers row, Reinstall and
// Uninstall with the page's status line, the user's own agents with their form, and the hook-event settings.
// It decides nothing itself.
#pragma once

#include "Vidav/Qt/Support/FileReveal.h"
#include "Vidav/SettingsUI/AgentsPage.h"

#include <QAbstractListModel>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace vidav {

class CodexHookTrustModel;
class QmlCodexHookTrust;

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
    /// The hook-trust part of the Codex row (a CodexHookTrust); null without a trust model.
    Q_PROPERTY(QObject* codexTrust READ codexTrust CONSTANT)
    /// The user's own agents: {name, source, caption, removeLabel}, in stored order.
    Q_PROPERTY(QVariantList customCLIs READ customCLIs NOTIFY changed)
    /// The add form's templates: {label}, in the order offered.
    Q_PROPERTY(QVariantList customTemplates READ customTemplates CONSTANT)
    Q_PROPERTY(QString customName READ customName WRITE setCustomName NOTIFY changed)
    Q_PROPERTY(QString customSource READ customSource WRITE setCustomSource NOTIFY changed)
    Q_PROPERTY(QString customConfigPath READ customConfigPath WRITE setCustomConfigPath NOTIFY changed)
    Q_PROPERTY(QString customConfigKey READ customConfigKey WRITE setCustomConfigKey NOTIFY changed)
    /// The index of the chosen template in customTemplates.
    Q_PROPERTY(int customTemplate READ customTemplate WRITE setCustomTemplate NOTIFY changed)
    /// The sub-session picker: {value, title}; the index of the stored mode, -1 for one not offered.
    Q_PROPERTY(QVariantList pluginSessionModes READ pluginSessionModes NOTIFY changed)
    Q_PROPERTY(int pluginSessionModeIndex READ pluginSessionModeIndex NOTIFY changed)
    /// The tool history picker: the numbers offered; the index of the stored one, -1 for one not offered.
    Q_PROPERTY(QVariantList toolHistoryOptions READ toolHistoryOptions CONSTANT)
    Q_PROPERTY(int toolHistoryIndex READ toolHistoryIndex NOTIFY changed)
    /// The auto-approve switches: {tool, description, on}, in the order offered.
    Q_PROPERTY(QVariantList autoApproveTools READ autoApproveTools NOTIFY changed)
    Q_PROPERTY(QString claudeConfigDir READ claudeConfigDir WRITE setClaudeConfigDir NOTIFY changed)
    /// "Currently using: …" with the folder in force.
    Q_PROPERTY(QString claudeConfigDirResolved READ claudeConfigDirResolved NOTIFY changed)
    Q_PROPERTY(QString excludedHookCwd READ excludedHookCwd WRITE setExcludedHookCwd NOTIFY changed)
    Q_PROPERTY(bool webhookEnabled READ webhookEnabled WRITE setWebhookEnabled NOTIFY changed)
    Q_PROPERTY(QString webhookURL READ webhookURL WRITE setWebhookURL NOTIFY changed)
    Q_PROPERTY(QString webhookURLRefusal READ webhookURLRefusal NOTIFY changed)
    Q_PROPERTY(QString webhookURLKeptForThisRunOnly READ webhookURLKeptForThisRunOnly NOTIFY changed)
    Q_PROPERTY(QString webhookOffWithoutURL READ webhookOffWithoutURL NOTIFY changed)
    Q_PROPERTY(QString webhookEventFilter READ webhookEventFilter WRITE setWebhookEventFilter NOTIFY changed)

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

    /// `trust` (may be null) is re-read whenever the rows are built afresh, so a write of Codex's hooks shows
    /// its trust state even while nothing watches the Codex home.
    QmlAgentsPage(AgentsPage::Services services, FileReveal reveal,
                  std::shared_ptr<CodexHookTrustModel> trust = nullptr, QObject* parent = nullptr);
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
    QObject* codexTrust() const;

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

    QVariantList customCLIs() const;
    QVariantList customTemplates() const;
    QString customName() const { return QString::fromStdString(page_.customForm().name); }
    void setCustomName(const QString& text);
    QString customSource() const { return QString::fromStdString(page_.customForm().source); }
    void setCustomSource(const QString& text);
    QString customConfigPath() const { return QString::fromStdString(page_.customForm().configPath); }
    void setCustomConfigPath(const QString& text);
    QString customConfigKey() const { return QString::fromStdString(page_.customForm().configKey); }
    void setCustomConfigKey(const QString& text);
    int customTemplate() const;
    void setCustomTemplate(int index);
    Q_INVOKABLE void addCustomCLI() { page_.addCustomCLI(); }
    Q_INVOKABLE void removeCustomCLI(const QString& source) { page_.removeCustomCLI(source.toStdString()); }

    QVariantList pluginSessionModes() const;
    int pluginSessionModeIndex() const;
    Q_INVOKABLE void choosePluginSessionMode(const QString& mode);
    QVariantList toolHistoryOptions() const;
    int toolHistoryIndex() const;
    Q_INVOKABLE void chooseToolHistory(int value) { page_.setMaxToolHistory(value); }
    QVariantList autoApproveTools() const;
    Q_INVOKABLE void setAutoApprove(const QString& tool, bool on);

    QString claudeConfigDir() const { return QString::fromStdString(page_.claudeConfigDir()); }
    void setClaudeConfigDir(const QString& text);
    QString claudeConfigDirResolved() const;
    QString excludedHookCwd() const { return QString::fromStdString(page_.excludedHookCwdSubstrings()); }
    void setExcludedHookCwd(const QString& text);
    bool webhookEnabled() const { return page_.webhookEnabled(); }
    void setWebhookEnabled(bool on);
    QString webhookURL() const { return QString::fromStdString(page_.webhookURL()); }
    void setWebhookURL(const QString& text);
    QString webhookURLRefusal() const { return QString::fromStdString(page_.webhookURLRefusal()); }
    QString webhookURLKeptForThisRunOnly() const {
        return QString::fromStdString(page_.webhookURLKeptForThisRunOnly());
    }
    QString webhookOffWithoutURL() const { return QString::fromStdString(page_.webhookOffWithoutURL()); }
    QString webhookEventFilter() const { return QString::fromStdString(page_.webhookEventFilter()); }
    void setWebhookEventFilter(const QString& text);

    const AgentsPage& page() const { return page_; }

Q_SIGNALS:
    void changed();

private:
    void pageChanged();
    CLIStatusRow* row(const QString& source) const;

    AgentsPage page_;
    FileReveal reveal_;
    std::shared_ptr<CodexHookTrustModel> trustModel_;
    QmlCodexHookTrust* trust_ = nullptr;
    /// Codex's switch as the last change found it.
    bool codexShownOn_ = false;
    int shownRefreshKey_ = 0;
    int shownRows_ = 0;
    std::uint64_t languageObserver_ = 0;
};

} // namespace vidav
