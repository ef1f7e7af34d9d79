// The transcript reads the application state asks for. Stand-in: follows and reads nothing until the
// transcript readers arrive.
#pragma once

#include "ZovirOrez/Transcripts/TailErrorRecord.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vidav {

class TranscriptFeed {
public:
    virtual ~TranscriptFeed() = default;
    /// The newest API or rate-limit error record in the last `maxBytes` of the transcript.
    virtual std::optional<TailErrorRecord> tailError(const std::string& path, std::size_t maxBytes) {
        (void)path;
        (void)maxBytes;
        return std::nullopt;
    }
    /// Stops following the session's transcript.
    virtual void detach(const std::string& sessionId) { (void)sessionId; }
    /// An event landed on the card (a freshly minted card starts being followed).
    virtual void eventLanded(const std::string& sessionId, bool cardMintedByThisEvent) {
        (void)sessionId;
        (void)cardMintedByThisEvent;
    }
};

} // namespace vidav
