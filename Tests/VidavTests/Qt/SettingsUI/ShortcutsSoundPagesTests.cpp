// The Qt halves of the Shortcuts and Sound pages: how the key filter reads a Qt key press for the recorder,
// the font that draws the key caps' modifier symbols, the dialog's audio filter, and one preview of a real
// file played into a private PulseAudio server.
#include "PrivatePulseAudio.h"
#include "TestSupport.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/SettingsUI/QmlShortcutsPage.h"
#include "Vidav/Qt/SettingsUI/QmlSoundPage.h"
#include "Vidav/Qt/Visibility/QtSoundOutput.h"
#include "Vidav/Visibility/SoundManager.h"

#include <QFont>
#include <QFontInfo>
#include <QKeyEvent>
#include <QRawFont>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

constexpr std::uint64_t ctrl = ShortcutModifier::control;
constexpr std::uint64_t opt = ShortcutModifier::option;
constexpr std::uint64_t shift = ShortcutModifier::shift;
constexpr std::uint64_t cmd = ShortcutModifier::command;

TEST(ShortcutRecorderKeys, QtKeysBecomeTheBindingsCodesAndFlags) {
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<std::uint16_t> keyCode;
        std::uint64_t flags;
    };
    const Case cases[] = {
        {"Ctrl+Alt+I", Qt::Key_I, Qt::ControlModifier | Qt::AltModifier, 34, ctrl | opt},
        {"Shift+A", Qt::Key_A, Qt::ShiftModifier, 0, shift},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, 53, 0},
        {"Super+Escape", Qt::Key_Escape, Qt::MetaModifier, 53, cmd},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, 48, 0},
        {"Return", Qt::Key_Return, Qt::NoModifier, 36, 0},
        {"Left", Qt::Key_Left, Qt::NoModifier, 123, 0},
        {"Up", Qt::Key_Up, Qt::NoModifier, 126, 0},
        {"Shift+1 reads as the 1 key", Qt::Key_Exclam, Qt::ShiftModifier | Qt::ControlModifier, 18,
         shift | ctrl},
        {"Ctrl+[", Qt::Key_BracketLeft, Qt::ControlModifier, 33, ctrl},
        {"Alt+Space", Qt::Key_Space, Qt::AltModifier, 49, opt},
        {"Super+F5", Qt::Key_F5, Qt::MetaModifier, 96, cmd},
        // Qt reports a modifier key's own press without its flag; no code names it either way.
        {"Control alone", Qt::Key_Control, Qt::ControlModifier, std::nullopt, 0},
        {"Control while Alt is held", Qt::Key_Control, Qt::AltModifier | Qt::ControlModifier, std::nullopt,
         opt},
        {"F13, in no table", Qt::Key_F13, Qt::ControlModifier, std::nullopt, ctrl},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const QKeyEvent event(QEvent::KeyPress, test.key, test.modifiers);
        const RecorderKeyPress press = QmlShortcutsPage::recorderKey(event);
        EXPECT_EQ(press.keyCode, test.keyCode);
        EXPECT_EQ(press.modifiers, test.flags);
    }
}

TEST(ShortcutRecorderKeys, TheKeyFilterIsInPlaceOnlyWhileARowRecordsAndTakesEveryKey) {
    InMemorySettingsBackend settings;
    int registrations = 0;
    auto page = std::make_unique<QmlShortcutsPage>(
        ShortcutsPage::Services{L10n::shared(), settings, [&] { ++registrations; }});
    QObject target;
    const auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, key, modifiers);
        event.ignore();
        const bool taken = QCoreApplication::sendEvent(&target, &event);
        return std::pair{taken, event.isAccepted()};
    };
    EXPECT_FALSE(page->filtering());
    page->startRecording("deny");
    EXPECT_TRUE(page->filtering());
    EXPECT_EQ(send(QEvent::ShortcutOverride, Qt::Key_A, Qt::ShiftModifier), std::pair(true, true))
        << "taken and accepted, so no shortcut of a control runs";
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier).first);
    EXPECT_TRUE(send(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier).first);
    EXPECT_TRUE(page->recording());
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier).first);
    EXPECT_FALSE(page->filtering());
    EXPECT_FALSE(send(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier).first) << "no longer the page's";

    page->startRecording("deny");
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier).first);
    EXPECT_FALSE(page->filtering());
    EXPECT_EQ(ShortcutActions::binding(ShortcutAction::deny, settings), ShortcutBinding::make(2, ctrl | opt));
    EXPECT_EQ(registrations, 1);

    // The page going while it records takes its filter with it.
    page->startRecording("approve");
    page.reset();
    EXPECT_FALSE(send(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier).first);
}

TEST(ShortcutKeyCaps, DejaVuSansDrawsEveryModifierSymbol) {
    const QFont font("DejaVu Sans");
    EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans") << "fonts-dejavu-core is missing";
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    for (const char32_t symbol : {U'⌃', U'⌥', U'⇧', U'⌘'})
        EXPECT_TRUE(raw.supportsCharacter(symbol)) << static_cast<std::uint32_t>(symbol);
}

TEST(SoundPageFileDialog, OffersTheSuffixesOfEveryAudioType) {
    const QStringList patterns = QmlSoundPage::audioSuffixPatterns();
    for (const char* suffix : {"*.wav", "*.mp3", "*.ogg", "*.flac"})
        EXPECT_TRUE(patterns.contains(suffix)) << suffix;
    EXPECT_FALSE(patterns.contains("*.txt"));
    EXPECT_FALSE(patterns.contains("*.png"));
}

TEST(SoundPagePlayback, APreviewOfTheUsersFilePlaysIntoTheSoundServer) {
    testing::PrivatePulseAudio pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "pulseaudio or pactl is not installed (scripts/install-deps --test installs them)";
    ASSERT_TRUE(pulse.listening()) << pulse.log().toStdString();
    // Qt's audio connects to the server once per process, at its first use: here.
    qputenv("PULSE_SERVER", pulse.address().toUtf8());

    InMemorySettingsBackend settings;
    int beeps = 0;
    SoundManager::Services services;
    services.output = std::make_shared<QtSoundOutput>([&] { ++beeps; });
    services.settings = &settings;
    services.soundsFolder = SoundManager::shippedSoundsFolder();
    QmlSoundPage page(
        SoundPage::Services{L10n::shared(), settings, std::make_shared<SoundManager>(services)});

    // A shipped cue copied where a user keeps sounds, chosen for "Session complete".
    const std::filesystem::path mine = testing::testHome() / "Music" / "done.wav";
    std::filesystem::create_directories(mine.parent_path());
    std::filesystem::copy_file(SoundManager::shippedSoundsFolder() / "boot_desk.wav", mine);
    page.chooseCustomFile("8bit_complete", QUrl::fromLocalFile(QString::fromStdString(mine.string())));
    page.preview("8bit_complete");
    EXPECT_TRUE(pulse.streamOpened());
    EXPECT_EQ(beeps, 0);
}

} // namespace
} // namespace vidav
