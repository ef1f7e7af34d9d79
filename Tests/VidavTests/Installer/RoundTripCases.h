// The user's files that both paths of the installer (this machine's files and a remote host's) must keep as
// written, read from Tests/Fixtures/RoundTrip/: one folder per case with the file as the user left it
// ("before") and "case.json", which says the file's kind, the agents it is limited to, whether it is a link
// into another folder, and whether the install places our entries or refuses. check.py beside them judges a
// result with the agents' own readers.
#pragma once

#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vidav::testing {

struct RoundTripCase {
    std::string name;
    std::string kind;                ///< "json", "jsonc", "toml" or "yaml"
    std::vector<std::string> agents; ///< empty: every agent whose file is of the kind
    bool link = false;
    bool placed = true; ///< false: the install refuses and writes nothing
    /// Per agent, why its uninstall gives the user's values back but not their bytes.
    std::map<std::string, std::string> knownLimits;
    std::string before;

    bool appliesTo(std::string_view source) const {
        return agents.empty() || std::ranges::find(agents, source) != agents.end();
    }
};

inline std::filesystem::path roundTripFolder() {
    return std::filesystem::path(paths::ownFixtures) / "RoundTrip";
}

inline std::vector<RoundTripCase> roundTripCases() {
    std::vector<RoundTripCase> cases;
    for (const auto& entry : std::filesystem::directory_iterator(roundTripFolder())) {
        if (!entry.is_directory())
            continue;
        const auto spec = parseJSON(readFile(entry.path() / "case.json"));
        EXPECT_TRUE(spec && spec->is_object()) << entry.path();
        if (!spec || !spec->is_object())
            continue;
        RoundTripCase c;
        c.name = entry.path().filename().string();
        c.kind = spec->value("kind", "");
        if (spec->contains("agents"))
            for (const JSONValue& agent : (*spec)["agents"])
                c.agents.push_back(agent.get<std::string>());
        c.link = spec->value("link", false);
        c.placed = spec->value("install", "") == "placed";
        if (spec->contains("known limits"))
            for (const auto& [agent, why] : (*spec)["known limits"].items())
                c.knownLimits[agent] = why.get<std::string>();
        c.before = readFile(entry.path() / "before");
        cases.push_back(std::move(c));
    }
    std::ranges::sort(cases, {}, &RoundTripCase::name);
    EXPECT_GE(cases.size(), 20u) << "the table is read from " << roundTripFolder();
    return cases;
}

/// Puts the case's file at `path`: the file itself, or a link to it in "dotfiles/" under `home`. Gives
/// where the bytes live.
inline std::filesystem::path placeRoundTripFile(const RoundTripCase& c, const std::filesystem::path& path,
                                                const std::filesystem::path& home) {
    std::filesystem::create_directories(path.parent_path());
    if (!c.link) {
        writeFile(path, c.before);
        return path;
    }
    const std::filesystem::path target = home / "dotfiles" / (c.name + "-" + path.filename().string());
    std::filesystem::create_directories(target.parent_path());
    writeFile(target, c.before);
    std::filesystem::create_symlink(target, path);
    return target;
}

/// check.py's verdict on `after` ("ok" or what broke); entries holding one of `markers` are ours, and with
/// `removed` none may be left.
inline std::string judgeRoundTrip(const RoundTripCase& c, const std::string& after,
                                  const std::vector<std::string>& markers, bool removed = false) {
    TemporaryDirectory folder("vidav-round-trip");
    writeFile(folder.path() / "before", c.before);
    writeFile(folder.path() / "after", after);
    std::vector<std::string> arguments{
        (roundTripFolder() / "check.py").string(), removed ? c.kind + "/removed" : c.kind,
        (folder.path() / "before").string(), (folder.path() / "after").string()};
    arguments.insert(arguments.end(), markers.begin(), markers.end());
    const CapturedRun run =
        runCaptured({"/usr/bin/python3", std::move(arguments), environmentWith("", std::nullopt)}, 60);
    std::string verdict = run.standardOutput + run.standardError;
    while (verdict.ends_with('\n'))
        verdict.pop_back();
    return verdict;
}

} // namespace vidav::testing
