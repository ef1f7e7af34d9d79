#include "Vidav/Visibility/SoundManager.h"

#include "Vidav/Installer/ShippedResources.h"
#include "Vidav/Visibility/QuietHours.h"
#include "Vidav/Visibility/QuietState.h"
#include "ZovirOrez/Sounds/BootJingle.h"

#include <system_error>
#include <utility>

namespace vidav {

namespace {

bool fileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

/// The path the user chose for `name`, when set.
std::optional<std::string> customPath(const SettingsBackend& settings, const std::string& name) {
    std::optional<std::string> path = settings.string("soundCustomPath_" + name);
    if (!path || path->empty())
        return std::nullopt;
    return path;
}

} // namespace

SoundManager::SoundManager() = default;

SoundManager::SoundManager(Services services) : services_(std::move(services)) {
    for (const EventSound& row : eventSounds) {
        if (std::shared_ptr<PlayableSound> sound = loadSound(std::string(row.sound)))
            soundCache_.emplace(row.sound, std::move(sound));
    }
}

std::filesystem::path SoundManager::shippedSoundsFolder() {
    return ShippedResources::root() / "Sounds";
}

std::shared_ptr<SoundManager> SoundManager::shipped(std::shared_ptr<SoundOutput> output,
                                                    const QuietState& quiet) {
    Services services;
    services.output = std::move(output);
    services.quietReasonsHold = [&quiet] { return !quiet.reasons().empty(); };
    services.soundsFolder = shippedSoundsFolder();
    return std::make_shared<SoundManager>(std::move(services));
}

SettingsBackend& SoundManager::settings() const {
    return services_.settings ? *services_.settings : SettingsStore::defaults();
}

bool SoundManager::soundAllowed() const {
    const SettingsBackend& settings = this->settings();
    if (!settings.boolean("soundEnabled").value_or(false))
        return false;
    // Read on every request, so quiet hours hold from their first minute.
    if (quietHoursActive(settings, services_.clock()))
        return false;
    return !services_.quietReasonsHold();
}

void SoundManager::handleEvent(const std::string& event) {
    if (!soundAllowed())
        return;
    for (const EventSound& row : eventSounds) {
        if (row.event != event)
            continue;
        if (settings().boolean(std::string(row.key)).value_or(false))
            play(std::string(row.sound));
        return;
    }
}

void SoundManager::playVirareAsk() {
    if (soundAllowed() && virareAskChimeArmed(settings()))
        play("8bit_approval");
}

void SoundManager::playBoot() {
    if (!soundAllowed() || !settings().boolean("soundBoot").value_or(false))
        return;
    play(bootSoundName(settings(), fileExists));
}

void SoundManager::preview(const std::string& name) {
    play(name);
}

void SoundManager::previewCustom(const std::string& path) {
    if (!services_.output)
        return;
    std::shared_ptr<PlayableSound> sound = services_.output->load(path);
    if (!sound) {
        services_.output->beep();
        return;
    }
    start(*sound);
}

std::string SoundManager::bootSoundName(const SettingsBackend& settings,
                                        const std::function<bool(const std::filesystem::path&)>& fileExists) {
    if (const std::optional<std::string> custom = customPath(settings, "8bit_boot");
        custom && fileExists(*custom))
        return "8bit_boot";
    const std::optional<std::string> choice = settings.string("soundBootChoice");
    return std::string(BootJingles::fileName(BootJingles::resolve(choice)));
}

bool SoundManager::virareAskChimeArmed(const SettingsBackend& settings) {
    if (settings.boolean("virareChimeFollowsSound").value_or(true))
        return settings.boolean("soundApprovalNeeded").value_or(true);
    return settings.boolean("virareAskChime").value_or(true);
}

std::shared_ptr<PlayableSound> SoundManager::loadCustomSound(const std::string& name) const {
    const std::optional<std::string> path = customPath(settings(), name);
    if (!path || !fileExists(*path))
        return nullptr;
    // Loaded afresh for every play, so a changed file takes effect at once.
    return services_.output->load(*path);
}

std::shared_ptr<PlayableSound> SoundManager::loadSound(const std::string& name) const {
    if (!services_.output || services_.soundsFolder.empty())
        return nullptr;
    const std::filesystem::path path = services_.soundsFolder / (name + ".wav");
    return fileExists(path) ? services_.output->load(path) : nullptr;
}

void SoundManager::play(const std::string& name) {
    if (!services_.output)
        return;
    std::shared_ptr<PlayableSound> sound = loadCustomSound(name);
    if (!sound) {
        if (const auto cached = soundCache_.find(name); cached != soundCache_.end())
            sound = cached->second;
    }
    // A cue missing when the player was made is looked for again on every play.
    if (!sound)
        sound = loadSound(name);
    if (!sound) {
        services_.output->beep();
        return;
    }
    start(*sound);
}

void SoundManager::start(PlayableSound& sound) const {
    // A cached cue asked for again restarts rather than overlapping itself.
    if (sound.isPlaying())
        sound.stop();
    sound.setVolume(static_cast<double>(settings().integer("soundVolume").value_or(50)) / 100.0);
    sound.play();
}

} // namespace vidav
