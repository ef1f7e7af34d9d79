// libFuzzer over the diagnostics redaction: any text with a credential of every form planted in it. Every
// input must keep the property of RedactionProperty.
#include "RedactionProperty.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto broken = vidav::RedactionProperty::violation(text)) {
        std::fprintf(stderr, "%s\n", broken->c_str());
        std::abort();
    }
    return 0;
}
