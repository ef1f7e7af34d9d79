#include "Vidav/Shell/CrashReports.h"

#include "ZovirOrez/Support/WriteFully.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <span>

namespace vidav::CrashReports {
namespace {

constexpr std::string_view reportPrefix = "vidav-";
constexpr std::string_view reportSuffix = ".crash";
constexpr std::size_t secondsDigits = 12;
constexpr int backtraceDepth = 64;
/// Passes over the folder before the pruning gives up: a folder that keeps refusing the removal of its
/// oldest report must not hold the crashing process.
constexpr int pruneAttempts = 64;

/// The signals caught.
constexpr std::array<int, 5> fatalSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// What the handler reads, written only by install(), before the handler can run.
std::array<char, 4096> reportFolder{};
std::array<char, 256> versionLine{};
std::array<char, 64 * 1024> handlerStack{};
/// What each handled signal did before: the default action, or a sanitizer's report.
std::array<struct sigaction, NSIG> previousActions{};
bool previousActionsSaved = false;

/// A text built in a fixed buffer, without allocating: the handler's only way to make one.
struct FixedText {
    std::array<char, 4352> bytes{};
    std::size_t size = 0;

    void append(std::string_view text) {
        const std::size_t room = bytes.size() - 1 - size;
        const std::size_t taken = std::min(room, text.size());
        std::memcpy(bytes.data() + size, text.data(), taken);
        size += taken;
        bytes[size] = '\0';
    }
    void appendNumber(unsigned long long value, std::size_t width = 0) {
        std::array<char, 24> digits{};
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < digits.size());
        for (std::size_t pad = count; pad < width; ++pad)
            append("0");
        for (std::size_t i = count; i > 0; --i)
            append(std::string_view(&digits[i - 1], 1));
    }
    std::string_view view() const { return {bytes.data(), size}; }
    const char* c_str() const { return bytes.data(); }
};

void nameInto(FixedText& text, long long seconds, int pid) {
    text.append(reportPrefix);
    text.appendNumber(static_cast<unsigned long long>(std::max(0LL, seconds)), secondsDigits);
    text.append("-");
    text.appendNumber(static_cast<unsigned long long>(std::max(0, pid)));
    text.append(reportSuffix);
}

std::string_view signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

bool isReportName(std::string_view name) {
    return name.size() > reportPrefix.size() + reportSuffix.size() && name.starts_with(reportPrefix) &&
           name.ends_with(reportSuffix);
}

/// Whether the entry `name` of the folder is a regular file (not a folder, a link or a FIFO named like a
/// report), asking the folder only where the listing did not say.
bool isRegularEntry(int folderDescriptor, const dirent64& entry) {
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_REG;
    struct stat status {};
    return ::fstatat(folderDescriptor, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
}

/// Removes the oldest reports until there is room for one more among `kept`. Only report files count and go;
/// one that cannot be removed is passed over for the next oldest. The folder is listed with the kernel's own
/// call, which allocates nothing; names sort as their times.
void pruneOldest(int folderDescriptor) {
    // The newest report that could not be removed: it and those older are not tried again.
    FixedText refused;
    for (int attempt = 0; attempt < pruneAttempts; ++attempt) {
        if (::lseek(folderDescriptor, 0, SEEK_SET) != 0)
            return;
        std::size_t reports = 0;
        FixedText oldest;
        alignas(8) std::array<char, 8192> listing{};
        for (;;) {
            const long read = ::syscall(SYS_getdents64, folderDescriptor, listing.data(), listing.size());
            if (read <= 0)
                break;
            for (long at = 0; at < read;) {
                const auto* entry = reinterpret_cast<const dirent64*>(listing.data() + at);
                const std::string_view name(entry->d_name);
                if (isReportName(name) && isRegularEntry(folderDescriptor, *entry)) {
                    ++reports;
                    if ((refused.size == 0 || name > refused.view()) &&
                        (oldest.size == 0 || name < oldest.view())) {
                        oldest = FixedText{};
                        oldest.append(name);
                    }
                }
                at += entry->d_reclen;
            }
        }
        if (reports < kept || oldest.size == 0)
            return;
        if (::unlinkat(folderDescriptor, oldest.c_str(), 0) != 0)
            refused = oldest;
    }
}

using FolderPath = std::array<char, 4096>;

/// Makes the folder and the folders above it that are missing (the home's ".vidav" may not be there yet).
void makeFolders(FolderPath& path) {
    for (std::size_t at = 1; at < path.size() && path[at] != '\0'; ++at) {
        if (path[at] != '/')
            continue;
        path[at] = '\0';
        (void)::mkdir(path.data(), 0700);
        path[at] = '/';
    }
    (void)::mkdir(path.data(), 0700);
}

void writeReport(int signal) {
    if (reportFolder[0] == '\0')
        return;
    // The folders are made on a copy of the path: the shared one is never written after install().
    FolderPath folder = reportFolder;
    makeFolders(folder);
    const int folderDescriptor = ::open(folder.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0)
        return;
    pruneOldest(folderDescriptor);

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    FixedText name;
    nameInto(name, now.tv_sec, static_cast<int>(::getpid()));
    const int report =
        ::openat(folderDescriptor, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    ::close(folderDescriptor);
    if (report < 0)
        return;

    FixedText header;
    header.append("Signal: ");
    header.appendNumber(static_cast<unsigned long long>(signal));
    header.append(" (");
    header.append(signalName(signal));
    header.append(")\n");
    header.append(versionLine.data());
    header.append("Process: ");
    header.appendNumber(static_cast<unsigned long long>(::getpid()));
    header.append("\nTime: ");
    header.appendNumber(static_cast<unsigned long long>(now.tv_sec));
    header.append(" seconds since 1970\nBacktrace:\n");
    writeFully(report, header.view());
    std::array<void*, backtraceDepth> frames{};
    const int depth = ::backtrace(frames.data(), backtraceDepth);
    ::backtrace_symbols_fd(frames.data(), depth, report);
    ::close(report);
}

/// The thread writing the report (0 before any): one report per crash, whichever thread's signal came first.
std::atomic<long> reportingThread{0};
/// Set once that report is written, so a thread that waited for it goes on.
std::atomic<bool> reported{false};
/// How long a thread struck while another writes the report waits for it, in steps of ten milliseconds.
constexpr int reportWaitSteps = 500;

void restorePreviousActions() {
    for (const int each : fatalSignals)
        (void)::sigaction(each, &previousActions[static_cast<std::size_t>(each)], nullptr);
}

void onFatalSignal(int signal) {
    const int savedErrno = errno;
    const long thread = ::syscall(SYS_gettid);
    long noWriter = 0;
    if (!reportingThread.compare_exchange_strong(noWriter, thread)) {
        if (noWriter != thread) {
            // Another thread crashed first and is writing the report; its signal ends the process once the
            // report is written. Should it not, this one goes on to end the process itself.
            for (int step = 0; step < reportWaitSteps && !reported.load(); ++step) {
                const timespec pause{0, 10'000'000};
                ::nanosleep(&pause, nullptr);
            }
        }
        // A second signal on the writing thread itself (a fault while writing) ends the process at once.
        restorePreviousActions();
        errno = savedErrno;
        std::raise(signal);
        return;
    }
    writeReport(signal);
    reported.store(true);
    // Only the first fatal signal is reported: every handled signal goes back to what it did before, so that
    // a second one (the abort that ends a sanitizer's report, say) ends the process without a report. Not
    // before the report is written: another thread's fault meanwhile would end the process without it.
    restorePreviousActions();
    errno = savedErrno;
    // The signal ends the process as it would have without us: once this handler returns it is delivered
    // again, to what handled it before.
    std::raise(signal);
}

void copyInto(std::span<char> target, std::string_view text) {
    const std::size_t taken = std::min(target.size() - 1, text.size());
    std::memcpy(target.data(), text.data(), taken);
    target[taken] = '\0';
}

} // namespace

std::string folder(std::string_view home) {
    return std::string(home) + "/.vidav/crash-reports";
}

std::string reportName(long long seconds, int pid) {
    FixedText name;
    nameInto(name, seconds, pid);
    return std::string(name.view());
}

bool install(std::string_view folderPath, std::string_view version) {
    copyInto(reportFolder, folderPath);
    copyInto(versionLine, "Version: " + std::string(version) + "\n");
    // The unwinder is loaded at its first use, which allocates: that first use is here, not in the handler.
    std::array<void*, 4> warmUp{};
    (void)::backtrace(warmUp.data(), static_cast<int>(warmUp.size()));

    stack_t stack{};
    stack.ss_sp = handlerStack.data();
    stack.ss_size = handlerStack.size();
    bool installed = ::sigaltstack(&stack, nullptr) == 0;
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (const int signal : fatalSignals) {
        // A later installation keeps what the first one found, which is not this handler.
        struct sigaction* previous =
            previousActionsSaved ? nullptr : &previousActions[static_cast<std::size_t>(signal)];
        installed = ::sigaction(signal, &action, previous) == 0 && installed;
    }
    previousActionsSaved = true;
    return installed;
}

} // namespace vidav::CrashReports
