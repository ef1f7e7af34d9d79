// The diagnostics export as the user starts it: where to save, the archive built off the main thread, then
// the file shown in the file manager or the reason it failed.
#pragma once

#include "Vidav/Diagnostics/DiagnosticsArchive.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/SerialQueue.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class MainQueue;

/// Holds nothing between exports: each one asks, builds and reports on its own. Two may run at once.
class DiagnosticsExporter {
public:
    struct Links {
        MainQueue& mainQueue;
        std::function<TimePoint()> clock;
        /// Asks where to save, proposing a file name; `answer` gets the path, or nothing when the user
        /// cancels.
        std::function<void(const std::string& proposedName,
                           std::function<void(std::optional<std::string> path)> answer)>
            askDestination;
        /// What the archive reads, taken on the main thread when the user has chosen; its two readers are set
        /// by the exporter.
        std::function<DiagnosticsSources(TimePoint now)> sources;
        /// The session summaries and hook events, read on the main thread.
        std::function<JSONValue()> sessions;
        std::function<JSONValue()> hookEvents;
        /// Shows the written file in the file manager.
        std::function<void(const std::string& path)> reveal;
        /// Shows that the export failed: a title and the reason.
        std::function<void(const std::string& title, const std::string& body)> showFailure;
    };

    explicit DiagnosticsExporter(Links links);
    /// Waits for an archive being built; its reading of the state is answered with empty lists.
    ~DiagnosticsExporter();
    DiagnosticsExporter(const DiagnosticsExporter&) = delete;
    DiagnosticsExporter& operator=(const DiagnosticsExporter&) = delete;

    /// "Quillmere-Diagnostics-" + the time stamp + ".zip".
    static std::string proposedFileName(TimePoint now);

    /// Main thread. Asks where to save; nothing more happens when the user cancels.
    void exportDiagnostics();
    /// Main thread. Builds the archive at `destination` on the worker, then reveals it or shows the failure.
    void exportTo(const std::string& destination);

private:
    struct Hops;

    Links links_;
    std::shared_ptr<Hops> hops_;
    // A thread of its own: the archive waits for the system log's reader, a child given seconds.
    SerialQueue worker_{"diagnostics", SerialQueue::Threads::own};
};

} // namespace vidav
