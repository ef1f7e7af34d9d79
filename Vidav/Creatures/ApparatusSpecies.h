// The apparatus collection, shown as "Laboratory": five species of the bench and its instruments.
#pragma once

#include "Vidav/Creatures/CreatureArt.h"
#include "Vidav/Creatures/SpeciesRecord.h"

#include <string_view>
#include <vector>

namespace vidav::ApparatusSpecies {

// Each constant and the list are built once, on first use, and never change afterwards.
const SpeciesRecord& frothneck();
const SpeciesRecord& brassCraneback();
const SpeciesRecord& petrellaAgaris();
const SpeciesRecord& trutinaLibralis();
const SpeciesRecord& gyrodon();
/// Frothneck, Craneback, Petrella, Trutina, Gyrodon.
const std::vector<SpeciesRecord>& all();

/// The pictures the species of this collection are drawn from, by species id; null for any other id.
const CreatureArt::Picture* picture(std::string_view id);

} // namespace vidav::ApparatusSpecies
