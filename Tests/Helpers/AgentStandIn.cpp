// A process that stands in for an agent in the process-tracking tests. The tests copy it to where an agent's
// executable lives, so the process looks like the agent, and start it with one of these modes:
//
//   wait                 says "ready", then waits until it is killed
//   shell                starts "/bin/sh -c 'sleep 1000; :'", says "ready <shell pid>", then waits
//   zombie               starts a child that ends at once and is never reaped, says "ready", then waits
//   files <path>...      holds a socket pair and a pipe, then opens each path, says "ready", then waits
//
// "--folder <path>" before the mode starts it in that folder. Arguments up to a "--" are only worn for the
// process table to show (as in "codex app-server --managed-daemon -- files <lock>"); the mode follows it.
// Every descriptor it inherits beyond the first three is closed first, so what it holds open is its own. What
// it starts itself ends with it.
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void sayReadyAndWait(const std::string& rest = {}) {
    const std::string text = rest.empty() ? "ready\n" : "ready " + rest + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0)
        _exit(3);
    for (;;)
        ::pause();
}

/// A child that is killed when this process ends, so that no test leaves processes behind.
pid_t forkTied() {
    const pid_t child = ::fork();
    if (child == 0)
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return child;
}

} // namespace

int main(int argc, char** argv) {
    ::close_range(3, ~0U, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int next = 1;
    for (int index = 1; index < argc; ++index)
        if (std::string(argv[index]) == "--") {
            next = index + 1;
            break;
        }
    if (argc > next + 1 && std::string(argv[next]) == "--folder") {
        if (::chdir(argv[next + 1]) != 0)
            return 2;
        next += 2;
    }
    const std::string mode = argc > next ? argv[next] : "wait";
    if (mode == "shell") {
        // Ready only once the shell runs: until its exec the child is still a copy of this program. The
        // pipe's write end closes with that exec.
        int started[2];
        if (::pipe2(started, O_CLOEXEC) != 0)
            return 2;
        const pid_t shell = forkTied();
        if (shell == 0) {
            ::execl("/bin/sh", "sh", "-c", "sleep 1000; :", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(started[1]);
        char byte = 0;
        while (::read(started[0], &byte, 1) > 0) {
        }
        sayReadyAndWait(std::to_string(shell));
    }
    if (mode == "zombie") {
        const pid_t child = forkTied();
        if (child == 0)
            _exit(0);
        // Waited for without being reaped: it stays a zombie for as long as this process runs.
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
        sayReadyAndWait();
    }
    if (mode == "files") {
        // Standard input and error join standard output: every descriptor below the files is then a pipe or a
        // socket.
        ::dup2(STDOUT_FILENO, STDIN_FILENO);
        ::dup2(STDOUT_FILENO, STDERR_FILENO);
        int pair[2], ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0 || ::pipe(ends) != 0)
            return 2;
        for (int index = next + 1; index < argc; ++index)
            if (::open(argv[index], O_RDONLY) < 0)
                return 2;
    }
    sayReadyAndWait();
}
