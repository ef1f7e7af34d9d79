#include "ZovirOrez/Status/SideEffect.h"

#include <type_traits>

namespace vidav {

std::string describe(const SideEffect& effect) {
    return std::visit(
        [](const auto& e) -> std::string {
            using Case = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<Case, SideEffect::PlaySound>)
                return "playSound(" + e.eventName + ")";
            if constexpr (std::is_same_v<Case, SideEffect::TryMonitorSession>) {
                return "tryMonitorSession(" + e.sessionId + ")";
            }
            if constexpr (std::is_same_v<Case, SideEffect::StopMonitor>)
                return "stopMonitor(" + e.sessionId + ")";
            if constexpr (std::is_same_v<Case, SideEffect::RemoveSession>)
                return "removeSession(" + e.sessionId + ")";
            if constexpr (std::is_same_v<Case, SideEffect::EnqueueCompletion>) {
                return "enqueueCompletion(" + e.sessionId + ")";
            }
            if constexpr (std::is_same_v<Case, SideEffect::SetActiveSession>) {
                return "setActiveSession(" + e.sessionId.value_or("nil") + ")";
            }
            if constexpr (std::is_same_v<Case, SideEffect::SniffTranscriptTail>) {
                return "sniffTranscriptTail(" + e.sessionId + ")";
            }
        },
        effect.value);
}

} // namespace vidav
