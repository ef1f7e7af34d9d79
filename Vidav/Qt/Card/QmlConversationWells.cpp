#include "Vidav/Qt/Card/QmlConversationWells.h"

#include "Vidav/Accessibility/ReduceMotionSetting.h"
#include "Vidav/Card/ChatMessageRow.h"
#include "Vidav/Card/ConversationDisclosure.h"
#include "Vidav/Card/ConversationPageColumn.h"
#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/Card/ConversationWell.h"
#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <QCursor>
#include <QPoint>

#include <algorithm>
#include <cmath>

namespace vidav {
namespace {

QString wellsEscaped(const std::string& text) {
    const QString source = QString::fromStdString(text);
    QString out;
    out.reserve(source.size() + 16);
    QChar previous;
    for (const QChar c : source) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else if (c == u'"')
            out += QStringLiteral("&quot;");
        else if (c == u'\n')
            out += QStringLiteral("<br>");
        else if (c == u'\r')
            continue;
        else if (c == u' ' && (previous == u' ' || previous == u'\n' || previous.isNull()))
            out += QStringLiteral("&nbsp;"); // the styled format would fold the run
        else if (c == u'\t')
            out += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
        else
            out += c;
        previous = c;
    }
    return out;
}

double wellsNumber(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

std::vector<double> wellsNumbers(const QVariantList& list) {
    std::vector<double> numbers;
    numbers.reserve(static_cast<std::size_t>(list.size()));
    for (const QVariant& each : list)
        numbers.push_back(wellsNumber(each));
    return numbers;
}

} // namespace

QString chatTextMarkup(const StyledText& text) {
    // The code tint is a theme token, never a colour written here.
    const QString codeInk = QmlVidavTheme::color(VidavTheme::textPrimary).name(QColor::HexRgb);
    QString markup;
    for (const StyledRun& run : text.runs) {
        QString piece = wellsEscaped(run.text);
        if (run.styles & inlineCode)
            piece = QStringLiteral("<font color=\"%1\">%2</font>").arg(codeInk, piece);
        if (run.styles & inlineEmphasis)
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (run.styles & inlineStrong)
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        if (!run.link.empty())
            piece = QStringLiteral("<u>") + piece + QStringLiteral("</u>");
        markup += piece;
    }
    return markup;
}

ConversationPreviewCenter::Services
QmlConversationWells::centreServices(MainQueue& queue, SettingsBackend& settings,
                                     const ReduceMotionSetting& reduceMotion) {
    return {queue, settings, VidavClock::system(),
            [] {
                const QPoint pointer = QCursor::pos();
                return ConversationPreviewCenter::Point{double(pointer.x()), double(pointer.y())};
            },
            [&reduceMotion] { return !reduceMotion.reduceMotion(); }};
}

QmlConversationWells::QmlConversationWells(ConversationPreviewCenter& center, PanelCardReads& reads,
                                           SettingsBackend& settings, QObject* parent)
    : QObject(parent), center_(center), reads_(reads), settings_(settings) {
    centerObserver_ = center_.addObserver([this] { Q_EMIT changed(); });
    // Only a mounted well (the open one, or one charged by a dwell) shows turns, and it reads them again as
    // it mounts: another card's change is not told.
    stateObserver_ = reads_.addChangeObserver([this](const PanelChangeSet& changes) {
        if (!changes.changedCards())
            return;
        const auto mounted = [this](const std::string& id) {
            return center_.openSessionId() == id || center_.isCharged(id);
        };
        if (changes.cards.all() || std::ranges::any_of(changes.cards.keys(), mounted))
            Q_EMIT turnsChanged();
    });
}

QmlConversationWells::~QmlConversationWells() {
    center_.removeObserver(centerObserver_);
    reads_.removeChangeObserver(stateObserver_);
}

QString QmlConversationWells::openSessionId() const {
    return QString::fromStdString(center_.openSessionId().value_or(""));
}

QString QmlConversationWells::closingSessionId() const {
    return QString::fromStdString(center_.closingSessionId().value_or(""));
}

bool QmlConversationWells::settling() const {
    return center_.settling();
}

double QmlConversationWells::pageHeight() const {
    return ConversationWell::pageHeight(settings_.number("conversationWellHeight").value_or(0));
}

double QmlConversationWells::drawerHeight() const {
    return ConversationWell::drawerHeight(settings_.number("conversationWellHeight").value_or(0));
}

double QmlConversationWells::reveal(const QString& sessionId) const {
    return center_.reveal(sessionId.toStdString());
}

bool QmlConversationWells::moving(const QString& sessionId) const {
    return center_.runs().contains(sessionId.toStdString());
}

bool QmlConversationWells::isCharged(const QString& sessionId) const {
    return center_.isCharged(sessionId.toStdString());
}

void QmlConversationWells::hover(const QString& card, bool entered, bool eligible) {
    center_.hover(card.toStdString(), entered, eligible);
}

void QmlConversationWells::toggle(const QString& card) {
    center_.toggle(card.toStdString());
}

void QmlConversationWells::cardAppeared(const QString& card) {
    center_.cardAppeared(card.toStdString());
}

void QmlConversationWells::cardDisappeared(const QString& card) {
    center_.cardDisappeared(card.toStdString());
}

void QmlConversationWells::pointerLeftTheCards() {
    center_.pointerLeftTheCards();
}

void QmlConversationWells::handDismiss() {
    center_.handDismiss();
}

QVariantMap QmlConversationWells::drawer(double reveal) const {
    const auto drawer = ConversationWell::drawer(reveal, drawerHeight());
    return {{"total", drawer.total},
            {"gap", drawer.gap},
            {"body", drawer.body},
            {"drawsChrome", drawer.drawsChrome}};
}

QVariantList QmlConversationWells::turns(const QString& sessionId) const {
    QVariantList rows;
    const auto card = reads_.cards().find(sessionId.toStdString());
    if (card == reads_.cards().end())
        return rows;
    for (const auto& row : ConversationWell::turns(card->second.recentMessages)) {
        const StyledText text =
            row.isUser ? ChatMessageRow::userText(row.text) : ChatMessageRow::agentText(row.text);
        const bool tail = row.window == ConversationWell::TurnRow::Window::tail;
        // A head window ends in an ellipsis after its lines, whether wrapping or a line break cut them.
        rows.push_back(QVariantMap{
            {"markup",
             chatTextMarkup(tail ? text : ChatMessageRow::firstLines(text, ConversationWell::windowLines))},
            {"isUser", row.isUser},
            {"tail", tail}});
    }
    return rows;
}

QVariantMap QmlConversationWells::plan(const QVariantList& heights,
                                       const QVariantList& singleLineHeights) const {
    const auto plan = ConversationPageColumn::plan(wellsNumbers(heights), wellsNumbers(singleLineHeights),
                                                   ConversationWell::rowSpacing, pageHeight());
    QVariantList offsets;
    for (double offset : plan.offsets)
        offsets.push_back(offset);
    return {{"offsets", offsets}, {"total", plan.total}};
}

QVariantMap QmlConversationWells::tailWindow(double fullHeight, double pitch) const {
    const double usablePitch =
        std::isfinite(pitch) && pitch > 1 ? pitch : ConversationPageColumn::defaultPitch;
    const auto layout = TailWindow::layout(std::isfinite(fullHeight) ? fullHeight : 0, usablePitch,
                                           ConversationWell::windowLines, ConversationWell::tailFadeLines);
    return {{"height", layout.height}, {"textTop", layout.textTop}, {"fadeHeight", layout.fadeHeight}};
}

QString QmlConversationWells::chatRowMarkup(const QString& text, bool isUser) const {
    const ChatMessageRow row{text.toStdString(), isUser, 11,
                             ChatMessageRow::lineLimit(settings_.integer("aiMessageLines"))};
    return chatTextMarkup(row.displayText());
}

int QmlConversationWells::chatRowLines(bool isUser) const {
    const ChatMessageRow row{"", isUser, 11, ChatMessageRow::lineLimit(settings_.integer("aiMessageLines"))};
    return row.maximumLines();
}

QVariantMap QmlConversationWells::disclosure(bool isOpen, bool atRest, bool hovered) const {
    const ConversationDisclosure disclosure{isOpen, atRest};
    return {{"rotation", disclosure.rotationDegrees()},
            {"labelKey", QString::fromLatin1(disclosure.labelKey())},
            {"innerGlow", disclosure.innerGlowOpacity()},
            {"outerGlow", disclosure.outerGlowOpacity()},
            {"opacity", ConversationDisclosure::opacity(hovered)}};
}

} // namespace vidav
