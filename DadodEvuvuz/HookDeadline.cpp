#include "DadodEvuvuz/HookDeadline.h"

#include "DadodEvuvuz/ProcessAncestry.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <sys/time.h>
#include <unistd.h>

namespace vidav::HookDeadline {
namespace {

// Read by the signal handler: lock-free atomics only.
std::atomic<const BridgeDebugLog*> installedLog{nullptr};
std::atomic<Stage> currentStage{Stage::readingInput};
static_assert(std::atomic<const BridgeDebugLog*>::is_always_lock_free);
static_assert(std::atomic<Stage>::is_always_lock_free);

extern "C" void endOnDeadline(int) {
    if (const std::int32_t child = runningCommandChild.load(); child > 0)
        ::kill(child, SIGKILL);
    if (const BridgeDebugLog* debugLog = installedLog.load())
        debugLog->appendInSignalHandler(expiryLine(currentStage.load()));
    ::_exit(0);
}

} // namespace

std::string_view expiryLine(Stage stage) {
    switch (stage) {
    case Stage::readingInput:
        return "deadline hit reading stdin, dropping";
    case Stage::parsingInput:
        return "deadline hit parsing stdin, dropping";
    case Stage::findingOrigin:
        return "deadline hit reading the process ancestry, dropping";
    case Stage::probingTerminal:
        return "deadline hit probing the terminal, dropping";
    case Stage::sending:
        return "deadline hit connecting or sending, dropping";
    case Stage::readingReply:
        return "deadline hit waiting for the reply";
    }
    return "deadline hit, dropping";
}

void install(const BridgeDebugLog& debugLog) {
    installedLog.store(&debugLog);
    struct sigaction action {};
    action.sa_handler = endOnDeadline;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
}

void arm(std::chrono::microseconds limit) {
    // A zero time disarms the timer, so a limit already spent becomes the shortest one instead.
    const long long micros = std::max<long long>(limit.count(), 1);
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(micros / 1'000'000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

void cancel() {
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
}

void enter(Stage stage) {
    currentStage.store(stage);
}

} // namespace vidav::HookDeadline
