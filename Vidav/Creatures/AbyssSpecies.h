// The abyss collection: five species of the deep sea.
#pragma once

#include "Vidav/Creatures/CreatureArt.h"
#include "Vidav/Creatures/SpeciesSpec.h"

#include <string_view>
#include <vector>

namespace vidav::AbyssSpecies {

// Each constant and the list are built once, on first use, and never change afterwards.
const SpeciesSpec& lure();
const SpeciesSpec& bell();
const SpeciesSpec& coil();
const SpeciesSpec& whorl();
const SpeciesSpec& pinch();
/// Lure, Bell, Coil, Whorl, Pinch.
const std::vector<SpeciesSpec>& all();

/// The pictures the species of this collection are drawn from, by species id; null for any other id.
const CreatureArt::Picture* picture(std::string_view id);

} // namespace vidav::AbyssSpecies
