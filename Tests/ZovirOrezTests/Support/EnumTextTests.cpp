#include "ZovirOrez/Support/EnumText.h"

#include "StoredEnumerationContract.h"
#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"
#include "ZovirOrez/ClaudeCensus/ClaudeAgentListProbe.h"
#include "ZovirOrez/Claudechat/ClaudechatReadReport.h"
#include "ZovirOrez/Claudechat/VirareCloudTask.h"
#include "ZovirOrez/Herdr/HerdrAgent.h"
#include "ZovirOrez/Hooks/CanonicalEvent.h"
#include "ZovirOrez/Session/SessionRestPhase.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/SessionList/PanelTerm.h"
#include "ZovirOrez/SessionList/ZidizeSurface.h"
#include "ZovirOrez/Sounds/BootJingle.h"
#include "ZovirOrez/Status/StatusRemovalReason.h"
#include "ZovirOrez/Theme/ThemeFontRole.h"
#include "ZovirOrez/Transcripts/CodexPermissionAsk.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

// Every enumeration of the core stored by name; the application's are listed in its own test binary.
using CoreStoredEnumerations = ::testing::Types<
    AgentActivity, PromptKind, PromptOrigin, LimitStall::Source, ServerWait::Source, SessionTitleSource,
    SessionRestPhase, ClaudeAgentList::Activity, ClaudeAgentList::DecodeError, ClaudeAgentListProbeFailure,
    CodexTerminalRule::HookHost, PanelTerm, StatusRemovalReason, ThemeFontRole, HerdrAgent::SessionRefKind,
    CanonicalEvent, NotchAnimation, CodexPermissionKind, MeterProvider, LimitsSource,
    ClaudechatReadSummary::Store, ClaudechatReadSummary::Shape, VirareCloudTask::LiveStatus, BootJingle>;

} // namespace

// The suite's own namespace, as gtest requires.
namespace testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Core, StoredEnumeration, CoreStoredEnumerations);
} // namespace testing

namespace {

TEST(EnumText, AValueOutsideTheTableHasNoName) {
    EXPECT_EQ(rawValue(static_cast<PromptKind>(7)), "");
}

} // namespace
} // namespace vidav
