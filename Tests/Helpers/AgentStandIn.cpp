// A process that stands in for an agent in the process-tracking tests. The tests copy it to where an agent's
// executable lives, so the process looks like the agent, and start it with one of these modes:
//
//   wait                 says "ready", then waits until it is killed or its standard input closes
//   shell                starts "/bin/sh -c 'sleep 1000; :'", says "ready <shell pid>", then waits
//   zombie               starts a child that ends at once and is never reaped, says "ready", then waits
//   files <path>...      holds a socket pair and a pipe, then opens each path, says "ready", then waits
//
// Every descriptor it inherits beyond the first three is closed first, so what it holds open is its own.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void say(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0)
        _exit(3);
}

int waitForEnd() {
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    ::close_range(3, ~0U, 0);
    const std::string mode = argc > 1 ? argv[1] : "wait";
    if (mode == "shell") {
        const pid_t shell = ::fork();
        if (shell == 0) {
            ::execl("/bin/sh", "sh", "-c", "sleep 1000; :", static_cast<char*>(nullptr));
            _exit(127);
        }
        say("ready " + std::to_string(shell));
        return waitForEnd();
    }
    if (mode == "zombie") {
        const pid_t child = ::fork();
        if (child == 0)
            _exit(0);
        // Not reaped: it stays a zombie for as long as this process runs.
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
        say("ready");
        return waitForEnd();
    }
    if (mode == "files") {
        // Standard error joins standard output: every descriptor below the files is then a pipe or a socket.
        ::dup2(STDOUT_FILENO, STDERR_FILENO);
        int pair[2], ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0 || ::pipe(ends) != 0)
            return 2;
        for (int index = 2; index < argc; ++index)
            if (::open(argv[index], O_RDONLY) < 0)
                return 2;
        say("ready");
        return waitForEnd();
    }
    say("ready");
    return waitForEnd();
}
