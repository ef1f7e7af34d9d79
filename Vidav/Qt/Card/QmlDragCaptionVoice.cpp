#include "QmlDragCaptionVoice.h"

#include <QAccessible>
#include <QAccessibleEvent>

namespace vidav {

namespace {

QmlDragCaptionVoice::Post& captionPost() {
    static QmlDragCaptionVoice::Post post = [](QQuickItem* target, const QString&) {
        if (target == nullptr || !QAccessible::isActive())
            return;
        QAccessibleEvent alert(target, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    };
    return post;
}

} // namespace

QmlDragCaptionVoice::QmlDragCaptionVoice(QObject* parent) : QObject(parent) {}

void QmlDragCaptionVoice::setText(const QString& text) {
    const bool changed = text != text_;
    text_ = text;
    if (complete_)
        announce();
    if (changed)
        Q_EMIT textChanged();
}

void QmlDragCaptionVoice::componentComplete() {
    // The caption comes on screen: its first text is spoken once its item is known.
    complete_ = true;
    announce();
}

void QmlDragCaptionVoice::announce() {
    // A caption with no text says nothing.
    if (!text_.isEmpty() && announcer_.textSet(text_.toStdString()))
        if (const auto& post = captionPost())
            post(target_, text_);
}

void QmlDragCaptionVoice::setTarget(QQuickItem* target) {
    if (target_ == target)
        return;
    target_ = target;
    Q_EMIT targetChanged();
}

QmlDragCaptionVoice::Post QmlDragCaptionVoice::setPost(Post post) {
    std::swap(captionPost(), post);
    return post;
}

} // namespace vidav
