// The Mascots page's state: the status the gallery acts out, the animation speed, the collection, whether the
// Vodav character joins the rotation, the assignment mode, the zidize mascot and when it shows, the gallery
// of the active collection with its hints, and the creature rules under "Advanced". Every control stores its
// key at once and then lets the cast catch up (the Vodav rotation goes through the cast first, so it stores
// only what the cast accepted); the page follows its keys, the cast and the language, whoever changes them,
// and keeps no copy of any stored value. Main thread only.
#pragma once

#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/MascotStatus.h"
#include "Vidav/SettingsUI/CreatureRulesSection.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class L10n;

class MascotsPage {
public:
    struct Services {
        L10n& l10n;
        SettingsBackend& defaults;
        CreatureCast& cast;
        /// The live cards the rules section offers projects of and titles session rules with; absent
        /// without application state.
        SettingsSessionCards cards = {};
        /// Stamps the rules the section writes; absent, the system clock.
        std::function<TimePoint()> now = {};
    };
    /// A picker row: its text and the value it stores; a header only titles the rows under it.
    using Option = CreatureRulesSection::Option;

    static constexpr const char* speedKey = "mascotSpeed";
    static constexpr const char* zidizeMascotModeKey = "zidizeMascotMode";
    static constexpr int defaultSpeed = 100;
    static constexpr int maximumSpeed = 300;
    static constexpr int speedStep = 25;
    static constexpr std::string_view atRest = "atRest";
    static constexpr std::string_view always = "always";

    /// The preview picker's rows: its status and its text.
    struct PreviewRow {
        MascotAgentStatus status;
        std::string_view titleKey;
    };
    static constexpr std::array<PreviewRow, 3> previewRows{{{MascotAgentStatus::working, "chip_working"},
                                                            {MascotAgentStatus::idle, "status_idle"},
                                                            {MascotAgentStatus::waiting, "status_waiting"}}};

    /// The plate a gallery creature stands in, the creature in it, and the Vodav row's bare creature.
    static constexpr int seatWidth = 40;
    static constexpr int seatHeight = 36;
    static constexpr int seatMascotSize = 32;
    static constexpr int vodavMascotSize = 40;

    /// One species of the gallery. `selectable` while the single species is being chosen.
    struct CreatureRow {
        std::string speciesID;
        std::string name;
        bool isSelected = false;
        bool selectable = false;
        bool operator==(const CreatureRow&) const = default;
    };
    /// A collection of the gallery: its heading and its species in their order.
    struct CreatureGroup {
        std::string collectionID;
        std::string title;
        std::vector<CreatureRow> rows;
        bool operator==(const CreatureGroup&) const = default;
    };
    /// The Vodav character's one row: the collection it stands for, its skin ("" for its own classic one),
    /// its name and the collection's title under it.
    struct VodavRow {
        std::string collectionID;
        std::string skin;
        std::string name;
        std::string collectionLabel;
        bool operator==(const VodavRow&) const = default;
    };
    /// Either the Vodav row or the groups.
    struct Gallery {
        std::optional<VodavRow> vodav;
        std::vector<CreatureGroup> groups;
        bool operator==(const Gallery&) const = default;
    };

    /// `onChange` runs after anything shown changed.
    MascotsPage(Services services, std::function<void()> onChange);
    ~MascotsPage();
    MascotsPage(const MascotsPage&) = delete;
    MascotsPage& operator=(const MascotsPage&) = delete;

    // ---- View state, fresh with every page ----

    MascotAgentStatus previewStatus() const { return previewRows[previewIndex_].status; }
    int previewIndex() const { return static_cast<int>(previewIndex_); }
    std::vector<std::string> previewTitles() const;
    /// An index no row has changes nothing.
    void choosePreview(int index);
    bool advancedOpen() const { return advancedOpen_; }
    void setAdvancedOpen(bool open);

    // ---- Speed ----

    /// "mascotSpeed", percent of normal speed.
    int mascotSpeed() const;
    /// "Off" at 0, else the speed as a factor with one decimal: "2.5×".
    std::string speedText() const;
    /// The slider's value snapped to the nearest step (halves away from zero), kept within 0...300, stored.
    /// A value that is no number stores nothing.
    void moveSpeed(double value);

    // ---- Collection ----

    /// "creatureCollection" as stored.
    std::string creatureCollection() const;
    /// The built-in collections that have species, in their order.
    static std::vector<std::string> collectionCastRows();
    Option collectionOption(const std::string& id) const;
    /// `collectionCastRows`, then the menagerie and the two Vodav collections.
    std::vector<Option> collectionOptions() const;
    /// -1 for a stored id no row has.
    int collectionIndex() const;
    /// Stores the id; when it differs from the stored one, hands it to the cast.
    void chooseCollection(const std::string& id);
    bool showsMenagerieCaption() const { return creatureCollection() == CreatureCast::menageriePool; }

    // ---- Vodav rotation ----

    std::string rotationRodarSelection() const;
    std::vector<Option> rotationOptions() const;
    int rotationIndex() const;
    /// The cast takes it or not; the page then stores what the cast holds.
    void chooseRotationRodar(const std::string& id);
    /// Vodav already is the whole cast, or nothing rotates in single mode.
    bool rotationSeatRowIsInert() const;

    // ---- Assignment mode ----

    /// "creatureAssignmentMode" as stored, else the cast's mode when the page was made.
    std::string modeSelection() const;
    std::vector<Option> modeOptions() const;
    /// -1 for a stored text that names no mode.
    int modeIndex() const;
    /// A text that names no mode changes nothing; else stores it and hands it to the cast.
    void chooseMode(const std::string& mode);
    bool choosingSingleSpecies() const;

    // ---- Zidize mascot ----

    std::string idleSpecies() const;
    /// Automatic, the two Vodav variants, then every collection's title and species.
    std::vector<Option> idleOptions() const;
    int idleIndex() const;
    /// Stores the id and hands it to the cast, only when it differs from the stored one.
    void chooseIdleSpecies(const std::string& id);
    /// "always" when stored so, else "atRest".
    std::string zidizeMascotModeSelection() const;
    std::vector<Option> zidizeMascotModeOptions() const;
    int zidizeMascotModeIndex() const;
    void chooseZidizeMascotMode(const std::string& mode);

    // ---- Gallery ----

    Gallery gallery() const;
    /// Makes `speciesID` the single species, only while it is being chosen.
    void selectSpecies(const std::string& speciesID);
    /// "Click a mascot to use it everywhere." while the single species is being chosen.
    std::optional<std::string> singleSpeciesHint() const;
    /// How many rules override the mode, while there are any.
    std::optional<std::string> rulesHint() const;

    CreatureRulesSection& rules() { return rules_; }
    const CreatureRulesSection& rules() const { return rules_; }

private:
    std::string stored(const char* key, std::string_view fallback) const;
    static int indexOf(const std::vector<Option>& options, const std::string& value);
    void changed() const;

    Services services_;
    std::function<void()> onChange_;
    CreatureRulesSection rules_;
    std::string initialMode_;
    std::size_t previewIndex_ = 0;
    bool advancedOpen_ = false;
    std::vector<SettingsBackend::KeyObserverID> keyObservers_;
    std::uint64_t l10nObserver_ = 0;
    CreatureCast::ObserverID castObserver_ = 0;
    std::uint64_t cardsObserver_ = 0;
};

} // namespace vidav
