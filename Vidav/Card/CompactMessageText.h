// The normaliser the conversation rows apply to a message before drawing it.
#pragma once

#include <string>
#include <string_view>

namespace vidav {

/// `text` with its line structure kept but each line trimmed of horizontal blank space at both ends, leading
/// empty lines dropped, every run of empty lines shrunk to one and the result trimmed of blank space and line
/// breaks at both ends. Indentation is lost.
std::string compactMessageText(std::string_view text);

} // namespace vidav
