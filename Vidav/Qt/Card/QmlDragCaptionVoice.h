// What a drag caption on screen has spoken, for QML: each caption view holds one, so a caption that leaves
// and comes back speaks again. Speaking posts an alert on the caption's item (Qt 6.4 has no announcement
// request); tests replace the voice to record what is said.
#pragma once

#include "Vidav/Card/AppGroupHeader.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vidav {

// Not final: QML derives from the types it creates.
class QmlDragCaptionVoice : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(DragCaptionVoice)
    /// The caption's text; every set is an announcement unless it repeats the last text spoken.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// The item an announcement is posted on.
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit QmlDragCaptionVoice(QObject* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);

    using Post = std::function<void(QQuickItem* target, const QString& text)>;
    /// Replaces how a caption is spoken, returning the function it replaces.
    static Post setPost(Post post);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void textChanged();
    void targetChanged();

private:
    void announce();

    bool complete_ = false;
    QString text_;
    QPointer<QQuickItem> target_;
    DragCaptionAnnouncer announcer_;
};

} // namespace vidav
