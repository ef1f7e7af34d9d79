// A process that crashes on purpose, for the tests of the crash reports: it installs the application's own
// handler over the home it was given, as the application's start-up does, then ends by the fault its mode
// names:
//
//   segv             writes through a null pointer
//   abort            calls abort()
//   overflow-pool    recurses without end on a thread of the application's worker pool, overflowing its stack
//   segv-together    writes through a null pointer on two threads at once
//
// It ends with status 2 when it is started without a known mode, and 3 when it outlived its fault.
#include "Vidav/Shell/AppVersion.h"
#include "Vidav/Shell/CrashReports.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/WorkerPool.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

[[gnu::noinline]] void writeThroughNull(volatile int* target) {
    *target = 1;
}

void writeThroughNull() {
    // Read through a volatile so that the compiler cannot see the null it writes through.
    volatile int* volatile target = nullptr;
    writeThroughNull(target);
}

/// A depth never reached, which the compiler cannot know: the recursion has an end it never comes to.
volatile int unreachedDepth = -1;

[[gnu::noinline]] int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == unreachedDepth)
        return 0;
    return recurse(depth + 1) + frame[0];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string_view mode = argv[1];
    if (mode != "segv" && mode != "abort" && mode != "overflow-pool" && mode != "segv-together")
        return 2;
    vidav::CrashReports::install(vidav::CrashReports::folder(vidav::VidavHome::system().standardizedPath),
                                 vidav::AppVersion::current());
    if (mode == "segv") {
        writeThroughNull();
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "overflow-pool") {
        vidav::WorkerPool::shared().post([] { (void)recurse(0); });
    } else {
        // Both threads wait at the line, then fault in the same moment.
        std::atomic<int> ready{0};
        const auto faulting = [&ready] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            writeThroughNull();
        };
        std::thread(faulting).detach();
        std::thread(faulting).detach();
    }
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 3;
}
