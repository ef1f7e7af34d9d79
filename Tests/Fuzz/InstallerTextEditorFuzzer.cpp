// libFuzzer over the line editors of agents' YAML (Hermes, Trae CLI) and TOML (Codex, Kimi) files: every
// input is one file's text, and every edit keeps the property of TextEditProperty.
#include "TextEditProperty.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& broken :
         {vidav::TextEditProperty::yamlViolation(text), vidav::TextEditProperty::tomlViolation(text)})
        if (broken) {
            std::fprintf(stderr, "%s\n", broken->c_str());
            std::abort();
        }
    return 0;
}
