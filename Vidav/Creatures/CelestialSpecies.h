// The celestial collection: five species of the night sky.
#pragma once

#include "Vidav/Creatures/CreatureArt.h"
#include "Vidav/Creatures/SpeciesRecord.h"

#include <string_view>
#include <vector>

namespace vidav::CelestialSpecies {

// Each constant and the list are built once, on first use, and never change afterwards.
const SpeciesRecord& helionCoronatus();
const SpeciesRecord& accretiaDopplerii();
/// Helion, Ansa, Accretia, Halleywisp, Lunula; Ansa, Halleywisp and Lunula exist only here.
const std::vector<SpeciesRecord>& all();

/// The pictures the species of this collection are drawn from, by species id; null for any other id.
const CreatureArt::Picture* picture(std::string_view id);

} // namespace vidav::CelestialSpecies
