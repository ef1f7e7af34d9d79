#include "QmlInlinePermission.h"

#include "Vidav/CardControls/SessionCardActions.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/PromptBars/ApprovalBar.h"
#include "Vidav/PromptBars/ApprovalToolDetail.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"

#include <QVariantMap>

namespace vidav {

namespace {

QString inlineText(const std::string& text) {
    return QString::fromStdString(text);
}

const char* inlineKeyAction(InlinePermissionBlock::Key::Action action) {
    switch (action) {
    case InlinePermissionBlock::Key::Action::details:
        return "details";
    case InlinePermissionBlock::Key::Action::allowOnce:
        return "allowOnce";
    case InlinePermissionBlock::Key::Action::always:
        return "always";
    case InlinePermissionBlock::Key::Action::deny:
        return "deny";
    }
    return "details";
}

} // namespace

QmlInlinePermission::QmlInlinePermission(PanelCardReads& reads, PanelPromptAnswers& prompts,
                                         std::string sessionId, const SettingsBackend& settings,
                                         QObject* parent)
    : QObject(parent), reads_(reads), prompts_(prompts), sessionId_(std::move(sessionId)),
      settings_(settings) {
    rebuild();
    // The block reads the card's own record and the approval queue.
    observer_ = reads_.addChangeObserver([this](const PanelChangeSet& changes) {
        if (!changes.changedCard(sessionId_) && !changes.has(AppStateField::permissionQueue))
            return;
        rebuild();
        Q_EMIT blockChanged();
    });
}

QmlInlinePermission::~QmlInlinePermission() {
    reads_.removeChangeObserver(observer_);
}

void QmlInlinePermission::rebuild() {
    block_.reset();
    promptId_.reset();
    const auto card = reads_.cards().find(sessionId_);
    if (card == reads_.cards().end() || !card->second.isWaitingOnPermission())
        return;
    const auto& queue = prompts_.permissions();
    std::vector<std::optional<std::string>> owners;
    owners.reserve(queue.size());
    for (const PermissionRequest& request : queue)
        owners.push_back(request.event().sessionId);
    const auto index = approvalQueueIndex(owners, sessionId_);
    if (!index)
        return;
    const PermissionRequest& request = queue[*index];
    InlinePermissionBlock::Input input{.index = *index,
                                       .queueLength = queue.size(),
                                       .currentTool = card->second.currentTool,
                                       .eventToolName = request.event().toolName,
                                       .toolDescription = card->second.toolDescription,
                                       .toolInput = request.event().toolInput,
                                       .allowsPersistentApproval = request.allowsPersistentApproval(),
                                       .persistenceFailed = request.persistenceFailed(),
                                       .isFolded = StatusDriverRouting::isFoldedChild(request.event())};
    block_ = InlinePermissionBlock::make(input, L10n::shared());
    promptId_ = request.promptId();
    tool_ = block_->toolName;
    toolInput_ = request.event().toolInput;
}

QString QmlInlinePermission::queueLabel() const {
    return block_ ? inlineText(block_->queueLabel) : QString();
}

QString QmlInlinePermission::spokenQueueLabel() const {
    return block_ ? inlineText(block_->spokenQueueLabel) : QString();
}

QString QmlInlinePermission::subTaskLabel() const {
    return block_ ? inlineText(block_->subTaskLabel) : QString();
}

QString QmlInlinePermission::persistenceNote() const {
    return block_ && block_->showsPersistenceNote ? inlineText(block_->persistenceNote) : QString();
}

QString QmlInlinePermission::summaryKind() const {
    if (!block_ || !block_->summary)
        return {};
    return block_->summary->kind == ApprovalInlineSummary::Kind::shellCommand ? "shellCommand"
                                                                              : "description";
}

QString QmlInlinePermission::summaryText() const {
    return block_ && block_->summary ? inlineText(block_->summary->text) : QString();
}

QVariantList QmlInlinePermission::detailRows() const {
    QVariantList list;
    if (!block_)
        return list;
    const auto rows =
        ApprovalToolDetail::rows(block_->toolName, toolInput_, 6, true, L10n::shared()["lines"]);
    for (const auto& row : rows)
        list.append(QVariantMap{{"kind", inlineText(std::string(rawValue(row.kind)))},
                                {"prefix", inlineText(row.prefix)},
                                {"text", inlineText(row.text)},
                                {"lineLimit", row.lineLimit.value_or(0)},
                                {"cutsAtHead", row.cutsAtHead}});
    return list;
}

double QmlInlinePermission::fontSize() const {
    return static_cast<double>(settings_.integer("contentFontSize").value_or(11));
}

double QmlInlinePermission::smallFontSize() const {
    return cardSmallFontSize(fontSize());
}

QVariantList QmlInlinePermission::keys(bool detailsOpen) const {
    QVariantList list;
    if (!block_)
        return list;
    for (const auto& key : block_->keys(detailsOpen, L10n::shared())) {
        const auto face = inlineActionKeyFace(fontSize(), key.enabled);
        list.append(QVariantMap{{"action", inlineKeyAction(key.action)},
                                {"title", inlineText(key.title)},
                                {"fill", inlineText(key.fill)},
                                {"enabled", key.enabled},
                                {"fontSize", face.fontSize},
                                {"fillOpacity", face.fillOpacity},
                                {"rimOpacity", face.rimOpacity},
                                {"opacity", face.opacity}});
    }
    return list;
}

void QmlInlinePermission::press(const QString& action) {
    if (!block_ || !block_->isHead || !promptId_)
        return;
    InlinePermissionKeys keys(prompts_, promptId_);
    if (action == "allowOnce")
        keys.allowOnce();
    else if (action == "always" && block_->allowsPersistentApproval)
        keys.allowAlways();
    else if (action == "deny")
        keys.deny();
}

} // namespace vidav
