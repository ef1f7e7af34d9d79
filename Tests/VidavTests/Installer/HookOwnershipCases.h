#pragma once

// One table of hook commands and who wrote each: this desktop's installer ("local"), the remote install
// ("remote"), or the user ("none"). Both rules of what is ours (HookId::isOurs, HookId::isOursRemote) are
// held against it.

#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vidav::testing {

struct HookOwnershipCase {
    std::string command;
    std::string owner;
};

inline std::filesystem::path hookOwnershipFile() {
    return std::filesystem::path(paths::ownFixtures) / "HookOwnership" / "commands.json";
}

inline std::vector<HookOwnershipCase> hookOwnershipCases() {
    std::vector<HookOwnershipCase> cases;
    const auto table = parseJSON(readFile(hookOwnershipFile()));
    EXPECT_TRUE(table && table->is_array()) << hookOwnershipFile();
    if (!table || !table->is_array())
        return cases;
    for (const JSONValue& row : *table)
        cases.push_back({row.value("command", ""), row.value("owner", "")});
    EXPECT_GE(cases.size(), 10u) << "the table is read from " << hookOwnershipFile();
    return cases;
}

} // namespace vidav::testing
