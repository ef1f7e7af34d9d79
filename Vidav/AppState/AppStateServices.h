// The other subsystems the application state calls, injected at construction. Each defaults to one that does
// nothing, which is what a test that leaves it out gets; the application gives every one its own.
#pragma once

#include "Vidav/AccountUsage/UsageRefresh.h"
#include "Vidav/Claudechat/ClaudechatReadCycle.h"
#include "Vidav/Claudechat/ClaudechatWindowChannel.h"
#include "Vidav/Claudechat/DesktopChatHosts.h"
#include "Vidav/Codex/CodexAppServerHost.h"
#include "Vidav/Codex/CodexIntegration.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Discovery/ProcessTracking.h"
#include "Vidav/Discovery/SessionDiscovery.h"
#include "Vidav/Herdr/HerdrLabelClient.h"
#include "Vidav/Herdr/HerdrWitnessSubscriber.h"
#include "Vidav/Jump/TerminalTabTitleReader.h"
#include "Vidav/Jump/TerminalVisibility.h"
#include "Vidav/Platform/RunningBundleIdentifierIndex.h"
#include "Vidav/Transcripts/TranscriptFeed.h"
#include "Vidav/Visibility/SessionVisibility.h"
#include "Vidav/Visibility/SoundManager.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// Writes one line to the log of a category ("AppState", "PermissionDeny", …).
using AppStateLogSink = std::function<void(std::string_view category, std::string_view line)>;

struct AppStateServices {
    std::shared_ptr<SoundManager> sounds = std::make_shared<SoundManager>();
    std::shared_ptr<SessionVisibility> visibility = std::make_shared<SessionVisibility>();
    std::shared_ptr<ProcessTracking> processes = std::make_shared<ProcessTracking>();
    std::shared_ptr<CodexIntegration> codex = std::make_shared<CodexIntegration>();
    std::shared_ptr<CodexAppServerHost> codexAppServer = std::make_shared<CodexAppServerHost>();
    std::shared_ptr<TerminalVisibility> terminals = std::make_shared<TerminalVisibility>();
    std::shared_ptr<DesktopChatHosts> desktopChat = std::make_shared<DesktopChatHosts>();
    /// Finds the live Virare audit logs: by default in the chat app's support folder.
    std::shared_ptr<const VirareAuditProbe> virareAuditProbe = std::make_shared<SystemVirareAuditProbe>();
    /// The desktop chat app's store the read cycle reads: by default the one in the app's support folder.
    std::optional<ClaudechatReadCycle::Store> claudechatStore;
    /// How the chat window observer reaches the accessibility service: by default this desktop's layer,
    /// which has nothing to read.
    ClaudechatWindowChannel::Access claudeWindow;
    std::shared_ptr<UsageRefresh> usage = std::make_shared<UsageRefresh>();
    std::shared_ptr<TranscriptFeed> transcripts = std::make_shared<TranscriptFeed>();
    std::shared_ptr<SessionDiscovery> discovery = std::make_shared<SessionDiscovery>();
    std::shared_ptr<CreatureCast> creatures = std::make_shared<CreatureCast>();
    /// Reads Terminal.app's tab titles; called off the main thread.
    std::shared_ptr<TerminalTabTitleProbe> terminalTabTitles =
        std::make_shared<SystemTerminalTabTitleProbe>();
    /// Makes the herdr witness when session discovery starts: by default one that connects to nothing; the
    /// application passes `liveHerdrWitnessSubscribers`.
    HerdrWitnessSubscriberFactory herdrSubscribers = [](HerdrWitnessSubscriber::Options options) {
        return std::make_shared<HerdrWitnessSubscriber>(std::move(options));
    };
    /// Builds the client of one herdr label or rename request, off the main thread.
    HerdrClientFactory herdrClients = socketHerdrClients();
    /// The herdr socket the cards' captured environments point to; any thread.
    std::function<std::optional<std::string>(const std::vector<std::map<std::string, std::string>>&)>
        herdrSocketPath = discoveredHerdrSocket;
    /// The desktop's running applications, which the sweep and the discovery merge ask: none runs without it.
    std::shared_ptr<RunningBundleIdentifierIndex> runningApplications;
    /// The system log by default.
    AppStateLogSink log;
};

} // namespace vidav
