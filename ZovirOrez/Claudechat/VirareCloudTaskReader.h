// Virare's cloud tasks read out of the chat app's persisted query cache (the "virare-remote-sessions" query),
// with the one line that sums up each reading for the log.
#pragma once

#include "ZovirOrez/Claudechat/ReactQueryNavigator.h"
#include "ZovirOrez/Claudechat/V8Value.h"
#include "ZovirOrez/Claudechat/VirareCloudTask.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

struct VirareCloudTaskList {
    bool isSaved = false;               ///< the cache holds the task list query
    std::vector<VirareCloudTask> tasks; ///< ordered by sessionId
    std::int64_t unrecognisedLists = 0;
    std::int64_t rejectedRows = 0;

    friend bool operator==(const VirareCloudTaskList&, const VirareCloudTaskList&) = default;
};

/// A list that was read, or nothing that can be said this time (`silent`: leave the cards as they are).
struct VirareCloudReading {
    std::optional<VirareCloudTaskList> list;

    static VirareCloudReading silent() { return {}; }
    [[nodiscard]] bool isSilent() const { return !list; }

    friend bool operator==(const VirareCloudReading&, const VirareCloudReading&) = default;
};

class VirareCloudTaskSource {
public:
    virtual ~VirareCloudTaskSource() = default;
    [[nodiscard]] virtual VirareCloudReading reading(const ReactQueryCacheReading& cache) const = 0;
};

namespace VirareCloudTaskReader {

[[nodiscard]] VirareCloudReading reading(const ReactQueryCacheReading& cache);
[[nodiscard]] VirareCloudTaskList list(const V8Value& client);
[[nodiscard]] std::optional<VirareCloudTask> task(const V8Value& entry, std::optional<TimePoint> fetchedAt);
/// "cloud tasks read: list=…".
[[nodiscard]] std::string summaryLine(const VirareCloudReading& reading);
/// "cse_" and the id's letters and digits after "cse_" or "session_" and one "staging_"; nothing otherwise.
[[nodiscard]] std::optional<std::string> normalisedId(std::string_view raw);
/// A number of seconds (milliseconds above 1e11) since 1970 or an RFC 3339 text.
[[nodiscard]] std::optional<TimePoint> date(const V8Value& value);

} // namespace VirareCloudTaskReader

class SystemVirareCloudTaskSource final : public VirareCloudTaskSource {
public:
    [[nodiscard]] VirareCloudReading reading(const ReactQueryCacheReading& cache) const override {
        return VirareCloudTaskReader::reading(cache);
    }
};

} // namespace vidav
