// A shipped document's blocks for LegalDocumentView.qml: each block's kind and its text, inline formatting
// already turned into escaped rich text (titles and headings stay plain), as `LegalDocumentView` reads them.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlLegalDocument : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(LegalDocumentModel)
    Q_PROPERTY(QString document READ document WRITE setDocument NOTIFY changed)
    /// {kind: "title" | "heading" | "paragraph" | "bullet" | "tableRow", text, cells}; `text` and `cells` are
    /// rich text but for titles and headings.
    Q_PROPERTY(QVariantList blocks READ blocks NOTIFY changed)

public:
    explicit QmlLegalDocument(QObject* parent = nullptr) : QObject(parent) {}

    QString document() const { return document_; }
    void setDocument(const QString& document);
    QVariantList blocks() const { return blocks_; }
    /// A clicked link: opened only when it is a web or mail address.
    Q_INVOKABLE bool openLink(const QString& link) const;

Q_SIGNALS:
    void changed();

private:
    QString document_;
    QVariantList blocks_;
};

} // namespace vidav
