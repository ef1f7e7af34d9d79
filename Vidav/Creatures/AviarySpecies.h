// The aviary collection: five species of birds.
#pragma once

#include "Vidav/Creatures/CreatureArt.h"
#include "Vidav/Creatures/SpeciesRecord.h"

#include <string_view>
#include <vector>

namespace vidav::AviarySpecies {

// Each constant and the list are built once, on first use, and never change afterwards.
const SpeciesRecord& tuftmoon();
const SpeciesRecord& crookneck();
const SpeciesRecord& halcyon();
const SpeciesRecord& scoopbill();
const SpeciesRecord& tuxling();
/// Tuftmoon, Crookneck, Halcyon, Scoopbill, Tuxling.
const std::vector<SpeciesRecord>& all();

/// The pictures the species of this collection are drawn from, by species id; null for any other id.
const CreatureArt::Picture* picture(std::string_view id);

} // namespace vidav::AviarySpecies
