#include "Vidav/Qt/SettingsUI/QmlLegalDocument.h"

#include "Vidav/Qt/Support/DesktopLinks.h"
#include "Vidav/SettingsUI/LegalDocumentView.h"

#include <QVariantMap>

namespace vidav {
namespace {

QString kindName(LegalDocumentView::Block::Kind kind) {
    using Kind = LegalDocumentView::Block::Kind;
    switch (kind) {
    case Kind::title:
        return QStringLiteral("title");
    case Kind::heading:
        return QStringLiteral("heading");
    case Kind::paragraph:
        return QStringLiteral("paragraph");
    case Kind::bullet:
        return QStringLiteral("bullet");
    case Kind::tableRow:
        return QStringLiteral("tableRow");
    }
    return QStringLiteral("paragraph");
}

/// Rich text keeps runs of spaces only inside a pre-wrap span.
QString richText(const std::string& text) {
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") +
           QString::fromStdString(LegalDocumentView::inlineRichText(text)) + QStringLiteral("</span>");
}

} // namespace

void QmlLegalDocument::setDocument(const QString& document) {
    if (document == document_ && !blocks_.isEmpty())
        return;
    document_ = document;
    using Kind = LegalDocumentView::Block::Kind;
    QVariantList blocks;
    for (const auto& block : LegalDocumentView::blocks(document.toStdString())) {
        QVariantMap entry;
        entry.insert(QStringLiteral("kind"), kindName(block.kind));
        const bool plain = block.kind == Kind::title || block.kind == Kind::heading;
        entry.insert(QStringLiteral("text"),
                     plain ? QString::fromStdString(block.text) : richText(block.text));
        QStringList cells;
        for (const auto& cell : block.cells)
            cells.push_back(richText(cell));
        entry.insert(QStringLiteral("cells"), cells);
        blocks.push_back(entry);
    }
    blocks_ = std::move(blocks);
    Q_EMIT changed();
}

bool QmlLegalDocument::openLink(const QString& link) const {
    return DesktopLinks::open(link);
}

} // namespace vidav
