#include "Vidav/Qt/Creatures/MascotInputsMap.h"

namespace vidav {

namespace {

QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

QString text(const std::optional<std::string>& value) {
    return value ? QString::fromStdString(*value) : QString();
}

} // namespace

QVariantMap mascotInputsMap(const SessionSnapshot* session, bool sealed,
                            const std::optional<std::string>& sessionKey) {
    const MascotSessionInputs inputs =
        session != nullptr ? mascotSessionInputs(*session, sealed) : MascotSessionInputs{};
    return {{"status", text(rawValue(inputs.status))},
            {"overlay", text(rawValue(inputs.overlay))},
            {"sessionKey", text(sessionKey)},
            {"projectKey", text(inputs.projectKey)},
            {"paneKey", text(inputs.paneKey)}};
}

} // namespace vidav
