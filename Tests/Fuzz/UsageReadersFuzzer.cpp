// libFuzzer over the usage readers: transcript lines, a Codex rollout's tail and an identity file. Every
// input must keep the property of UsageReaderProperty.
#include "UsageReaderProperty.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto broken = vidav::UsageReaderProperty::violation(text)) {
        std::fprintf(stderr, "%s\n", broken->c_str());
        std::abort();
    }
    return 0;
}
