// Random identifiers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vidav {

/// A random (version 4) UUID in its canonical 36-character text form, upper-case hexadecimal, from the
/// kernel's random source.
std::string makeUUIDString();

/// Fills `bytes` from the kernel's random source (getrandom), waiting for it rather than ever returning
/// bytes that are not random.
void fillRandomBytes(std::span<std::uint8_t> bytes);

} // namespace vidav
