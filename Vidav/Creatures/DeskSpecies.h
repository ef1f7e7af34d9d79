// The Office collection ("desk"): five species of desk-side creatures.
#pragma once

#include "Vidav/Creatures/CreatureArt.h"
#include "Vidav/Creatures/SpeciesRecord.h"

#include <string_view>
#include <vector>

namespace vidav::DeskSpecies {

/// Brewling, Sandwaist, Magnetophora, Pindle, Blotkin: built once on first use, never changed afterwards.
const std::vector<SpeciesRecord>& all();

/// The pictures the species of this collection are drawn from, by species id; null for any other id.
const CreatureArt::Picture* picture(std::string_view id);

} // namespace vidav::DeskSpecies
