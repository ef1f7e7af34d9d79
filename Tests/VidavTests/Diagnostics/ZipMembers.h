// A zip read back as a support engineer's tools read it: Python's zipfile checks it and gives its members.
#pragma once

#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vidav::testing {

/// Every member of the zip at `path` as Python's zipfile reads it, its integrity checked: name to text, in
/// the archive's order.
inline std::vector<std::pair<std::string, std::string>> zipMembers(const std::filesystem::path& path) {
    const CapturedRun run =
        runCaptured({"/usr/bin/python3",
                     {"-c",
                      "import json, sys, zipfile\n"
                      "z = zipfile.ZipFile(sys.argv[1])\n"
                      "assert z.testzip() is None\n"
                      "print(json.dumps([[i.filename, z.read(i).decode('utf-8')] for i in z.infolist()]))\n",
                      path.string()},
                     environmentWith({})},
                    20);
    EXPECT_EQ(run.status, 0) << run.standardError;
    std::vector<std::pair<std::string, std::string>> members;
    const auto parsed = parseJSON(run.standardOutput);
    if (!parsed)
        return members;
    for (const JSONValue& pair : *parsed)
        members.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    return members;
}

} // namespace vidav::testing
