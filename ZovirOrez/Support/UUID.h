// Random identifiers.
#pragma once

#include <string>

namespace vidav {

/// A random (version 4) UUID in its canonical 36-character text form, upper-case hexadecimal, from the
/// kernel's random source.
std::string makeUUIDString();

} // namespace vidav
