// Base64, the standard alphabet with padding: the one encoder and the one decoder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav {

/// `bytes` in standard Base64 ("+" and "/"), padded with "=" to a multiple of four characters.
std::string base64Encoded(std::string_view bytes);

/// The bytes of standard Base64 with padding, strictly: none for any other character (a blank, a line break,
/// the URL alphabet), a length that is no multiple of four, or padding anywhere but at the end.
std::optional<std::string> base64Decoded(std::string_view text);

} // namespace vidav
