#include "Vidav/Claudechat/ClaudechatArea.h"

#include "Vidav/Claudechat/ClaudeWindowAccessibility.h"
#include "Vidav/Claudechat/ClaudechatAccessibilityHintModel.h"
#include "Vidav/Claudechat/DesktopChatHosts.h"

#include <utility>

namespace vidav {

ClaudechatArea::ClaudechatArea(CardStore& cards, Links links) : hosts_(links.hosts) {
    const ChannelBasics& basics = links;
    ClaudechatCardChannel::Links chats{basics};
    chats.engine = links.engine;
    chats.appCards = links.appCards;
    chats.finds = links.finds;
    chats.executeEffect = std::move(links.executeEffect);
    chats.virareAsk = links.virareAsk;
    chats_ = std::make_unique<ClaudechatCardChannel>(cards, std::move(chats));

    ClaudechatRetirement::Links retirement;
    retirement.appCards = links.appCards;
    retirement.chats = chats_.get();
    retirement.cloudTasks = hosts_;
    retirement_ = std::make_unique<ClaudechatRetirement>(cards, std::move(retirement));

    ClaudechatReadCycle::Links readCycle{basics};
    readCycle.chats = chats_.get();
    readCycle.retirement = retirement_.get();
    readCycle.switches = links.switches;
    readCycle.desktopAppRunning = links.desktopAppRunning;
    readCycle.cloudTasks = hosts_;
    readCycle.dismissed = links.dismissed;
    readCycle_ = std::make_unique<ClaudechatReadCycle>(
        cards, links.store.value_or(ClaudechatReadCycle::Store::system()), std::move(readCycle));

    VirareCardChannel::Links virare{basics};
    virare.engine = links.engine;
    virare.appCards = links.appCards;
    virare.finds = links.finds;
    virare.virareAsk = links.virareAsk;
    virare.switches = links.switches;
    virare.desktopAppRunning = std::move(links.desktopAppRunning);
    virare.storeReads = readCycle_.get();
    virare_ = std::make_unique<VirareCardChannel>(cards, std::move(links.virareAudit), std::move(virare));
    hosts_->attachVirareCards(virare_.get());

    ClaudechatWindowChannel::Access access = std::move(links.window);
    if (!access.ownership)
        access.ownership = std::make_shared<SettingsClaudeWindowOwnershipMemo>(*links.settings);
    ClaudechatWindowChannel::Links window{basics};
    window.chats = chats_.get();
    window.switches = links.switches;
    window.cloudTasks = retirement_.get();
    window.trustSeen = [](bool trusted) { ClaudechatAccessibilityHintModel::shared().setTrusted(trusted); };
    window_ = std::make_unique<ClaudechatWindowChannel>(cards, std::move(access), std::move(window));
    hosts_->attachWindowChannel(window_.get());
}

ClaudechatArea::~ClaudechatArea() {
    hosts_->attachVirareCards(nullptr);
    hosts_->attachWindowChannel(nullptr);
}

} // namespace vidav
