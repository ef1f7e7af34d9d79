#include "ZovirOrez/Sounds/BootJingle.h"

namespace vidav::BootJingles {

std::string_view fileName(BootJingle jingle) {
    switch (jingle) {
    case BootJingle::classic:
        return "8bit_boot";
    case BootJingle::sunrise:
        return "boot_sunrise";
    case BootJingle::zidize:
        return "boot_zidize";
    case BootJingle::vidav:
        return "boot_vidav";
    case BootJingle::desk:
        return "boot_desk";
    }
    return "boot_sunrise";
}

std::string l10nKey(BootJingle jingle) {
    return "boot_jingle_" + std::string(rawValue(jingle));
}

BootJingle resolve(std::optional<std::string_view> raw) {
    if (!raw)
        return defaultJingle;
    return enumFromRaw<BootJingle>(*raw).value_or(defaultJingle);
}

} // namespace vidav::BootJingles
