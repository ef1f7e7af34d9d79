#include "Vidav/Qt/CodexTrust/QmlCodexHookTrust.h"

namespace vidav {

QmlCodexHookTrust::QmlCodexHookTrust(std::shared_ptr<CodexHookTrustModel> model, QObject* parent)
    : QObject(parent), model_(std::move(model)) {
    observer_ = model_->observe([this] { Q_EMIT changed(); });
}

QmlCodexHookTrust::~QmlCodexHookTrust() {
    model_->removeObserver(observer_);
}

QString QmlCodexHookTrust::presentation() const {
    const auto shown = model_->presentation();
    if (!shown)
        return {};
    switch (shown->kind) {
    case CodexTrustPresentation::Kind::prompt:
        return QStringLiteral("prompt");
    case CodexTrustPresentation::Kind::asking:
        return QStringLiteral("asking");
    case CodexTrustPresentation::Kind::declined:
        return QStringLiteral("declined");
    case CodexTrustPresentation::Kind::granted:
        return QStringLiteral("granted");
    }
    return {};
}

bool QmlCodexHookTrust::promptFailed() const {
    const auto shown = model_->presentation();
    return shown && shown->kind == CodexTrustPresentation::Kind::prompt && shown->failed;
}

QString QmlCodexHookTrust::failureNoteKey() const {
    return QString::fromStdString(model_->failureNoteKey().value_or(std::string()));
}

QString QmlCodexHookTrust::stateLineKey() const {
    return QString::fromStdString(model_->stateLineKey().value_or(std::string()));
}

bool QmlCodexHookTrust::showsStateLine() const {
    return model_->stateLineKey().has_value() && presentation() != QStringLiteral("granted");
}

void QmlCodexHookTrust::allow() {
    model_->allow();
}

void QmlCodexHookTrust::notNow() {
    model_->notNow();
}

void QmlCodexHookTrust::reopen() {
    model_->reopen();
}

} // namespace vidav
