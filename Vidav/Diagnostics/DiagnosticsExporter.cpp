#include "Vidav/Diagnostics/DiagnosticsExporter.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <condition_variable>
#include <mutex>

namespace vidav {

namespace {
const Logger logger("DiagnosticsExporter");
} // namespace

/// The worker's waits on the main thread, which the exporter's end releases: a read posted to a main queue
/// that no longer runs must not hold the worker, and so the exporter's destruction, for ever.
struct DiagnosticsExporter::Hops {
    std::mutex mutex;
    std::condition_variable answered;
    bool ended = false;

    /// What `read` gives on the main thread; an empty list once the exporter is ending.
    JSONValue readOnMain(MainQueue& queue, const std::function<JSONValue()>& read,
                         const std::shared_ptr<Hops>& self) {
        auto answer = std::make_shared<std::optional<JSONValue>>();
        queue.post([self, answer, read] {
            {
                const std::lock_guard lock(self->mutex);
                if (self->ended)
                    return; // what `read` reads may be gone with the exporter's owner
            }
            JSONValue value = read ? read() : JSONValue::array();
            const std::lock_guard lock(self->mutex);
            *answer = std::move(value);
            self->answered.notify_all();
        });
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return ended || answer->has_value(); });
        return answer->has_value() ? std::move(**answer) : JSONValue::array();
    }
};

DiagnosticsExporter::DiagnosticsExporter(Links links)
    : links_(std::move(links)), hops_(std::make_shared<Hops>()) {}

DiagnosticsExporter::~DiagnosticsExporter() {
    {
        const std::lock_guard lock(hops_->mutex);
        hops_->ended = true;
    }
    hops_->answered.notify_all();
    worker_.waitUntilIdle();
}

std::string DiagnosticsExporter::proposedFileName(TimePoint now) {
    return std::string(DiagnosticsArchive::folderPrefix) + DiagnosticsArchive::timeStamp(now) + ".zip";
}

void DiagnosticsExporter::exportDiagnostics() {
    if (!links_.askDestination)
        return;
    std::weak_ptr<Hops> alive = hops_;
    links_.askDestination(proposedFileName(links_.clock()), [this, alive](std::optional<std::string> path) {
        if (path && !path->empty() && alive.lock())
            exportTo(*path);
    });
}

void DiagnosticsExporter::exportTo(const std::string& destination) {
    DiagnosticsSources sources = links_.sources(links_.clock());
    MainQueue& mainQueue = links_.mainQueue;
    const std::shared_ptr<Hops> hops = hops_;
    sources.sessions = [&mainQueue, hops, read = links_.sessions] {
        return hops->readOnMain(mainQueue, read, hops);
    };
    sources.hookEvents = [&mainQueue, hops, read = links_.hookEvents] {
        return hops->readOnMain(mainQueue, read, hops);
    };
    std::weak_ptr<Hops> alive = hops_;
    worker_.async([this, alive, destination, sources = std::move(sources)] {
        auto written = DiagnosticsArchive::write(destination, sources);
        if (!written)
            logger.error("the diagnostics archive could not be written");
        links_.mainQueue.post([this, alive, destination, written = std::move(written)] {
            if (!alive.lock())
                return;
            if (written) {
                if (links_.reveal)
                    links_.reveal(destination);
            } else if (links_.showFailure) {
                const L10n& texts = L10n::shared();
                links_.showFailure(texts["export_failed_title"],
                                   texts.format("export_failed_body", {written.error()}));
            }
        });
    });
}

} // namespace vidav
