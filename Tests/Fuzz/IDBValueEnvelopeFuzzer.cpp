// libFuzzer over the chat store's IndexedDB value envelope and V8 value reader: every input must keep the
// property of ChatStoreReaderProperty.
#include "ChatStoreReaderProperty.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto broken = vidav::ChatStoreReaderProperty::envelopeViolation(bytes)) {
        std::fprintf(stderr, "%s\n", broken->c_str());
        std::abort();
    }
    return 0;
}
