// The checks every table of an enumeration stored by name passes (`enumNames`, Support/EnumText.h): each case
// has one name, which reads back as that case, and no other text reads as any case. Each test binary lists
// the enumerations of its own layer, in namespace vidav::testing:
//
//     INSTANTIATE_TYPED_TEST_SUITE_P(Core, StoredEnumeration, CoreStoredEnumerations);
//
// A table is the only place that spells the names, so the checks read the table rather than a copy of it.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <type_traits>

namespace vidav::testing {

template <typename Enum> class StoredEnumeration : public ::testing::Test {};
TYPED_TEST_SUITE_P(StoredEnumeration);

TYPED_TEST_P(StoredEnumeration, EveryCaseHasOneNameThatReadsBackAsIt) {
    using Enum = TypeParam;
    const auto& table = enumNames(Enum{});
    std::set<std::string_view> names;
    std::set<std::underlying_type_t<Enum>> values;
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_FALSE(row.name.empty());
        EXPECT_TRUE(names.insert(row.name).second) << "two cases share the name";
        EXPECT_TRUE(values.insert(static_cast<std::underlying_type_t<Enum>>(row.value)).second)
            << "one case has two names";
        EXPECT_EQ(rawValue(row.value), row.name);
        EXPECT_EQ(enumFromRaw<Enum>(row.name), row.value);
    }
    // The cases are numbered from 0 without gaps, so a table that covers the count covers every case
    // before the last one it names.
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(*values.begin(), 0);
    EXPECT_EQ(static_cast<std::size_t>(*values.rbegin()), table.size() - 1);
}

TYPED_TEST_P(StoredEnumeration, OtherTextReadsAsNoCase) {
    using Enum = TypeParam;
    for (const auto& row : enumNames(Enum{})) {
        const std::string name(row.name);
        // The name with its first letter in the other case: names compare exactly.
        std::string otherCase = name;
        const auto first = static_cast<unsigned char>(otherCase[0]);
        otherCase[0] = static_cast<char>(std::isupper(first) ? std::tolower(first) : std::toupper(first));
        for (const std::string& other : {otherCase, " " + name, name + " ", name + "s", std::string()})
            EXPECT_EQ(enumFromRaw<Enum>(other), std::nullopt) << '"' << other << '"';
    }
}

REGISTER_TYPED_TEST_SUITE_P(StoredEnumeration, EveryCaseHasOneNameThatReadsBackAsIt, OtherTextReadsAsNoCase);

} // namespace vidav::testing
