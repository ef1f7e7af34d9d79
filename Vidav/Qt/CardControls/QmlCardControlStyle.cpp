#include "QmlCardControlStyle.h"

#include "Vidav/CardControls/CardControlLooks.h"
#include "Vidav/CardControls/PriorityMark.h"

namespace vidav {
namespace {

QString formName(CardControlLooks::ControlForm form) {
    switch (form) {
    case CardControlLooks::ControlForm::shown:
        return QStringLiteral("shown");
    case CardControlLooks::ControlForm::emptySeat:
        return QStringLiteral("emptySeat");
    case CardControlLooks::ControlForm::absent:
        break;
    }
    return QStringLiteral("absent");
}

QColor controlColor(const ThemeColor& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

QString controlText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QmlCardControlStyle::QmlCardControlStyle(QObject* parent) : QObject(parent) {}

QVariantMap QmlCardControlStyle::measures() const {
    return {{"seatSide", CardControlLooks::seatSide},
            {"rowSeatSide", CardControlLooks::rowSeatSide},
            {"starPointSize", PriorityMarkStyle::starPointSize},
            {"settleMs", PriorityMarkStyle::settleSeconds * 1000}};
}

QString QmlCardControlStyle::dismissForm(bool isHovering, bool reservesSlot) const {
    return formName(CardControlLooks::dismissForm(isHovering, reservesSlot));
}

QString QmlCardControlStyle::archiveForm(bool isHovering, bool reservesSlot) const {
    return formName(CardControlLooks::archiveForm(isHovering, reservesSlot));
}

QString QmlCardControlStyle::priorityForm(bool isMarked, bool isHovering, bool reservesSlot) const {
    return formName(CardControlLooks::priorityForm(isMarked, isHovering, reservesSlot));
}

QString QmlCardControlStyle::groupArchiveForm(bool isHovering, bool hasIds) const {
    return formName(CardControlLooks::groupArchiveForm(isHovering, hasIds));
}

QString QmlCardControlStyle::pinForm(bool isPinned, bool isHovering, bool alwaysVisible,
                                     bool reservesSlot) const {
    return formName(CardControlLooks::pinForm(isPinned, isHovering, alwaysVisible, reservesSlot));
}

QColor QmlCardControlStyle::pointerInk(bool pointerInSeat) const {
    return controlColor(CardControlLooks::pointerInk(pointerInSeat));
}

QColor QmlCardControlStyle::priorityInk(bool isMarked, bool pointerInSeat) const {
    return controlColor(CardControlLooks::priorityInk(isMarked, pointerInSeat));
}

QString QmlCardControlStyle::priorityKey(bool isMarked) const {
    return controlText(CardControlLooks::priorityKey(isMarked));
}

QColor QmlCardControlStyle::pinInk(bool isPinned, bool isHovering, bool compact, bool pointerInSeat) const {
    return controlColor(CardControlLooks::pinInk(isPinned, isHovering, compact, pointerInSeat));
}

QString QmlCardControlStyle::pinSymbol(bool isPinned) const {
    return controlText(CardControlLooks::pinSymbol(isPinned));
}

QString QmlCardControlStyle::pinKey(bool isPinned) const {
    return controlText(CardControlLooks::pinKey(isPinned));
}

double QmlCardControlStyle::pinPointSize(bool compact) const {
    return CardControlLooks::pinPointSize(compact);
}

QVariantMap QmlCardControlStyle::markFrame(const QString& kind, double t) const {
    std::optional<PriorityMarkMotion> motion;
    if (kind == QLatin1String("settle"))
        motion = PriorityMarkMotion::settle(t);
    else if (kind == QLatin1String("breath"))
        motion = PriorityMarkMotion::breath(t);
    const PriorityMarkFrame frame = PriorityMarkStyle::frame(motion);
    return {{"opacity", frame.opacity}, {"scale", frame.scale}};
}

bool QmlCardControlStyle::markEntryAnimates(bool wasMarked, bool isMarked, bool reduceMotion) const {
    return PriorityMarkStyle::entryAnimates(wasMarked, isMarked, reduceMotion);
}

} // namespace vidav
