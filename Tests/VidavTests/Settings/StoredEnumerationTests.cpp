// The application's enumerations stored by name pass the checks every such table passes
// (Common/StoredEnumerationContract.h); the core's are listed in its own test binary.
#include "StoredEnumerationContract.h"
#include "Vidav/Claudechat/ClaudechatWindowChannel.h"
#include "Vidav/Creatures/CreatureRule.h"
#include "Vidav/Creatures/MascotStatus.h"
#include "Vidav/Creatures/SpeciesRecord.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Panel/NotchHoverPhase.h"
#include "Vidav/PromptBars/ApprovalBar.h"
#include "Vidav/PromptBars/ApprovalToolDetail.h"
#include "Vidav/PromptBars/QuestionBarState.h"
#include "Vidav/Settings/NotchHeightMode.h"
#include "Vidav/Settings/ShortcutAction.h"
#include "Vidav/SettingsUI/SettingsPage.h"
#include "Vidav/UsageStatistics/UsagePing.h"
#include "Vidav/Visibility/CompletionChannel.h"
#include "Vidav/Visibility/VisibilityPlacement.h"

#include <gtest/gtest.h>

namespace vidav::testing {

using ApplicationStoredEnumerations =
    ::testing::Types<HookFormat, NotchHoverPhase, ApprovalBar::Key::Answer, ApprovalToolDetail::RowKind,
                     QuestionBarState::KeyAction, NotchHeightMode, ShortcutAction, SettingsPage,
                     VisibilityPlacement::Kind, VisibilityPlacement::GroupKind, VisibilityPlacement::Seat,
                     CompletionChannel::CompletionStyle, CreatureAssignmentMode, CreatureRuleScope,
                     CreatureRuleAssignment, RodarVariant, MascotAgentStatus, MascotOverlay,
                     UsageStatisticsOrigin, UsagePing::Event, ClaudeWindowReadFailure,
                     ClaudeWindowProbe::Trip, ClaudechatWindowEndPath>;
INSTANTIATE_TYPED_TEST_SUITE_P(Application, StoredEnumeration, ApplicationStoredEnumerations);

} // namespace vidav::testing
