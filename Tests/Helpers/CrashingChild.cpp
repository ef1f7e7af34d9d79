// A process that crashes on purpose, for the tests of the crash reports: it installs the application's own
// handler over the home it was given, as the application's start-up does, then ends by the fault its mode
// names:
//
//   segv    writes through a null pointer
//   abort   calls abort()
//
// It ends with status 2 when it is started without a known mode, and 3 when it outlived its fault.
#include "Vidav/Shell/AppVersion.h"
#include "Vidav/Shell/CrashReports.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <cstdlib>
#include <string_view>

namespace {

[[gnu::noinline]] void writeThroughNull(volatile int* target) {
    *target = 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string_view mode = argv[1];
    if (mode != "segv" && mode != "abort")
        return 2;
    vidav::CrashReports::install(vidav::CrashReports::folder(vidav::VidavHome::system().standardizedPath),
                                 vidav::AppVersion::current());
    if (mode == "segv") {
        // Read through a volatile so that the compiler cannot see the null it writes through.
        volatile int* volatile target = nullptr;
        writeThroughNull(target);
    } else
        std::abort();
    return 3;
}
