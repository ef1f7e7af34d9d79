#include "Vidav/Qt/SettingsUI/QmlAgentsPage.h"

#include "Vidav/L10n/L10n.h"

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

QmlAgentsPage::QmlAgentsPage(AgentsPage::Services services, FileReveal reveal, QObject* parent)
    : QAbstractListModel(parent), page_(std::move(services)), reveal_(std::move(reveal)) {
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
        const auto key = shown.failure();
        return key ? agentsText(L10n::shared()[*key]) : QString();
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

void QmlAgentsPage::pageChanged() {
    const int rows = static_cast<int>(page_.rows().size());
    if (page_.refreshKey() != shownRefreshKey_ || rows != shownRows_) {
        // Every row was built afresh: the delegates go with their old rows.
        beginResetModel();
        shownRefreshKey_ = page_.refreshKey();
        shownRows_ = rows;
        endResetModel();
    } else if (rows > 0) {
        emit dataChanged(index(0), index(rows - 1));
    }
    emit changed();
}

CLIStatusRow* QmlAgentsPage::row(const QString& source) const {
    for (const auto& each : page_.rows())
        if (each->inputs().source == source.toStdString())
            return each.get();
    return nullptr;
}

} // namespace vidav
