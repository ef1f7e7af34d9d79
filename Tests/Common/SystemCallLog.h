// A record of the few system calls whose effect no test can see afterwards: whether a file or a folder was
// flushed to disk, and whether the process-wide file-creation mask was changed. A test binary that uses it
// takes its definitions of umask, fsync, rename and link in place of the C library's; each still makes the
// real call, so the code under test behaves as it does unwatched.
#pragma once

#include <string>
#include <vector>

namespace vidav::testing {

/// Records, from every thread, while it exists. One at a time.
class SystemCallLog {
public:
    struct Call {
        /// "umask", "fsync", "rename" or "link".
        std::string name;
        /// The path the call named, or the one its descriptor names (its /proc/self/fd link); for "umask" the
        /// mask asked for, in octal.
        std::string path;
        /// The second path of "rename" and "link".
        std::string to;
        bool operator==(const Call&) const = default;
    };

    SystemCallLog();
    ~SystemCallLog();
    SystemCallLog(const SystemCallLog&) = delete;
    SystemCallLog& operator=(const SystemCallLog&) = delete;

    std::vector<Call> calls() const;
    /// The calls named `name`, in order.
    std::vector<Call> calls(const std::string& name) const;
    /// Whether the last rename or link onto `target` moved a file flushed before it, and was followed by a
    /// flush of the folder holding `target`: what a crash at any moment needs to find either file whole.
    bool placedDurably(const std::string& target) const;
};

} // namespace vidav::testing
