#include "Vidav/Qt/SettingsUI/QmlShortcutsPage.h"

#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QVariantMap>

#include <string_view>

namespace vidav {
namespace {

QString controlName(ShortcutRow::Control control) {
    switch (control) {
    case ShortcutRow::Control::recording:
        return "recording";
    case ShortcutRow::Control::keyCap:
        return "keyCap";
    case ShortcutRow::Control::record:
        break;
    }
    return "record";
}

/// The keys the recorder must know by code although no binding can name them: Escape cancels, and the rest
/// are swallowed like any other key.
std::optional<std::uint16_t> namelessKeyCode(int key) {
    switch (key) {
    case Qt::Key_Escape:
        return ShortcutRecorder::escapeKeyCode;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 36;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 48;
    case Qt::Key_Backspace:
        return 51;
    case Qt::Key_Delete:
        return 117;
    case Qt::Key_Left:
        return 123;
    case Qt::Key_Right:
        return 124;
    case Qt::Key_Down:
        return 125;
    case Qt::Key_Up:
        return 126;
    default:
        return std::nullopt;
    }
}

/// The character of the unshifted key on a US keyboard for a shifted symbol ('!' is the 1 key), so Shift
/// with a digit or punctuation names the key it is typed on.
char unshifted(char character) {
    constexpr std::string_view shifted = "!@#$%^&*()_+{}|:\"<>?~";
    constexpr std::string_view plain = "1234567890-=[]\\;',./`";
    const std::size_t at = shifted.find(character);
    return at == std::string_view::npos ? character : plain[at];
}

} // namespace

QmlShortcutsPage::QmlShortcutsPage(ShortcutsPage::Services services, QObject* parent)
    : QObject(parent), page_(std::move(services), [this] { pageChanged(); }) {}

QmlShortcutsPage::~QmlShortcutsPage() {
    if (filtering_)
        QCoreApplication::instance()->removeEventFilter(this);
    filtering_ = false;
}

QVariantList QmlShortcutsPage::rows() const {
    QVariantList rows;
    const auto qt = [](const std::string& text) { return QString::fromStdString(text); };
    for (const ShortcutRow& row : page_.rows())
        rows.append(QVariantMap{{"action", qt(std::string(rawValue(row.action)))},
                                {"identity", qt(row.identity)},
                                {"title", qt(row.title)},
                                {"description", row.description ? qt(*row.description) : QString()},
                                {"conflict", row.conflict ? qt(*row.conflict) : QString()},
                                {"control", controlName(row.control)},
                                {"keyCap", qt(row.keyCap)}});
    return rows;
}

void QmlShortcutsPage::startRecording(const QString& action) {
    if (const auto chosen = enumFromRaw<ShortcutAction>(action.toStdString()))
        page_.startRecording(*chosen);
}

void QmlShortcutsPage::clear(const QString& action) {
    if (const auto chosen = enumFromRaw<ShortcutAction>(action.toStdString()))
        page_.clear(*chosen);
}

RecorderKeyPress QmlShortcutsPage::recorderKey(const QKeyEvent& event) {
    RecorderKeyPress press;
    const Qt::KeyboardModifiers held = event.modifiers();
    if (held.testFlag(Qt::ShiftModifier))
        press.modifiers |= ShortcutModifier::shift;
    if (held.testFlag(Qt::ControlModifier))
        press.modifiers |= ShortcutModifier::control;
    if (held.testFlag(Qt::AltModifier))
        press.modifiers |= ShortcutModifier::option;
    if (held.testFlag(Qt::MetaModifier))
        press.modifiers |= ShortcutModifier::command;
    const int key = event.key();
    if (const std::optional<std::uint16_t> code = namelessKeyCode(key)) {
        press.keyCode = code;
    } else if (key == Qt::Key_Space) {
        press.keyCode = ShortcutBinding::keyCodeNamed("Space");
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        // Appended rather than `"F" + …`, which GCC 12 at -O3 mistakes for an overlapping copy.
        std::string name = "F";
        name += std::to_string(key - Qt::Key_F1 + 1);
        press.keyCode = ShortcutBinding::keyCodeNamed(name);
    } else if (key > 0x20 && key < 0x7F) {
        press.keyCode = ShortcutBinding::keyCodeNamed(std::string(1, unshifted(static_cast<char>(key))));
    }
    return press;
}

bool QmlShortcutsPage::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Taken, so no shortcut of a control runs; the press that follows comes here too.
        event->accept();
        return true;
    case QEvent::KeyPress:
        return page_.keyPressed(recorderKey(*static_cast<QKeyEvent*>(event)));
    case QEvent::KeyRelease:
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void QmlShortcutsPage::pageChanged() {
    followRecording();
    Q_EMIT changed();
}

void QmlShortcutsPage::followRecording() {
    const bool wanted = page_.recordingAction().has_value();
    if (wanted == filtering_ || QCoreApplication::instance() == nullptr)
        return;
    if (wanted)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
    filtering_ = wanted;
}

QColor QmlShortcutsPage::orange() const {
    return QmlVidavTheme::color(VidavTheme::SystemColor::orange);
}

} // namespace vidav
