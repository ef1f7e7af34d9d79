// The name the user sees wherever the application names itself.
#pragma once

#include <string_view>

namespace vidav {

/// Window titles, the autostart entry and the keyring's labels say this; files, commands, identifiers and the
/// hook scripts' markers keep the build's name, which stored files and peers rely on.
inline constexpr std::string_view productName = "Quillmere";

} // namespace vidav
