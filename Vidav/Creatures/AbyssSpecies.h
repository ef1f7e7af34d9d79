// The abyss collection: five species of the deep sea.
#pragma once

#include "Vidav/Creatures/CreatureArt.h"
#include "Vidav/Creatures/SpeciesRecord.h"

#include <string_view>
#include <vector>

namespace vidav::AbyssSpecies {

// Each constant and the list are built once, on first use, and never change afterwards.
const SpeciesRecord& lure();
const SpeciesRecord& bell();
const SpeciesRecord& coil();
const SpeciesRecord& whorl();
const SpeciesRecord& pinch();
/// Lure, Bell, Coil, Whorl, Pinch.
const std::vector<SpeciesRecord>& all();

/// The pictures the species of this collection are drawn from, by species id; null for any other id.
const CreatureArt::Picture* picture(std::string_view id);

} // namespace vidav::AbyssSpecies
