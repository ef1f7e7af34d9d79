#include "Vidav/SettingsUI/SoundPage.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/Visibility/SoundManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

namespace vidav {
namespace {

struct SoundRowSpec {
    SoundEventRow::Section section;
    std::string_view titleKey;
    std::string_view descriptionKey; ///< empty for none
    std::string_view soundName;
    std::string_view switchKey;
};

constexpr std::array<SoundRowSpec, 7> soundRows{{
    {SoundEventRow::Section::sessions, "session_start", "", "8bit_start", "soundSessionStart"},
    {SoundEventRow::Section::sessions, "task_complete", "ai_completed_reply", "8bit_complete",
     "soundTaskComplete"},
    {SoundEventRow::Section::sessions, "round_complete", "round_complete_desc", "8bit_round",
     "soundRoundComplete"},
    {SoundEventRow::Section::sessions, "task_error", "failure_pinned_desc", "8bit_error", "soundTaskError"},
    {SoundEventRow::Section::interaction, "approval_needed", "waiting_approval_desc", "8bit_approval",
     "soundApprovalNeeded"},
    {SoundEventRow::Section::interaction, "task_confirmation", "", "8bit_submit", "soundPromptSubmit"},
    {SoundEventRow::Section::system, "boot_sound", "", "8bit_boot", "soundBoot"},
}};

const SoundRowSpec* rowSpec(std::string_view soundName) {
    for (const SoundRowSpec& spec : soundRows)
        if (spec.soundName == soundName)
            return &spec;
    return nullptr;
}

/// Every "%@" of `text` replaced by `value`.
std::string fillEvery(std::string text, const std::string& value) {
    for (std::size_t at = text.find("%@"); at != std::string::npos; at = text.find("%@", at + value.size()))
        text.replace(at, 2, value);
    return text;
}

constexpr const char* bootChoiceKey = "soundBootChoice";

} // namespace

SoundPage::SoundPage(Services services, std::function<void()> onChange)
    : services_(std::move(services)), onChange_(std::move(onChange)) {
    l10nObserver_ = services_.l10n.addObserver([this] { changed(); });
    // Every setting of the page begins with "sound", the custom files' keys among them.
    settingsObserver_ =
        services_.settings.observeKeyPrefix("sound", [this](const std::string&) { changed(); });
}

SoundPage::~SoundPage() {
    services_.settings.removeKeyObserver(settingsObserver_);
    services_.l10n.removeObserver(l10nObserver_);
}

bool SoundPage::soundEnabled() const {
    return services_.settings.boolean("soundEnabled").value_or(false);
}

void SoundPage::setSoundEnabled(bool enabled) {
    services_.settings.setValue("soundEnabled", JSONValue(enabled));
}

int SoundPage::volume() const {
    const long long stored = services_.settings.integer("soundVolume").value_or(50);
    return static_cast<int>(std::clamp<long long>(stored, -1000000, 1000000));
}

void SoundPage::setVolume(double sliderValue) {
    if (!std::isfinite(sliderValue))
        return;
    const double clamped = std::clamp(sliderValue, 0.0, 100.0);
    const auto stepped = static_cast<std::int64_t>(std::round(clamped / 5.0) * 5.0);
    if (services_.settings.integer("soundVolume") == stepped)
        return;
    services_.settings.setValue("soundVolume", JSONValue(stepped));
}

std::string SoundPage::volumeText() const {
    return std::to_string(volume()) + "%";
}

std::vector<SoundEventRow> SoundPage::rows() const {
    const L10n& l10n = services_.l10n;
    const std::string bootPreview(
        BootJingles::fileName(BootJingles::resolve(services_.settings.string(bootChoiceKey))));
    std::vector<SoundEventRow> rows;
    for (const SoundRowSpec& spec : soundRows) {
        SoundEventRow row;
        row.section = spec.section;
        row.soundName = spec.soundName;
        row.title = l10n[spec.titleKey];
        row.switchKey = spec.switchKey;
        row.isOn = services_.settings.boolean(row.switchKey).value_or(false);
        row.customPath = customPath(spec.soundName);
        if (!row.customPath.empty()) {
            row.caption = fillEvery(l10n["custom_sound_set"],
                                    std::filesystem::path(row.customPath).filename().string());
            row.captionIsCustom = true;
        } else if (!spec.descriptionKey.empty()) {
            row.caption = l10n[spec.descriptionKey];
        }
        row.previewName = spec.soundName == bootSoundName ? bootPreview : row.soundName;
        row.chooseLabel = l10n["choose_sound_file"] + " — " + row.title;
        row.previewLabel = l10n["preview"] + " — " + row.title;
        rows.push_back(std::move(row));
    }
    return rows;
}

void SoundPage::setOn(std::string_view soundName, bool on) {
    if (const SoundRowSpec* spec = rowSpec(soundName))
        services_.settings.setValue(std::string(spec->switchKey), JSONValue(on));
}

void SoundPage::chooseCustomFile(std::string_view soundName, const std::string& path) {
    if (rowSpec(soundName) == nullptr || path.empty())
        return;
    services_.settings.setValue(std::string(customPathPrefix) + std::string(soundName), JSONValue(path));
}

void SoundPage::resetCustomFile(std::string_view soundName) {
    if (rowSpec(soundName) != nullptr)
        services_.settings.removeValue(std::string(customPathPrefix) + std::string(soundName));
}

void SoundPage::preview(std::string_view soundName) {
    if (!services_.sounds || rowSpec(soundName) == nullptr)
        return;
    if (const std::string path = customPath(soundName); !path.empty()) {
        services_.sounds->previewCustom(path);
        return;
    }
    if (soundName == bootSoundName) {
        services_.sounds->preview(std::string(
            BootJingles::fileName(BootJingles::resolve(services_.settings.string(bootChoiceKey)))));
        return;
    }
    services_.sounds->preview(std::string(soundName));
}

std::vector<SoundPage::JingleOption> SoundPage::jingles() const {
    std::vector<JingleOption> options;
    for (const BootJingle jingle : BootJingles::allCases)
        options.push_back({std::string(rawValue(jingle)), services_.l10n[BootJingles::l10nKey(jingle)]});
    return options;
}

int SoundPage::chosenJingleIndex() const {
    const std::optional<std::string> stored = services_.settings.string(bootChoiceKey);
    if (!stored)
        return -1;
    for (std::size_t index = 0; index < BootJingles::allCases.size(); ++index)
        if (rawValue(BootJingles::allCases[index]) == *stored)
            return static_cast<int>(index);
    return -1;
}

void SoundPage::chooseJingle(const std::string& value) {
    if (services_.settings.string(bootChoiceKey) == value)
        return;
    services_.settings.setValue(bootChoiceKey, JSONValue(value));
    if (services_.sounds)
        services_.sounds->preview(std::string(BootJingles::fileName(BootJingles::resolve(value))));
}

bool SoundPage::showsBootCustomNote() const {
    return !customPath(bootSoundName).empty();
}

std::string SoundPage::text(std::string_view key) const {
    return services_.l10n[key];
}

std::string SoundPage::customPath(std::string_view soundName) const {
    return services_.settings.string(std::string(customPathPrefix) + std::string(soundName)).value_or("");
}

void SoundPage::changed() const {
    if (onChange_)
        onChange_();
}

} // namespace vidav
