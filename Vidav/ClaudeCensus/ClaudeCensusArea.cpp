#include "Vidav/ClaudeCensus/ClaudeCensusArea.h"

#include <utility>

namespace vidav {

ClaudeCensusArea::ClaudeCensusArea(CardStore& cards, Links links) {
    const ChannelBasics& basics = links;
    ClaudeChildChannel::Links children{basics};
    children.asks = links.asks;
    children.eventDoor = std::move(links.eventDoor);
    children.censusNow = links.now;
    children.execChildren = links.execChildren;
    children_ = std::make_unique<ClaudeChildChannel>(cards, std::move(children));

    ClaudeCensusChannel::Links census{basics};
    census.engine = links.engine;
    census.now = std::move(links.now);
    census.switches = links.switches;
    census.surface = links.surface;
    census.headless = links.headlessRuns;
    census.children = children_.get();
    census.integrated = std::move(links.integrated);
    census_ = std::make_unique<ClaudeCensusChannel>(cards, std::move(census));

    ClaudeCensusCarriers::Links carriers;
    carriers.census = census_.get();
    carriers.hookProcesses = links.hookProcesses;
    carriers_ = std::make_unique<ClaudeCensusCarriers>(cards, std::move(carriers));
}

void ClaudeCensusArea::bind(const HerdrRosterRows& herdr) {
    census_->bind(herdr);
    carriers_->bind(herdr);
}

} // namespace vidav
