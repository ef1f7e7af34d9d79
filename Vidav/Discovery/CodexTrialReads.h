// What the sweep asks before it takes a restored Codex terminal card away: whether the card is still on
// trial, and whether the rows or the processes prove it live. The proof of life of restored Codex cards
// answers.
#pragma once

#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <map>
#include <optional>
#include <string>

namespace vidav {

class CodexTrialReads : public virtual PortProvider {
public:
    using RowsBySession = std::map<std::string, HerdrWitnessAgent>;

    virtual ~CodexTrialReads() = default;
    virtual bool onTrial(const std::string& sessionId) const = 0;
    /// A local Codex terminal card proven live now, by the roster `rows` (joined when absent) or the
    /// processes.
    virtual bool provenLive(const std::string& sessionId, const std::optional<RowsBySession>& rows,
                            TimePoint now) = 0;
};

} // namespace vidav
