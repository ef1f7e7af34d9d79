#include "ZovirOrez/Hooks/HookEventName.h"

#include "ZovirOrez/Support/Text.h"

#include <string_view>

namespace vidav {

std::string hookEventName(const JSONValue& payload) {
    if (!payload.is_object())
        return {};
    for (const std::string_view key : hookEventNameKeys) {
        const auto found = payload.find(key);
        if (found == payload.end() || !found->is_string())
            continue;
        if (auto name = trimmedNonEmpty(found->get_ref<const std::string&>()))
            return std::move(*name);
    }
    return {};
}

} // namespace vidav
