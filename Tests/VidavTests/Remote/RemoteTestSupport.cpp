#include "RemoteTestSupport.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vidav::testing {

FakeSSH::FakeSSH() : folder_("vidav-fake-ssh") {
    const std::string dir = folder_.path().string();
    writeFile(path(), "#!/bin/sh\n"
                      "printf '%s\\n' \"$@\" >> '" +
                          dir +
                          "/calls'\n"
                          "echo --end-- >> '" +
                          dir +
                          "/calls'\n"
                          "if [ \"$1\" != -N ]; then\n"
                          "  [ -f '" +
                          dir + "/command' ] && . '" + dir +
                          "/command'\n"
                          "  exit 0\n"
                          "fi\n"
                          // The forward is ssh's own work, whatever PATH the remote side is tried with.
                          "PATH=/usr/bin:/bin\n"
                          "mode=$(cat '" +
                          dir +
                          "/mode' 2>/dev/null)\n"
                          "case \"$mode\" in\n"
                          "  stderr:*) printf '%s\\n' \"${mode#stderr:}\" >&2; exec sleep 60 ;;\n"
                          "  exit:*) exit \"${mode#exit:}\" ;;\n"
                          "  signal:*) kill -s \"${mode#signal:}\" $$ ;;\n"
                          "  fail:*) printf '%s\\n' \"${mode#fail:}\" >&2; exit 255 ;;\n"
                          "  *) exec sleep 60 ;;\n"
                          "esac\n");
    std::filesystem::permissions(path(), std::filesystem::perms::owner_all);
}

void FakeSSH::setMode(const std::string& mode) const {
    writeFile(folder_.path() / "mode", mode);
}

void FakeSSH::setCommand(const std::string& shellText) const {
    writeFile(folder_.path() / "command", shellText);
}

void FakeSSH::runRemoteCommandsLocally() const {
    setCommand("eval \"last=\\${$#}\"\nexec /bin/sh -c \"$last\"\n");
}

std::vector<std::vector<std::string>> FakeSSH::calls() const {
    std::vector<std::vector<std::string>> runs;
    std::ifstream log(folder_.path() / "calls");
    std::vector<std::string> current;
    for (std::string line; std::getline(log, line);) {
        if (line == "--end--") {
            runs.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    return runs;
}

int freeLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

bool acceptsConnections(int port) {
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

bool acceptsUnixConnections(const std::string& path) {
    const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

std::vector<pid_t> descendantsOf(pid_t root) {
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
            continue;
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("PPid:")) {
                parents[std::stoi(name)] = std::stoi(line.substr(5));
                break;
            }
    }
    std::vector<pid_t> found;
    for (const auto& [pid, parent] : parents) {
        for (pid_t up = parent; up > 1;) {
            if (up == root) {
                found.push_back(pid);
                break;
            }
            const auto next = parents.find(up);
            up = next == parents.end() ? 0 : next->second;
        }
    }
    return found;
}

} // namespace vidav::testing
