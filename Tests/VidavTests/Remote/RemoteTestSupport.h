// A stand-in for ssh that logs its arguments and acts as the test tells it. pumpUntil (the hook server's
// harness) drives the main queue until work posted from the I/O thread has arrived.
#pragma once

#include "../HookServer/HookServerHarness.h"
#include "TestSupport.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vidav::testing {

/// An executable shell script in a temporary folder. Each run appends its arguments, one a line, and a line
/// "--end--" to the call log. A run whose first argument is "-N" (a forward) then does what the mode file
/// says: "stderr:<text>" writes the text to standard error and stays, "exit:<n>" exits with n, "fail:<text>"
/// writes the text to standard error and exits with 255, "stay" stays
/// until it is terminated. Every other run (a cleanup or a command) runs the command file's shell text.
class FakeSSH {
public:
    FakeSSH();

    std::filesystem::path path() const { return folder_.path() / "ssh"; }
    void setMode(const std::string& mode) const;
    void setCommand(const std::string& shellText) const;
    /// The argument lists of the runs so far.
    std::vector<std::vector<std::string>> calls() const;

private:
    TemporaryDirectory folder_;
};

} // namespace vidav::testing
