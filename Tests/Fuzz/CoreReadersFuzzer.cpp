// libFuzzer over the core's readers of other programs' text: an AskUserQuestion call's options, Claude's
// agent list and registry files, and a herdr pane's folder. Every input goes through each of them and must
// keep the property of CoreReaderProperty.
#include "CoreReaderProperty.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto broken = vidav::CoreReaderProperty::violation(text)) {
        std::fprintf(stderr, "%s\n", broken->c_str());
        std::abort();
    }
    return 0;
}
