#include "Vidav/Qt/SettingsUI/QmlAgentsPage.h"

#include "Vidav/CodexTrust/CodexHookTrustModel.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/CodexTrust/QmlCodexHookTrust.h"

#include <QVariantMap>

#include <algorithm>
#include <iterator>
#include <utility>

namespace vidav {
namespace {

QString agentsText(const std::string& text) {
    return QString::fromStdString(text);
}

QString statusLineName(CLIStatusRow::StatusLine line) {
    switch (line) {
    case CLIStatusRow::StatusLine::notDetected:
        return "notDetected";
    case CLIStatusRow::StatusLine::configPath:
        return "configPath";
    case CLIStatusRow::StatusLine::hooksNotInstalled:
        return "hooksNotInstalled";
    case CLIStatusRow::StatusLine::none:
        break;
    }
    return "";
}

} // namespace

QmlAgentsPage::QmlAgentsPage(AgentsPage::Services services, FileReveal reveal,
                             std::shared_ptr<CodexHookTrustModel> trust, QObject* parent)
    : QAbstractListModel(parent), page_(std::move(services)), reveal_(std::move(reveal)),
      trustModel_(std::move(trust)) {
    if (trustModel_) {
        trust_ = new QmlCodexHookTrust(trustModel_, this);
        trustModel_->refresh();
    }
    shownRefreshKey_ = page_.refreshKey();
    shownRows_ = static_cast<int>(page_.rows().size());
    page_.setOnChange([this] { pageChanged(); });
    languageObserver_ = L10n::shared().addObserver([this] { pageChanged(); });
    page_.shown();
}

QmlAgentsPage::~QmlAgentsPage() {
    page_.setOnChange(nullptr);
    L10n::shared().removeObserver(languageObserver_);
}

int QmlAgentsPage::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows_;
}

QVariant QmlAgentsPage::data(const QModelIndex& index, int role) const {
    const auto& rows = page_.rows();
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows.size()))
        return {};
    const CLIStatusRow& shown = *rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case source:
        return agentsText(shown.inputs().source);
    case name:
        return agentsText(shown.inputs().name);
    case configPath:
        return agentsText(shown.inputs().configPath);
    case exists:
        return shown.showsSwitch();
    case enabled:
        return shown.enabled();
    case changing:
        return shown.changing();
    case statusLine:
        return statusLineName(shown.statusLine());
    case failure: {
        // A switch that reads on while its agent will not load our entries says so, with the reason, from
        // the first walk on: at launch too, not only after a write of its own failed.
        const auto key = shown.failure();
        const auto problem = shown.problem();
        if (!key && !problem)
            return QString();
        const std::string said = L10n::shared()[key.value_or("install_failed")];
        return agentsText(problem ? said + ": " + *problem : said);
    }
    case codexEnable:
        return shown.showsCodexEnable();
    case claude:
        return shown.isClaude();
    case codex:
        return shown.isCodex();
    case hooksPresent:
        return shown.hooksPresent();
    case canRemoveHooks:
        return shown.canRemoveHooks();
    case showsHooksCaption:
        return shown.showsHooksCaption();
    case showsRemoveRetry:
        return shown.showsRemoveRetry();
    default:
        return {};
    }
}

QHash<int, QByteArray> QmlAgentsPage::roleNames() const {
    return {{source, "source"},
            {name, "name"},
            {configPath, "configPath"},
            {exists, "exists"},
            {enabled, "enabled"},
            {changing, "changing"},
            {statusLine, "statusLine"},
            {failure, "failure"},
            {codexEnable, "codexEnable"},
            {claude, "claude"},
            {codex, "codex"},
            {hooksPresent, "hooksPresent"},
            {canRemoveHooks, "canRemoveHooks"},
            {showsHooksCaption, "showsHooksCaption"},
            {showsRemoveRetry, "showsRemoveRetry"}};
}

QString QmlAgentsPage::statusMessage() const {
    return agentsText(page_.statusMessage());
}

QString QmlAgentsPage::codexAnswersStatus() const {
    return agentsText(L10n::shared()[page_.codexAnswersRow().statusKey()]);
}

QObject* QmlAgentsPage::codexTrust() const {
    return trust_;
}

QString QmlAgentsPage::codexAnswersSocketLine() const {
    return agentsText(page_.codexAnswersRow().socketLine(L10n::shared()).value_or(""));
}

void QmlAgentsPage::setEnabled(const QString& source, bool on) {
    if (CLIStatusRow* shown = row(source))
        shown->changeEnabled(on);
    // A dropped flip changed nothing: the switch, re-bound, reads the row again.
    pageChanged();
}

void QmlAgentsPage::toggleClaudeHooks(const QString& source) {
    if (CLIStatusRow* shown = row(source))
        shown->changeClaudeHooks(!shown->canRemoveHooks());
}

void QmlAgentsPage::retryRemove(const QString& source) {
    if (CLIStatusRow* shown = row(source))
        shown->changeEnabled(false);
}

void QmlAgentsPage::reveal(const QString& source) const {
    if (const CLIStatusRow* shown = row(source))
        reveal_.reveal(shown->inputs().fullPath);
}

void QmlAgentsPage::setCodexAnswersEnabled(bool on) {
    page_.setCodexCLIAnswersEnabled(on);
    pageChanged();
}

QVariantList QmlAgentsPage::customCLIs() const {
    QVariantList list;
    for (const CustomCLIConfig& config : page_.customCLIConfigs())
        list.append(QVariantMap{{"name", agentsText(config.name)},
                                {"source", agentsText(config.source)},
                                {"caption", agentsText(AgentsPage::customCLICaption(config))},
                                {"removeLabel", agentsText(page_.removeLabel(config))}});
    return list;
}

QVariantList QmlAgentsPage::customTemplates() const {
    QVariantList list;
    for (const CustomCLITemplate& shape : AgentsPage::customTemplates)
        list.append(QVariantMap{{"label", agentsText(std::string(shape.label))}});
    return list;
}

void QmlAgentsPage::setCustomName(const QString& text) {
    if (text != customName())
        page_.setCustomName(text.toStdString());
}

void QmlAgentsPage::setCustomSource(const QString& text) {
    if (text != customSource())
        page_.setCustomSource(text.toStdString());
}

void QmlAgentsPage::setCustomConfigPath(const QString& text) {
    if (text != customConfigPath())
        page_.setCustomConfigPath(text.toStdString());
}

void QmlAgentsPage::setCustomConfigKey(const QString& text) {
    if (text != customConfigKey())
        page_.setCustomConfigKey(text.toStdString());
}

int QmlAgentsPage::customTemplate() const {
    const auto& shapes = AgentsPage::customTemplates;
    const auto found = std::ranges::find(shapes, page_.customForm().format, &CustomCLITemplate::format);
    return found == shapes.end() ? -1 : static_cast<int>(std::distance(shapes.begin(), found));
}

void QmlAgentsPage::setCustomTemplate(int index) {
    const auto& shapes = AgentsPage::customTemplates;
    if (index >= 0 && index < static_cast<int>(shapes.size()) && index != customTemplate())
        page_.setCustomFormat(shapes[static_cast<std::size_t>(index)].format);
}

QVariantList QmlAgentsPage::pluginSessionModes() const {
    QVariantList list;
    for (const AgentsPageOption& mode : AgentsPage::pluginSessionModes)
        list.append(QVariantMap{{"value", agentsText(std::string(mode.value))},
                                {"title", agentsText(L10n::shared()[std::string(mode.titleKey)])}});
    return list;
}

int QmlAgentsPage::pluginSessionModeIndex() const {
    const auto& modes = AgentsPage::pluginSessionModes;
    const auto found = std::ranges::find(modes, page_.pluginSessionMode(), &AgentsPageOption::value);
    return found == modes.end() ? -1 : static_cast<int>(std::distance(modes.begin(), found));
}

void QmlAgentsPage::choosePluginSessionMode(const QString& mode) {
    page_.setPluginSessionMode(mode.toStdString());
}

QVariantList QmlAgentsPage::toolHistoryOptions() const {
    QVariantList list;
    for (const int option : AgentsPage::toolHistoryOptions)
        list.append(option);
    return list;
}

int QmlAgentsPage::toolHistoryIndex() const {
    const auto& options = AgentsPage::toolHistoryOptions;
    const auto found = std::ranges::find(options, page_.maxToolHistory());
    return found == options.end() ? -1 : static_cast<int>(std::distance(options.begin(), found));
}

QVariantList QmlAgentsPage::autoApproveTools() const {
    QVariantList list;
    for (const std::string_view tool : AgentsPage::autoApproveToolNames)
        list.append(
            QVariantMap{{"tool", agentsText(std::string(tool))},
                        {"description", agentsText(L10n::shared()["auto_approve_" + std::string(tool)])},
                        {"on", page_.autoApproves(tool)}});
    return list;
}

void QmlAgentsPage::setAutoApprove(const QString& tool, bool on) {
    page_.setAutoApproves(tool.toStdString(), on);
}

void QmlAgentsPage::setClaudeConfigDir(const QString& text) {
    if (text != claudeConfigDir())
        page_.setClaudeConfigDir(text.toStdString());
}

QString QmlAgentsPage::claudeConfigDirResolved() const {
    return agentsText(L10n::shared().format("claude_config_dir_resolved", {page_.claudeConfigDirInUse()}));
}

void QmlAgentsPage::setExcludedHookCwd(const QString& text) {
    if (text != excludedHookCwd())
        page_.setExcludedHookCwdSubstrings(text.toStdString());
}

void QmlAgentsPage::setWebhookEnabled(bool on) {
    if (on != webhookEnabled())
        page_.setWebhookEnabled(on);
}

void QmlAgentsPage::setWebhookURL(const QString& text) {
    if (text != webhookURL())
        page_.setWebhookURL(text.toStdString());
}

void QmlAgentsPage::setWebhookEventFilter(const QString& text) {
    if (text != webhookEventFilter())
        page_.setWebhookEventFilter(text.toStdString());
}

void QmlAgentsPage::pageChanged() {
    const int rows = static_cast<int>(page_.rows().size());
    if (page_.refreshKey() != shownRefreshKey_ || rows != shownRows_) {
        // Every row was built afresh: the delegates go with their old rows.
        beginResetModel();
        shownRefreshKey_ = page_.refreshKey();
        shownRows_ = rows;
        endResetModel();
    } else if (rows > 0) {
        Q_EMIT dataChanged(index(0), index(rows - 1));
    }
    // A finished write of Codex's hooks moves their trust keys (they follow the handlers' places in
    // hooks.json): read the trust again whenever Codex's switch lands elsewhere.
    const auto codexRow =
        std::ranges::find_if(page_.rows(), [](const auto& each) { return each->isCodex(); });
    const bool codexOn = codexRow != page_.rows().end() && (*codexRow)->enabled();
    if (trustModel_ && codexOn != codexShownOn_)
        trustModel_->refresh();
    codexShownOn_ = codexOn;
    Q_EMIT changed();
}

CLIStatusRow* QmlAgentsPage::row(const QString& source) const {
    for (const auto& each : page_.rows())
        if (each->inputs().source == source.toStdString())
            return each.get();
    return nullptr;
}

} // namespace vidav
