// What a stopped turn hides: the newest error in the transcript's tail, read as a usage-limit stall, a wait
// on the provider's servers, a failure, or nothing (the finish was clean).
#pragma once

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Session/TailErrorRecord.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace vidav {

struct SessionSnapshot;

namespace StatusDriverSniff {

/// How much earlier than the card's current status bucket an error may be stamped and still count for it:
/// the transcript carries the agent's clock, the card the application's.
inline constexpr Duration sniffErrorClockSkew = std::chrono::seconds(30);

/// The host's reader of a transcript's newest error record, absent when there is none.
using TailErrorReader = std::function<std::optional<TailErrorRecord>(const std::string& transcriptPath)>;

/// Whether `record` happened in the card's current episode: it has no time, or its time is at or after the
/// card entered its bucket less `sniffErrorClockSkew`.
bool errorBelongsToCurrentEpisode(const TailErrorRecord& record, const SessionSnapshot& session);

/// A stall for a "rate limit" record with a sentence that is not blank; stamped with the record's time, else
/// the clock's.
std::optional<LimitStall> limitStall(const TailErrorRecord& record, const VidavClock& clock);

/// A wait for a "server error" record, with or without a sentence; stamped like `limitStall`.
std::optional<ServerWait> serverWait(const TailErrorRecord& record, const VidavClock& clock);

/// The one engine input a sniff of `session` (absent when the card is gone) gives: a stall, a wait or a
/// failure from an error of the current episode, else the confirmation that the finish was clean. The
/// transcript is read only for a card with a transcript path.
///
/// The confirmation may move a card from any status, so the answer must reach the engine in the same
/// main-thread turn as the question; were the read ever made asynchronous, the answer would first have to
/// check that the card has not opened an ask meanwhile.
StatusInput sniffInput(const SessionSnapshot* session, const TailErrorReader& tailError,
                       const VidavClock& clock);

} // namespace StatusDriverSniff
} // namespace vidav
