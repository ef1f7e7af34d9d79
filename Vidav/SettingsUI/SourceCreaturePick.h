// The mascot one agent source's cards wear, as its settings row shows and stores it: a pick stands between
// the row's picker and the one creature rule of scope `cli` for that source, which is all that is stored.
// A rule the picker cannot say (a hash over no Vodav pool) reads as `advanced`, which the row shows as a
// note and never writes back.
#pragma once

#include "Vidav/Creatures/CreatureRule.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class CreatureCast;
class L10n;

/// The rows of a source's pick, in the picker's order; `species` carries the species id.
enum class CreaturePickCase { inherit, rotate, rodarClassic, rodarStarlight, advanced, species };

/// One pick, whatever the source.
class CreaturePick {
public:
    /// The take-turns row's tag; the inherit row's is the empty text.
    static constexpr std::string_view rotateTag = "__rotate__";

    CreaturePick() = default;
    static CreaturePick ofCase(CreaturePickCase kind) { return CreaturePick(kind, {}); }
    static CreaturePick species(std::string id) {
        return CreaturePick(CreaturePickCase::species, std::move(id));
    }

    /// The rule in force, read: none or a fixed rule without a species inherit; a rotation reads as its
    /// Vodav pool or else as taking turns; a hash as its Vodav pool or else as advanced.
    static CreaturePick from(const std::optional<CreatureRule>& rule);
    /// A picker tag: "" inherit, "__rotate__", "rodar-classic", "rodar-starlight", anything else a species
    /// of that id. Never advanced.
    static CreaturePick fromTag(std::string_view tag);

    CreaturePickCase kind() const { return kind_; }
    /// Empty for every case but `species`.
    const std::string& speciesID() const { return speciesID_; }
    /// The picker tag; inherit and advanced both have "".
    std::string tag() const;
    /// The rule this pick stands for at `target`, stamped `now`; none for inherit and advanced.
    std::optional<CreatureRule> creatureRule(std::string_view target, TimePoint now) const;
    /// Inherit removes the target's rule, advanced does nothing, any other replaces it.
    void write(CreatureCast& cast, std::string_view target, TimePoint now) const;

    bool operator==(const CreaturePick&) const = default;

private:
    CreaturePick(CreaturePickCase kind, std::string speciesID)
        : kind_(kind), speciesID_(std::move(speciesID)) {}

    CreaturePickCase kind_ = CreaturePickCase::inherit;
    std::string speciesID_;
};

/// A source's row: its target and the keys of its label, its inherit row and its note.
struct CreaturePickTexts {
    std::string_view target;
    std::string_view labelKey;
    std::string_view inheritKey;
    std::string_view noteKey;
};

/// The pick of one source, fixed by `Source::texts`: the same design for every source the page offers.
template <class Source> class SourceCreaturePick : public CreaturePick {
public:
    static constexpr CreaturePickTexts texts = Source::texts;

    SourceCreaturePick() = default;
    SourceCreaturePick(CreaturePick pick) : CreaturePick(std::move(pick)) {}
    static SourceCreaturePick from(const std::optional<CreatureRule>& rule) {
        return CreaturePick::from(rule);
    }
    static SourceCreaturePick fromTag(std::string_view tag) { return CreaturePick::fromTag(tag); }
    std::optional<CreatureRule> creatureRule(TimePoint now) const {
        return CreaturePick::creatureRule(texts.target, now);
    }
    void write(CreatureCast& cast, TimePoint now) const { CreaturePick::write(cast, texts.target, now); }
};

/// What a source's pick row shows, read afresh from the cast at every call: a picker over the rows below,
/// or, while the rule in force is one it cannot say, a note naming where that rule is edited.
class CreaturePickRow {
public:
    struct Option {
        std::string title;
        std::string tag;
        /// A collection's title over its species: shown, never chosen.
        bool header = false;
        bool operator==(const Option&) const = default;
    };

    /// `now` stamps the rules a choice writes; absent, the system clock.
    CreaturePickRow(CreaturePickTexts texts, L10n& l10n, CreatureCast& cast,
                    std::function<TimePoint()> now = {});

    const CreaturePickTexts& texts() const { return texts_; }
    CreaturePick pick() const;
    std::string label() const;
    bool showsNote() const { return pick().kind() == CreaturePickCase::advanced; }
    /// "Set by a rule in Mascots → Advanced."
    std::string note() const;
    /// Inherit, take turns, the two Vodav rows, then each collection's title and species.
    std::vector<Option> options() const;
    /// The index in `options` of the pick's tag; -1 when no row holds it (a species no collection has).
    int selectedIndex() const;
    /// Stores the pick of a tag at once.
    void choose(std::string_view tag);

private:
    CreaturePickTexts texts_;
    L10n& l10n_;
    CreatureCast& cast_;
    std::function<TimePoint()> now_;
};

} // namespace vidav
