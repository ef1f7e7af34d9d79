#include "Vidav/Qt/Shell/TerminationSignalWatch.h"

#include "Vidav/Shell/TerminationSignals.h"

#include <QCoreApplication>

#include <cstdio>

namespace vidav {

TerminationSignalWatch::TerminationSignalWatch(int readEnd) {
    if (readEnd < 0) {
        std::fprintf(stderr, "vidav: cannot watch for termination signals\n");
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [readEnd] {
        if (!TerminationSignals::drain(readEnd).empty())
            QCoreApplication::quit();
    });
}

TerminationSignalWatch::~TerminationSignalWatch() = default;

} // namespace vidav
