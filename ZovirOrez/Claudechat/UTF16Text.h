// UTF-16 text as Chromium's IndexedDB keys (big-endian) and V8's two-byte strings (little-endian) store it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav::UTF16Text {

enum ByteOrder { bigEndian, littleEndian };

/// The text in UTF-8; absent for an odd byte count or an unpaired surrogate.
[[nodiscard]] std::optional<std::string> toUTF8(std::string_view bytes, ByteOrder order);

} // namespace vidav::UTF16Text
