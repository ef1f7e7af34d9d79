// Base64, the standard alphabet with padding.
#pragma once

#include <string>
#include <string_view>

namespace vidav {

/// `bytes` in standard Base64 ("+" and "/"), padded with "=" to a multiple of four characters.
std::string base64Encoded(std::string_view bytes);

} // namespace vidav
