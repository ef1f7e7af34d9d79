// libFuzzer over path texts: every parse of the card's path reader ends, and each element it draws took at
// least one character of the text. Its seeded random twin is in CardGlyphsTests.
#include "Vidav/Card/ClaudeLogoShape.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto path = vidav::ClaudeLogoShape::parseSVGPath(text);
    if (path.size() > text.size()) {
        std::fprintf(stderr, "%zu elements from %zu characters\n", path.size(), text.size());
        std::abort();
    }
    return 0;
}
