#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Support/SaveQueue.h"

#include "ZovirOrez/Support/AtomicFile.h"
#include "ZovirOrez/Support/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>

namespace vidav {

namespace {

const Logger& logger() {
    static const Logger instance("Settings");
    return instance;
}

enum class FileState { absent, unreadable, object, corrupt };

struct ReadResult {
    FileState state = FileState::absent;
    JSONValue object = JSONValue::object();
};

ReadResult readSettingsFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return {error ? FileState::unreadable : FileState::absent, JSONValue::object()};
    if (!std::filesystem::is_regular_file(path, error))
        return {FileState::unreadable, JSONValue::object()};
    std::ifstream input(path, std::ios::binary);
    if (!input)
        return {FileState::unreadable, JSONValue::object()};
    std::ostringstream contents;
    contents << input.rdbuf();
    if (input.bad())
        return {FileState::unreadable, JSONValue::object()};
    auto parsed = parseJSON(contents.str());
    if (!parsed || !parsed->is_object())
        return {FileState::corrupt, JSONValue::object()};
    return {FileState::object, std::move(*parsed)};
}

/// Creates the folder and its missing parents owner-only.
void createFolder(const std::filesystem::path& folder) {
    if (folder.empty())
        return;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return;
    createFolder(folder.parent_path());
    ::mkdir(folder.c_str(), 0700);
}

} // namespace

FileSettingsBackend::FileSettingsBackend(std::filesystem::path path, std::set<std::string> keptOutOfFile,
                                         std::shared_ptr<SaveQueue> saves)
    : path_(std::move(path)), keptOutOfFile_(std::move(keptOutOfFile)), saves_(std::move(saves)) {
    auto read = readSettingsFile(path_);
    values_ = std::move(read.object);
    for (const auto& key : keptOutOfFile_)
        if (const auto found = values_.find(key); found != values_.end())
            clearCopies_[key] = *found;
    if (read.state == FileState::corrupt) {
        // Keep what the user had for a look by hand; the next save writes a fresh file.
        auto aside = path_;
        aside += ".corrupt";
        std::error_code error;
        std::filesystem::rename(path_, aside, error);
        logger().error("The settings file " + path_.string() + " is no JSON object; " +
                       (error ? "it could not be moved aside (" + error.message() + ")"
                              : "moved aside to " + aside.string()) +
                       " and the defaults are in force");
    } else if (read.state == FileState::unreadable) {
        // Writing now would replace settings we never saw; this run keeps its changes in memory.
        unwritable_ = true;
        logger().error("The settings file " + path_.string() +
                       " cannot be read; the defaults are in force and changes are not saved");
    }
}

std::filesystem::path FileSettingsBackend::configHome() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/')
        return configHome;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && home[0] == '/' ? home : "/") / ".config";
}

std::filesystem::path FileSettingsBackend::pathForDomain(const std::string& domain) {
    return configHome() / domain / "settings.json";
}

std::filesystem::path FileSettingsBackend::standardPath() {
    return pathForDomain("vidav");
}

std::optional<JSONValue> FileSettingsBackend::readDomain(const std::string& domain) {
    if (domain.empty())
        return std::nullopt;
    auto read = readSettingsFile(pathForDomain(domain));
    if (read.state != FileState::object)
        return std::nullopt;
    return std::move(read.object);
}

std::optional<JSONValue> FileSettingsBackend::storedValue(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return *found;
}

void FileSettingsBackend::setValue(const std::string& key, JSONValue value) {
    {
        std::lock_guard lock(mutex_);
        values_[key] = std::move(value);
        save();
    }
    notifyKeyChanged(key);
}

void FileSettingsBackend::removeValue(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        const bool heldClearCopy = clearCopies_.erase(key) > 0;
        if (values_.erase(key) == 0 && !heldClearCopy)
            return;
        save();
    }
    notifyKeyChanged(key);
}

void FileSettingsBackend::save() {
    if (unwritable_)
        return;
    const auto text = [](const JSONValue& object) {
        return object.dump(2, ' ', false, JSONValue::error_handler_t::replace) + "\n";
    };
    std::string bytes;
    if (std::none_of(keptOutOfFile_.begin(), keptOutOfFile_.end(),
                     [this](const std::string& key) { return values_.contains(key); })) {
        bytes = text(values_);
    } else {
        // A kept-out key is written only as the file held it, until it is removed: that copy is what the
        // next start reads while nothing else holds the value.
        JSONValue written = values_;
        for (const auto& key : keptOutOfFile_) {
            if (const auto copy = clearCopies_.find(key); copy != clearCopies_.end())
                written[key] = copy->second;
            else
                written.erase(key);
        }
        bytes = text(written);
    }
    const auto write = [path = path_, bytes = std::move(bytes)] {
        createFolder(path.parent_path());
        if (auto written = writeFileAtomically(path, bytes); !written)
            logger().error("Settings not saved: " + written.error().message);
    };
    // Every toggle in the settings window saves: its flush must not hold the window's next frame.
    if (saves_)
        saves_->submit(path_.string(), write);
    else
        write();
}

} // namespace vidav
