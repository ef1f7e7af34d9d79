// Which Virare agent-mode sessions of the desktop chat app wrote their audit log recently, found in the app's
// session tree. Read, never written.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// One live session: its log and where its sidecar is (or would be).
struct VirareAuditSessionHandle {
    /// The session's identifier: its folder's or sidecar's name after "local_" (and before ".json").
    std::string sessionUUID;
    std::string auditPath;
    /// The audit log's modification time.
    TimePoint modifiedAt;
    /// Always "<root>/<A>/<B>/local_<uuid>.json", whether or not the file exists.
    std::string sidecarPath;

    bool operator==(const VirareAuditSessionHandle&) const = default;
};

/// The source of live sessions; tests stand in for the file system.
class VirareAuditProbe {
public:
    virtual ~VirareAuditProbe() = default;
    virtual std::vector<VirareAuditSessionHandle> liveAuditSessions(TimePoint now) const = 0;
};

/// The session tree on disk: "<root>/<A>/<B>/local_<uuid>/audit.jsonl" beside
/// "<root>/<A>/<B>/local_<uuid>.json", any names for A and B.
class SystemVirareAuditProbe final : public VirareAuditProbe {
public:
    /// A log last written this long ago or longer is not live.
    static constexpr std::chrono::seconds freshnessWindow{1800};

    /// The chat app's "local-agent-mode-sessions" folder in its support folder.
    static std::string sessionsRoot();

    /// A probe of `sessionsRoot()`.
    SystemVirareAuditProbe();
    explicit SystemVirareAuditProbe(std::string root) : root_(std::move(root)) {}

    const std::string& root() const { return root_; }

    /// The sessions whose log was written less than `freshnessWindow` before `now` (or after it): in the
    /// listing order of the two folder levels, by UUID within one folder; one UUID under two folders is two
    /// handles. An unreadable folder, a missing log or a missing date leaves its session out; never fails.
    std::vector<VirareAuditSessionHandle> liveAuditSessions(TimePoint now) const override;

    /// The folder an older chat app names a session's logs by: the first group of a lower-case UUID of the
    /// form 8-4-4-4-12; absent for any other text.
    static std::optional<std::string> shortFolderName(std::string_view uuid);

private:
    std::string root_;
};

} // namespace vidav
