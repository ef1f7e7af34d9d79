// Random identifiers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vidav {

/// A random (version 4) UUID in its canonical 36-character text form, upper-case hexadecimal, from the
/// kernel's random source.
std::string makeUUIDString();

/// Whether `text` is a UUID in its canonical text form: 8-4-4-4-12 hexadecimal digits, either letter case.
bool isUUIDText(std::string_view text);

/// Fills `bytes` from the kernel's random source (getrandom), waiting for it rather than ever returning
/// bytes that are not random.
void fillRandomBytes(std::span<std::uint8_t> bytes);

} // namespace vidav
