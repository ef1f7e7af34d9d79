#include "ZovirOrez/Support/EnumText.h"

#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"
#include "ZovirOrez/ClaudeCensus/ClaudeAgentListProbe.h"
#include "ZovirOrez/Herdr/HerdrAgent.h"
#include "ZovirOrez/Session/SessionRestPhase.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/SessionList/PanelTerm.h"
#include "ZovirOrez/Status/StatusRemovalReason.h"
#include "ZovirOrez/Theme/ThemeFontRole.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <type_traits>

namespace vidav {
namespace {

// Every enumeration stored by name. Its table is the only place that spells the names, so the test reads
// the table rather than a copy of it.
template <typename Enum> class StoredEnumeration : public ::testing::Test {};
using StoredEnumerations =
    ::testing::Types<AgentActivity, PromptKind, PromptOrigin, LimitStall::Source, ServerWait::Source,
                     SessionTitleSource, SessionRestPhase, ClaudeAgentList::Activity,
                     ClaudeAgentList::DecodeError, ClaudeAgentListProbeFailure, CodexTerminalRule::HookHost,
                     PanelTerm, StatusRemovalReason, ThemeFontRole, HerdrAgent::SessionRefKind>;
TYPED_TEST_SUITE(StoredEnumeration, StoredEnumerations);

TYPED_TEST(StoredEnumeration, EveryCaseHasOneNameThatReadsBackAsIt) {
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

TYPED_TEST(StoredEnumeration, OtherTextReadsAsNoCase) {
    using Enum = TypeParam;
    for (const auto& row : enumNames(Enum{})) {
        const std::string name(row.name);
        std::string upper = name;
        upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
        for (const std::string& other : {upper, " " + name, name + " ", name + "s", std::string()})
            EXPECT_EQ(enumFromRaw<Enum>(other), std::nullopt) << '"' << other << '"';
    }
}

TEST(EnumText, AValueOutsideTheTableHasNoName) {
    EXPECT_EQ(rawValue(static_cast<PromptKind>(7)), "");
}

} // namespace
} // namespace vidav
