#include "Vidav/SettingsUI/MascotsPage.h"

#include "Vidav/L10n/L10n.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vidav {
namespace {

constexpr std::array<std::string_view, 3> modeTitleKeys{"creature_mode_per_project", "creature_mode_single",
                                                        "creature_mode_per_session"};

bool isVodavCollection(std::string_view id) {
    return id == CreatureCast::rodarClassicPool || id == CreatureCast::rodarStarlightPool;
}

} // namespace

MascotsPage::MascotsPage(Services services, std::function<void()> onChange)
    : services_(std::move(services)), onChange_(std::move(onChange)),
      rules_({services_.l10n, services_.cast, services_.cards, services_.now}),
      initialMode_(rawValue(services_.cast.assignmentMode())) {
    for (const char* key :
         {speedKey, CreatureCast::collectionKey, CreatureCast::assignmentModeKey,
          CreatureCast::idleSpeciesKey, CreatureCast::rotationRodarKey, zidizeMascotModeKey})
        keyObservers_.push_back(services_.defaults.observeKey(key, [this] { changed(); }));
    l10nObserver_ = services_.l10n.addObserver([this] { changed(); });
    castObserver_ = services_.cast.addObserver([this] { changed(); });
    if (services_.cards.present() && services_.cards.observe)
        cardsObserver_ = services_.cards.observe([this] { changed(); });
}

MascotsPage::~MascotsPage() {
    if (cardsObserver_ != 0 && services_.cards.stopObserving)
        services_.cards.stopObserving(cardsObserver_);
    services_.cast.removeObserver(castObserver_);
    services_.l10n.removeObserver(l10nObserver_);
    for (const auto id : keyObservers_)
        services_.defaults.removeKeyObserver(id);
}

void MascotsPage::changed() const {
    if (onChange_)
        onChange_();
}

std::string MascotsPage::stored(const char* key, std::string_view fallback) const {
    return services_.defaults.string(key).value_or(std::string(fallback));
}

int MascotsPage::indexOf(const std::vector<Option>& options, const std::string& value) {
    const auto found = std::ranges::find_if(
        options, [&](const Option& option) { return !option.header && option.value == value; });
    return found == options.end() ? -1 : static_cast<int>(found - options.begin());
}

// ---- View state ----

std::vector<std::string> MascotsPage::previewTitles() const {
    std::vector<std::string> titles;
    for (const PreviewRow& row : previewRows)
        titles.push_back(services_.l10n[row.titleKey]);
    return titles;
}

void MascotsPage::choosePreview(int index) {
    if (index < 0 || index >= static_cast<int>(previewRows.size()) ||
        static_cast<std::size_t>(index) == previewIndex_)
        return;
    previewIndex_ = static_cast<std::size_t>(index);
    changed();
}

void MascotsPage::setAdvancedOpen(bool open) {
    if (open == advancedOpen_)
        return;
    advancedOpen_ = open;
    changed();
}

// ---- Speed ----

int MascotsPage::mascotSpeed() const {
    const std::optional<double> value = services_.defaults.number(speedKey);
    return value && std::isfinite(*value) ? static_cast<int>(std::lround(std::clamp(*value, -1e9, 1e9)))
                                          : defaultSpeed;
}

std::string MascotsPage::speedText() const {
    const int speed = mascotSpeed();
    if (speed == 0)
        return services_.l10n["speed_off"];
    // to_chars, not printf: the process's locale could make the point a comma.
    char digits[32];
    const auto written =
        std::to_chars(digits, digits + sizeof digits, speed / 100.0, std::chars_format::fixed, 1);
    std::string text(digits, written.ptr);
    text += "\u00D7";
    return text;
}

void MascotsPage::moveSpeed(double value) {
    if (!std::isfinite(value))
        return;
    const double snapped = std::round(std::clamp(value, 0.0, double(maximumSpeed)) / speedStep) * speedStep;
    services_.defaults.setValue(speedKey, JSONValue(static_cast<long long>(snapped)));
}

// ---- Collection ----

std::string MascotsPage::creatureCollection() const {
    return stored(CreatureCast::collectionKey, CreatureCast::defaultCollectionID);
}

std::vector<std::string> MascotsPage::collectionCastRows() {
    std::vector<std::string> ids;
    for (const CreatureCollection& collection : CreatureCast::builtInCollections())
        if (!collection.species.empty())
            ids.push_back(collection.id);
    return ids;
}

MascotsPage::Option MascotsPage::collectionOption(const std::string& id) const {
    return {CreatureCast::collectionTitle(services_.l10n, id), id};
}

std::vector<MascotsPage::Option> MascotsPage::collectionOptions() const {
    std::vector<Option> options;
    for (const std::string& id : collectionCastRows())
        options.push_back(collectionOption(id));
    options.push_back({services_.l10n["collection_menagerie"], CreatureCast::menageriePool});
    options.push_back({services_.l10n["collection_rodar_classic"], CreatureCast::rodarClassicPool});
    options.push_back({services_.l10n["collection_rodar_starlight"], CreatureCast::rodarStarlightPool});
    return options;
}

int MascotsPage::collectionIndex() const {
    return indexOf(collectionOptions(), creatureCollection());
}

void MascotsPage::chooseCollection(const std::string& id) {
    if (id == creatureCollection())
        return;
    services_.defaults.setValue(CreatureCast::collectionKey, JSONValue(id));
    services_.cast.setActiveCollection(id);
}

// ---- Vodav rotation ----

std::string MascotsPage::rotationRodarSelection() const {
    return stored(CreatureCast::rotationRodarKey, "");
}

std::vector<MascotsPage::Option> MascotsPage::rotationOptions() const {
    return {{services_.l10n["rodar_rotation_off"], ""},
            {services_.l10n["collection_rodar_classic"], CreatureCast::rodarClassicPool},
            {services_.l10n["collection_rodar_starlight"], CreatureCast::rodarStarlightPool}};
}

int MascotsPage::rotationIndex() const {
    return indexOf(rotationOptions(), rotationRodarSelection());
}

void MascotsPage::chooseRotationRodar(const std::string& id) {
    services_.cast.setRotationRodar(id);
    services_.defaults.setValue(CreatureCast::rotationRodarKey, JSONValue(services_.cast.rotationRodarID()));
}

bool MascotsPage::rotationSeatRowIsInert() const {
    return isVodavCollection(services_.cast.activeCollection().id) ||
           services_.cast.assignmentMode() == CreatureAssignmentMode::single;
}

// ---- Assignment mode ----

std::string MascotsPage::modeSelection() const {
    return stored(CreatureCast::assignmentModeKey, initialMode_);
}

std::vector<MascotsPage::Option> MascotsPage::modeOptions() const {
    std::vector<Option> options;
    for (const auto& [mode, raw] : enumNames(CreatureAssignmentMode{}))
        options.push_back({services_.l10n[modeTitleKeys[static_cast<std::size_t>(mode)]], std::string(raw)});
    return options;
}

int MascotsPage::modeIndex() const {
    return indexOf(modeOptions(), modeSelection());
}

void MascotsPage::chooseMode(const std::string& mode) {
    const std::optional<CreatureAssignmentMode> chosen = enumFromRaw<CreatureAssignmentMode>(mode);
    if (!chosen)
        return;
    services_.defaults.setValue(CreatureCast::assignmentModeKey, JSONValue(mode));
    services_.cast.setAssignmentMode(*chosen);
}

bool MascotsPage::choosingSingleSpecies() const {
    return services_.cast.assignmentMode() == CreatureAssignmentMode::single &&
           !isVodavCollection(services_.cast.activeCollectionID());
}

// ---- Zidize mascot ----

std::string MascotsPage::idleSpecies() const {
    return stored(CreatureCast::idleSpeciesKey, "");
}

std::vector<MascotsPage::Option> MascotsPage::idleOptions() const {
    std::vector<Option> options{
        {services_.l10n["creature_idle_inherit"], ""},
        {services_.l10n["collection_rodar_classic"], CreatureCast::rodarClassicPool},
        {services_.l10n["creature_rodar_starlight"], CreatureCast::rodarStarlightPool}};
    for (const CreatureSpeciesGroup& group : services_.cast.speciesOptions(services_.l10n)) {
        options.push_back({group.title, {}, true});
        for (const auto& [id, name] : group.species)
            options.push_back({name, id});
    }
    return options;
}

int MascotsPage::idleIndex() const {
    return indexOf(idleOptions(), idleSpecies());
}

void MascotsPage::chooseIdleSpecies(const std::string& id) {
    if (id == idleSpecies())
        return;
    services_.defaults.setValue(CreatureCast::idleSpeciesKey, JSONValue(id));
    services_.cast.setIdleSpecies(id);
}

std::string MascotsPage::zidizeMascotModeSelection() const {
    return std::string(stored(zidizeMascotModeKey, atRest) == always ? always : atRest);
}

std::vector<MascotsPage::Option> MascotsPage::zidizeMascotModeOptions() const {
    return {{services_.l10n["creature_idle_show_at_rest"], std::string(atRest)},
            {services_.l10n["creature_idle_show_always"], std::string(always)}};
}

int MascotsPage::zidizeMascotModeIndex() const {
    return indexOf(zidizeMascotModeOptions(), zidizeMascotModeSelection());
}

void MascotsPage::chooseZidizeMascotMode(const std::string& mode) {
    services_.defaults.setValue(zidizeMascotModeKey, JSONValue(mode));
}

// ---- Gallery ----

MascotsPage::Gallery MascotsPage::gallery() const {
    const CreatureCast& cast = services_.cast;
    const std::string& active = cast.activeCollectionID();
    if (active == CreatureCast::rodarStarlightPool)
        return {VodavRow{active, "starlight", services_.l10n["creature_rodar_starlight"],
                         CreatureCast::collectionTitle(services_.l10n, active)},
                {}};
    if (active == CreatureCast::rodarClassicPool)
        return {VodavRow{active, "", "Vodav", CreatureCast::collectionTitle(services_.l10n, active)}, {}};

    const bool choosing = choosingSingleSpecies();
    const std::optional<std::string> selection = choosing ? cast.singleSpeciesSelectionID() : std::nullopt;
    const auto group = [&](const CreatureCollection& collection) {
        CreatureGroup shown{collection.id, CreatureCast::collectionTitle(services_.l10n, collection.id), {}};
        for (const SpeciesRecord& species : collection.species)
            shown.rows.push_back({species.id, species.name, selection && *selection == species.id, choosing});
        return shown;
    };
    Gallery gallery;
    if (active == CreatureCast::menageriePool) {
        for (const CreatureCollection& collection : CreatureCast::builtInCollections())
            if (!collection.species.empty())
                gallery.groups.push_back(group(collection));
    } else {
        gallery.groups.push_back(group(cast.activeCollection()));
    }
    return gallery;
}

void MascotsPage::selectSpecies(const std::string& speciesID) {
    if (choosingSingleSpecies())
        services_.cast.setSingleSpecies(speciesID);
}

std::optional<std::string> MascotsPage::singleSpeciesHint() const {
    if (!choosingSingleSpecies())
        return std::nullopt;
    return services_.l10n["creature_single_species_hint"];
}

std::optional<std::string> MascotsPage::rulesHint() const {
    const std::size_t count = services_.cast.rules().size();
    if (count == 0)
        return std::nullopt;
    if (count == 1)
        return services_.l10n["creature_rules_override_hint_one"];
    return services_.l10n.format("creature_rules_override_hint_many", {std::to_string(count)});
}

} // namespace vidav
