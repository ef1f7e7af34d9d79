#include "RemoteTestSupport.h"

#include <fstream>
#include <sstream>
#include <thread>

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
                          "mode=$(cat '" +
                          dir +
                          "/mode' 2>/dev/null)\n"
                          "case \"$mode\" in\n"
                          "  stderr:*) printf '%s\\n' \"${mode#stderr:}\" >&2; exec sleep 60 ;;\n"
                          "  exit:*) exit \"${mode#exit:}\" ;;\n"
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

} // namespace vidav::testing
