// libFuzzer over the MCP approval document of Codex's config.toml: every input is one file's text, and the
// document keeps the property of MCPApprovalProperty.
#include "MCPApprovalProperty.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto broken = vidav::MCPApprovalProperty::violation(text)) {
        std::fprintf(stderr, "%s\n", broken->c_str());
        std::abort();
    }
    return 0;
}
