// The species record: everything that describes one creature completely (its identity, its three poses of
// pixel art, the eyes of each pose, its colours, the rhythm of its motion and two anchors), the collection
// that groups species, and what one mascot shows. Plain immutable values compared field by field.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vidav {

/// The palette colour that paints a run, the same in every scene.
enum class CreatureTone { body, shade, accent, alertInk };

/// One horizontal stretch of cells of one tone, in art coordinates: art row `row` is drawn on world row
/// `row` + 2; columns are the same in both.
struct CreatureRun {
    std::int64_t row = 0;
    std::int64_t col = 0;
    std::int64_t width = 1;
    CreatureTone tone = CreatureTone::body;
    bool operator==(const CreatureRun&) const = default;
};

/// A rectangle in grid cells (x = column, y = art row).
struct CreatureRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const CreatureRect&) const = default;
};

/// A point in world cells.
struct CreaturePoint {
    double x = 0;
    double y = 0;
    bool operator==(const CreaturePoint&) const = default;
};

/// The two eye rectangles of one pose, in art coordinates. The pose's art leaves these cells empty; the
/// eyes are painted into them last.
struct CreatureFace {
    CreatureRect leftEye;
    CreatureRect rightEye;
    bool operator==(const CreatureFace&) const = default;
};

/// One sRGB colour, each component in 0...1.
struct CreatureRGB {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const CreatureRGB&) const = default;
};

struct CreaturePalette {
    CreatureRGB body;   ///< runs of tone `body`
    CreatureRGB shade;  ///< runs of tone `shade`: the darker edge and underside
    CreatureRGB accent; ///< runs of tone `accent`: lighter highlight cells
    CreatureRGB eye;    ///< the two eye rectangles
    CreatureRGB alert;  ///< runs of tone `alertInk`, the waiting scene's halo and mark
    CreatureRGB kbBase; ///< the keyboard slab under the working creature
    CreatureRGB kbKey;  ///< the keyboard's keys
    bool operator==(const CreaturePalette&) const = default;
};

/// The timing of a species' motion.
struct CreatureRhythm {
    double idlePeriod1 = 0;    ///< seconds: the first sine wave of the sleeping rise and fall
    double idlePeriod2 = 0;    ///< seconds: its second sine wave
    double workPauseCycle = 1; ///< seconds, > 0: one working cycle, which may hold one pause
    std::uint64_t quirkSeed = 0;
    std::uint64_t blinkSeed = 0;
    bool operator==(const CreatureRhythm&) const = default;
};

/// One species. Equal when every field is equal, compared in this order; the two design notes are data
/// only (nothing reads them) but take part in the comparison.
struct SpeciesRecord {
    std::string id;           ///< stable, lower case, words joined by "-": the key of rules, settings, seats
    std::string name;         ///< display name, one word, never translated
    std::string collectionID; ///< the collection the species belongs to
    std::vector<CreatureRun> idleArt;    ///< sleep and at-ease pose
    std::vector<CreatureRun> workingArt; ///< working pose
    std::vector<CreatureRun> waitingArt; ///< waiting pose
    CreatureFace idleFace;
    CreatureFace workingFace;
    CreatureFace waitingFace;
    CreaturePalette palette;
    CreatureRhythm rhythm;
    double footWorldY = 0;    ///< world row the creature stands on: its shadow and the pivot of its squash
    CreaturePoint bangAnchor; ///< world position of the waiting mark's top-left corner
    std::optional<std::string> alertHueExemption; ///< why the alert colour stays although the body is near it
    std::vector<std::string> deviations;          ///< where the species departs from its collection's rules
    bool operator==(const SpeciesRecord&) const = default;
};

/// A named, ordered set of species, as pickers list them.
struct CreatureCollection {
    std::string id;
    std::string name;
    std::vector<SpeciesRecord> species;
};

/// The looks of the Vodav character.
enum class RodarVariant { classic, starlight };
constexpr std::array<EnumName<RodarVariant>, 2> enumNames(RodarVariant) {
    return {{{RodarVariant::classic, "classic"}, {RodarVariant::starlight, "starlight"}}};
}

/// What one mascot shows: a species, or the Vodav character in one of its variants (the classic one when
/// nothing else is said).
struct CreatureCasting {
    std::variant<RodarVariant, SpeciesRecord> shown;

    /// The species shown, or null while the Vodav character is.
    const SpeciesRecord* species() const { return std::get_if<SpeciesRecord>(&shown); }
    /// The Vodav variant shown, or absent while a species is.
    std::optional<RodarVariant> rodar() const {
        const auto* variant = std::get_if<RodarVariant>(&shown);
        return variant ? std::optional(*variant) : std::nullopt;
    }
    bool operator==(const CreatureCasting&) const = default;
};

} // namespace vidav
