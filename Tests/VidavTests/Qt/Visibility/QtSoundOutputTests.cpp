// The sound player's Qt output: which files it plays and how, and the shipped cues and a user's files played
// for real into a private PulseAudio server with a null sink.
#include "PrivatePulseAudio.h"
#include "TestSupport.h"
#include "Vidav/Qt/Visibility/QtSoundOutput.h"
#include "Vidav/Visibility/SoundManager.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/Log.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vidav {
namespace {

void appendLittle(std::string& bytes, std::uint32_t value, int width) {
    for (int index = 0; index < width; ++index)
        bytes.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
}

/// A RIFF WAVE of a tenth of a second of a rising ramp, mono at 8000 Hz, in the format given; `extensible`
/// wraps the format in the extensible header. A chunk of `listBytes` (padded to an even length) before
/// "fmt " shows the chunks are walked.
std::string wave(std::uint16_t format, std::uint16_t bits, bool extensible = false,
                 std::uint32_t listBytes = 4) {
    constexpr std::uint32_t rate = 8000;
    const std::uint32_t frameBytes = bits / 8;
    std::string data;
    for (std::uint32_t frame = 0; frame < rate / 10; ++frame)
        appendLittle(data, (frame * 97) & ((1u << (bits > 24 ? 24 : bits)) - 1),
                     static_cast<int>(frameBytes));
    std::string fmt;
    appendLittle(fmt, extensible ? 0xFFFE : format, 2);
    appendLittle(fmt, 1, 2);
    appendLittle(fmt, rate, 4);
    appendLittle(fmt, rate * frameBytes, 4);
    appendLittle(fmt, frameBytes, 2);
    appendLittle(fmt, bits, 2);
    if (extensible) {
        appendLittle(fmt, 22, 2);
        appendLittle(fmt, bits, 2);
        appendLittle(fmt, 0x4, 4);
        appendLittle(fmt, format, 2);
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string body = "WAVE";
    body += "LIST";
    appendLittle(body, listBytes, 4);
    body += std::string(listBytes + listBytes % 2, 'x');
    body += "fmt ";
    appendLittle(body, static_cast<std::uint32_t>(fmt.size()), 4);
    body += fmt;
    body += "data";
    appendLittle(body, static_cast<std::uint32_t>(data.size()), 4);
    body += data;
    std::string file = "RIFF";
    appendLittle(file, static_cast<std::uint32_t>(body.size()), 4);
    return file + body;
}

TEST(QtSoundOutputKinds, AFileIsAnEffectMediaOrNotAudioByItsContent) {
    namespace fs = std::filesystem;
    const fs::path folder = testing::testHome() / "sounds";
    fs::create_directories(folder);
    fs::create_directories(folder / "folder.wav");
    ASSERT_EQ(::mkfifo((folder / "pipe.wav").c_str(), 0600), 0);
    using Kind = QtSoundOutput::Kind;
    struct Case {
        std::string name;
        std::string contents;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"pcm8.wav", wave(1, 8), Kind::effect},
        {"pcm16.wav", wave(1, 16), Kind::effect},
        {"pcm32.wav", wave(1, 32), Kind::effect},
        // The effect decodes none of these itself; the media backend does.
        {"pcm24.wav", wave(1, 24), Kind::media},
        {"float.wav", wave(3, 32), Kind::media},
        {"extensible.wav", wave(1, 16, true), Kind::media},
        {"padded.wav", wave(1, 16, false, 3), Kind::media},
        {"tune.txt", std::string("ID3\x03\x00\x00\x00\x00\x00\x0A", 10) + std::string(64, '\0'), Kind::media},
        {"notes.wav", "not a sound at all\n", Kind::notAudio},
        {"empty.wav", "", Kind::notAudio},
    };
    for (const Case& each : cases) {
        testing::writeFile(folder / each.name, each.contents);
        EXPECT_EQ(QtSoundOutput::kindOf(folder / each.name), each.kind) << each.name;
    }
    EXPECT_EQ(QtSoundOutput::kindOf(folder / "missing.wav"), Kind::notAudio);
    EXPECT_EQ(QtSoundOutput::kindOf(folder / "folder.wav"), Kind::notAudio);
    // Looked at without waiting for a writer that never comes.
    EXPECT_EQ(QtSoundOutput::kindOf(folder / "pipe.wav"), Kind::notAudio);

    // Every cue the player can ask for ships, in a format the effect decodes itself.
    std::vector<std::string> names;
    for (const SoundManager::EventSound& row : SoundManager::eventSounds)
        names.emplace_back(row.sound);
    for (const char* jingle : {"classic", "sunrise", "zidize", "vidav", "desk"}) {
        InMemorySettingsBackend settings;
        settings.setValue("soundBootChoice", jingle);
        names.push_back(SoundManager::bootSoundName(settings, [](const fs::path&) { return false; }));
    }
    for (const std::string& name : names)
        EXPECT_EQ(QtSoundOutput::kindOf(SoundManager::shippedSoundsFolder() / (name + ".wav")), Kind::effect)
            << name;
}

std::string wholeFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t timesIn(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A desktop without sound: the cues ring the bell, the log says why once rather than at every cue, and Qt's
// complaint about the sound server goes to the log instead of greeting the user on standard error.
TEST(QtSoundOutputWithoutADevice, NothingLoadsTheBellRingsAndTheLogSaysSoOnce) {
    const std::filesystem::path log = testing::testHome() / "sound.log";
    Logger::setFile(log);
    bool device = false;
    InMemorySettingsBackend settings;
    int beeps = 0;
    SoundManager::Services services;
    services.output = std::make_shared<QtSoundOutput>([&] { ++beeps; }, [&] { return device; });
    services.settings = &settings;
    services.soundsFolder = SoundManager::shippedSoundsFolder();
    SoundManager player(services);
    for (const char* cue : {"8bit_start", "8bit_complete", "8bit_round"})
        player.preview(cue);
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(services.output->load(SoundManager::shippedSoundsFolder() / "8bit_start.wav"), nullptr);
    EXPECT_EQ(timesIn(wholeFile(log), "No audio device"), 1u) << wholeFile(log);

    // A device come back and lost again is said again. (What is asked of a device come back is no sound: an
    // effect dropped while Qt's sample cache still loads it is never let go of by that cache.)
    device = true;
    EXPECT_EQ(services.output->load(testing::testHome() / "no-such-cue.wav"), nullptr);
    device = false;
    player.preview("8bit_start");
    EXPECT_EQ(timesIn(wholeFile(log), "No audio device"), 2u) << wholeFile(log);

    const std::filesystem::path errors = testing::testHome() / "stderr.txt";
    const int kept = ::dup(STDERR_FILENO);
    const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDERR_FILENO);
    QtSoundOutput::sendSoundServerMessagesToTheLog();
    QtSoundOutput::sendSoundServerMessagesToTheLog();
    qWarning("PulseAudioService: pa_context_connect() failed");
    qWarning("something else entirely");
    ::fflush(stderr);
    ::dup2(kept, STDERR_FILENO);
    ::close(file);
    ::close(kept);
    Logger::setFile({});
    EXPECT_EQ(timesIn(wholeFile(log), "PulseAudioService: pa_context_connect() failed"), 1u);
    EXPECT_EQ(wholeFile(errors).find("PulseAudioService"), std::string::npos) << wholeFile(errors);
    EXPECT_NE(wholeFile(errors).find("something else entirely"), std::string::npos) << wholeFile(errors);
}

TEST(QtSoundOutputPlayback, TheShippedCuesAndTheUsersFilesPlayIntoTheSoundServer) {
    testing::PrivatePulseAudio pulse;
    if (!pulse.installed())
        GTEST_SKIP() << "pulseaudio or pactl is not installed (scripts/install-deps --test installs them)";
    ASSERT_TRUE(pulse.listening()) << pulse.log().toStdString();
    // Qt's audio connects to the server once per process, at its first use: here.
    qputenv("PULSE_SERVER", pulse.address().toUtf8());

    InMemorySettingsBackend settings;
    int beeps = 0;
    SoundManager::Services services;
    const auto output = std::make_shared<QtSoundOutput>([&] { ++beeps; });
    services.output = output;
    services.settings = &settings;
    services.soundsFolder = SoundManager::shippedSoundsFolder();
    SoundManager player(services);

    const std::vector<std::string> cues = {"8bit_start",    "8bit_complete", "8bit_round", "8bit_error",
                                           "8bit_approval", "8bit_submit",   "8bit_boot",  "boot_sunrise",
                                           "boot_zidize",   "boot_vidav",    "boot_desk"};
    for (const std::string& cue : cues) {
        player.preview(cue);
        EXPECT_TRUE(pulse.streamOpened()) << cue;
    }

    // The user's own files: a WAV through the effect, another format through the media player.
    const std::filesystem::path folder = testing::testHome() / "mine";
    std::filesystem::create_directories(folder);
    testing::writeFile(folder / "knock.wav", wave(1, 16));
    testing::writeFile(folder / "deep.wav", wave(1, 24));
    settings.setValue("soundCustomPath_8bit_submit", (folder / "knock.wav").string());
    player.preview("8bit_submit");
    EXPECT_TRUE(pulse.streamOpened()) << "the user's WAV";
    player.previewCustom((folder / "deep.wav").string());
    EXPECT_TRUE(pulse.streamOpened()) << "the user's file through the media player";
    EXPECT_EQ(beeps, 0);

    // A WAV header with no samples behind it looks like a plain WAV but does not decode: the bell rings once
    // the effect knows.
    const std::string whole = wave(1, 16);
    testing::writeFile(folder / "cut.wav", whole.substr(0, whole.find("data")));
    settings.setValue("soundCustomPath_8bit_round", (folder / "cut.wav").string());
    player.preview("8bit_round");
    EXPECT_TRUE(testing::PrivatePulseAudio::waitFor([&] { return beeps == 1; })) << beeps;

    // Silenced, as the quit does: the stream of the jingle still playing closes, and every other; a sound
    // loaded afterwards plays.
    player.preview("boot_zidize");
    ASSERT_TRUE(pulse.streamOpened()) << "the jingle";
    EXPECT_GT(pulse.playbackStreams(), 0);
    output->silence();
    EXPECT_TRUE(testing::PrivatePulseAudio::waitFor([&] { return pulse.playbackStreams() == 0; }))
        << pulse.playbackStreams();
    player.previewCustom((folder / "knock.wav").string());
    EXPECT_TRUE(pulse.streamOpened()) << "a sound loaded after the silence";
}

} // namespace
} // namespace vidav
