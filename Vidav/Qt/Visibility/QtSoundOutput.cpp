#include "Vidav/Qt/Visibility/QtSoundOutput.h"

#include "Vidav/Qt/Visibility/QtSoundModule.h"

#include "ZovirOrez/Support/Log.h"

#include <QApplication>
#include <QByteArray>
#include <QLibrary>
#include <QMimeDatabase>
#include <QUrl>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidav {

namespace {

/// Enough for the RIFF header and the chunks before "fmt ", and for every content type's magic.
constexpr std::size_t headBytes = 4096;

/// The first bytes of a regular file, read without blocking on a FIFO or a device; empty when the file is
/// missing, unreadable or not regular.
QByteArray fileHead(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray head;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        head.resize(static_cast<qsizetype>(headBytes));
        const ssize_t count = ::read(fd, head.data(), headBytes);
        head.resize(count > 0 ? static_cast<qsizetype>(count) : 0);
    }
    ::close(fd);
    return head;
}

std::uint32_t little32(const QByteArray& bytes, qsizetype at) {
    std::uint32_t value = 0;
    for (int index = 3; index >= 0; --index)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + index]);
    return value;
}

std::uint16_t little16(const QByteArray& bytes, qsizetype at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

/// Whether the file is a RIFF WAVE that QSoundEffect decodes itself: integer samples of 8, 16 or 32 bits in
/// the plain format, its "fmt " chunk behind chunks of even sizes only (its decoder takes no padding byte).
/// Floating-point samples, the extensible header and the rest are the media backend's.
bool isPlainWave(const QByteArray& head) {
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return false;
    constexpr std::uint16_t integerSamples = 1;
    qsizetype at = 12;
    while (at + 8 <= head.size()) {
        const QByteArray id = head.mid(at, 4);
        const std::uint32_t size = little32(head, at + 4);
        if (id == "fmt ") {
            if (size < 16 || at + 8 + 16 > head.size())
                return false;
            const std::uint16_t format = little16(head, at + 8);
            const std::uint16_t channels = little16(head, at + 10);
            const std::uint32_t rate = little32(head, at + 12);
            const std::uint16_t bits = little16(head, at + 22);
            return format == integerSamples && channels > 0 && rate > 0 &&
                   (bits == 8 || bits == 16 || bits == 32);
        }
        if (size % 2 != 0)
            return false;
        at += 8 + static_cast<qsizetype>(size);
    }
    return false;
}

const Logger& soundLogger() {
    static const Logger logger("Sound");
    return logger;
}

QtMessageHandler previousMessageHandler = nullptr;

void soundServerMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("PulseAudioService:"))) {
        soundLogger().notice(message.toStdString());
        return;
    }
    if (previousMessageHandler != nullptr)
        previousMessageHandler(type, context, message);
}

/// Where the sound module is looked for: beside the program (a build), then in <prefix>/lib/vidav/ beside
/// its <prefix>/bin/ (an installed layout). Only the program's own folders, never a path from outside.
std::vector<std::filesystem::path> moduleCandidates() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return {};
    const std::filesystem::path folder = program.parent_path();
    return {folder / QtSoundModule::fileName,
            folder.parent_path() / "lib" / "vidav" / QtSoundModule::fileName};
}

/// The sound module, once opened. Never unloaded: the sounds it made, and their Qt Multimedia objects, live
/// as long as the process.
QLibrary* soundModule = nullptr;

/// The module's entry, opened once a process; null when no module opens (the log says why once).
QtSoundModule::Entry moduleEntry() {
    static std::once_flag opened;
    static QtSoundModule::Entry entry = nullptr;
    std::call_once(opened, [] {
        std::string tried;
        for (const std::filesystem::path& candidate : moduleCandidates()) {
            std::error_code error;
            if (!std::filesystem::is_regular_file(candidate, error))
                continue;
            // Opened local, so its libraries' names stay out of the program's own look-ups.
            auto* library = new QLibrary(QString::fromStdString(candidate.string()));
            if (library->load()) {
                entry = reinterpret_cast<QtSoundModule::Entry>(library->resolve(QtSoundModule::entryName));
                if (entry != nullptr) {
                    soundModule = library;
                    return;
                }
                tried += " " + candidate.string() + ": no " + QtSoundModule::entryName + ";";
            } else {
                tried += " " + candidate.string() + ": " + library->errorString().toStdString() + ";";
            }
            delete library;
        }
        soundLogger().error("No sound module could be opened (" +
                            (tried.empty() ? std::string("none beside the program") : tried.substr(1)) +
                            "): sound cues ring the display's bell instead");
    });
    return entry;
}

} // namespace

struct QtSoundOutput::Parts {
    std::function<void()> beep;
    QtSoundOutput::DeviceCheck hasDevice;
    bool saidNoDevice = false;
    /// A sound has been asked to play: from then on a load makes its sound at once.
    bool used = false;
    /// Counts the silences: a sound loaded before one stays silent.
    unsigned silences = 0;
    std::unique_ptr<QtSoundBackend> backend;

    QtSoundBackend* openBackend() {
        if (!backend) {
            if (const QtSoundModule::Entry entry = moduleEntry())
                backend.reset(entry());
        }
        return backend.get();
    }

    bool deviceReady() {
        if (hasDevice)
            return hasDevice();
        QtSoundBackend* opened = openBackend();
        return opened != nullptr && opened->hasOutput();
    }

    /// Whether a sound can be made now. Each effect made without a device would print Qt's own complaint;
    /// one line in the log says it all, until a device comes back.
    bool canPlay() {
        used = true;
        // Without the module the log has said why already.
        if (!hasDevice && openBackend() == nullptr)
            return false;
        if (!deviceReady()) {
            if (!std::exchange(saidNoDevice, true))
                soundLogger().notice("No audio device: sound cues ring the display's bell instead");
            return false;
        }
        saidNoDevice = false;
        return true;
    }

    /// The sound of a file of `kind`, made now; null without a module.
    std::shared_ptr<PlayableSound> make(Kind kind, const QUrl& source) {
        QtSoundBackend* opened = openBackend();
        if (opened == nullptr)
            return nullptr;
        return kind == Kind::effect ? opened->effect(source, beep) : opened->media(source, beep);
    }
};

namespace {

/// A sound loaded before the first play: its file and kind only, made into a real sound (the module opened
/// then) at its own first play. The player loads its cues when it is made, at every start.
class DeferredSound final : public PlayableSound {
public:
    DeferredSound(std::shared_ptr<QtSoundOutput::Parts> parts, QtSoundOutput::Kind kind, QUrl source)
        : parts_(std::move(parts)), kind_(kind), source_(std::move(source)), silences_(parts_->silences) {}

    bool isPlaying() const override { return sound_ && sound_->isPlaying(); }
    void stop() override {
        if (sound_)
            sound_->stop();
    }
    void setVolume(double volume) override {
        volume_ = volume;
        if (sound_)
            sound_->setVolume(volume);
    }
    void play() override {
        if (!sound_) {
            if (silences_ != parts_->silences)
                return;
            if (parts_->canPlay())
                sound_ = parts_->make(kind_, source_);
            if (!sound_) {
                parts_->beep();
                return;
            }
            if (volume_)
                sound_->setVolume(*volume_);
        }
        sound_->play();
    }

private:
    std::shared_ptr<QtSoundOutput::Parts> parts_;
    QtSoundOutput::Kind kind_;
    QUrl source_;
    unsigned silences_;
    std::optional<double> volume_;
    std::shared_ptr<PlayableSound> sound_;
};

} // namespace

QtSoundOutput::QtSoundOutput(std::function<void()> beep, DeviceCheck hasDevice)
    : parts_(std::make_shared<Parts>()) {
    parts_->beep = beep ? std::move(beep) : [] { QApplication::beep(); };
    parts_->hasDevice = std::move(hasDevice);
}

void QtSoundOutput::sendSoundServerMessagesToTheLog() {
    static const bool installed = [] {
        previousMessageHandler = qInstallMessageHandler(soundServerMessageHandler);
        return true;
    }();
    (void)installed;
}

QtSoundOutput::~QtSoundOutput() = default;

QtSoundOutput::Kind QtSoundOutput::kindOf(const std::filesystem::path& path) {
    const QByteArray head = fileHead(path);
    if (head.isEmpty())
        return Kind::notAudio;
    if (isPlainWave(head))
        return Kind::effect;
    const QMimeType type = QMimeDatabase().mimeTypeForData(head);
    const QString name = type.name();
    if (name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/")) ||
        type.inherits(QStringLiteral("application/ogg")))
        return Kind::media;
    return Kind::notAudio;
}

std::shared_ptr<PlayableSound> QtSoundOutput::load(const std::filesystem::path& path) {
    const QUrl source = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    if (!parts_->used) {
        const Kind kind = kindOf(path);
        if (kind == Kind::notAudio)
            return nullptr;
        return std::make_shared<DeferredSound>(parts_, kind, source);
    }
    if (!parts_->canPlay())
        return nullptr;
    const Kind kind = kindOf(path);
    return kind == Kind::notAudio ? nullptr : parts_->make(kind, source);
}

void QtSoundOutput::beep() {
    parts_->beep();
}

void QtSoundOutput::silence() {
    ++parts_->silences;
    if (parts_->backend)
        parts_->backend->silence();
}

} // namespace vidav
