#include "Vidav/SettingsUI/CLIStatusWalk.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/HookRepair.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <algorithm>
#include <utility>

namespace vidav {
namespace {

CLIStatusWalk* sharedCLIStatusWalk = nullptr;

CLIStatusWalk::StatusMap walkStatuses(const CLIStatusWalk::Sources& sources,
                                      const CLIStatusWalk::Read& read) {
    CLIStatusWalk::StatusMap map;
    for (const std::string& key : sources())
        map[key] = read(key);
    return map;
}

} // namespace

CLIStatusWalk::CLIStatusWalk(MainQueue& mainQueue, Runner runner, Explain explain)
    : mainQueue_(mainQueue), runner_(std::move(runner)), explain_(std::move(explain)) {
    if (!explain_)
        explain_ = [](const std::string& key) { return ConfigInstaller::installProblem(key); };
    if (!runner_) {
        ownQueue_ = std::make_unique<SerialQueue>("cli-status-walk");
        runner_ = [queue = ownQueue_.get()](std::function<void()> work) { queue->async(std::move(work)); };
    }
}

CLIStatusWalk::~CLIStatusWalk() {
    if (sharedCLIStatusWalk == this)
        sharedCLIStatusWalk = nullptr;
}

CLIStatusWalk* CLIStatusWalk::shared() {
    return sharedCLIStatusWalk;
}

void CLIStatusWalk::setShared(CLIStatusWalk* walk) {
    sharedCLIStatusWalk = walk;
}

void CLIStatusWalk::promise() {
    if (inFlight_)
        publishFloor_ = std::max(publishFloor_, inFlight_->number + 1);
    ++promised_;
}

void CLIStatusWalk::refreshed(bool force, bool promisedAlready, SettingsBackend& defaults, Sources sources,
                              Read read, Done done) {
    if (force && !promisedAlready)
        promise();
    if (!inFlight_) {
        startWalk(force, defaults, std::move(sources), std::move(read), std::move(done));
        return;
    }
    // The running walk's own answer is not taken: it may have begun before what this caller wants to see.
    inFlight_->waiters.push_back([this, force, &defaults, sources = std::move(sources),
                                  read = std::move(read), done = std::move(done)]() mutable {
        if (!force)
            settle(std::move(done));
        else
            afterForcedWait(defaults, std::move(sources), std::move(read), std::move(done));
    });
}

void CLIStatusWalk::afterForcedWait(SettingsBackend& defaults, Sources sources, Read read, Done done) {
    if (inFlight_ && inFlight_->number >= publishFloor_) {
        // Someone else's walk began after the announcement: it answers this call too.
        --promised_;
        wakeSettlers();
        settle(std::move(done));
        return;
    }
    if (inFlight_) {
        inFlight_->waiters.push_back([this, &defaults, sources = std::move(sources), read = std::move(read),
                                      done = std::move(done)]() mutable {
            afterForcedWait(defaults, std::move(sources), std::move(read), std::move(done));
        });
        return;
    }
    startWalk(true, defaults, std::move(sources), std::move(read), std::move(done));
}

void CLIStatusWalk::startWalk(bool force, SettingsBackend& defaults, Sources sources, Read read, Done done) {
    const std::uint64_t number = nextID_++;
    inFlight_ = std::make_shared<Walk>();
    inFlight_->number = number;
    if (force && promised_ > 0)
        --promised_;
    runner_([this, number, &defaults, sources = std::move(sources), read = std::move(read),
             done = std::move(done)]() mutable {
        StatusMap map = walkStatuses(sources, read);
        Problems problems;
        for (const auto& [key, present] : map)
            if (!present)
                if (auto why = explain_(key))
                    problems.emplace(key, std::move(*why));
        mainQueue_.post([this, number, map = std::move(map), problems = std::move(problems), &defaults,
                         done = std::move(done)]() mutable {
            finishWalk(number, std::move(map), std::move(problems), defaults, std::move(done));
        });
    });
    // Settlers wait while a walk runs; they are woken again when it ends.
    wakeSettlers();
}

void CLIStatusWalk::finishWalk(std::uint64_t number, StatusMap map, Problems problems,
                               SettingsBackend& defaults, Done done) {
    std::vector<std::function<void()>> waiters;
    if (inFlight_ && inFlight_->number == number) {
        waiters = std::move(inFlight_->waiters);
        inFlight_.reset();
    }
    if (number >= publishFloor_) {
        latest_ = map;
        problems_ = std::move(problems);
        if (storedSnapshot(defaults) != map) {
            JSONValue stored = JSONValue::object();
            for (const auto& [key, present] : map)
                stored[key] = present;
            defaults.setValue(snapshotKey, std::move(stored));
        }
        if (done)
            done(std::move(map));
    } else {
        settle(std::move(done));
    }
    for (auto& waiter : waiters)
        waiter();
    wakeSettlers();
}

void CLIStatusWalk::settle(Done done) {
    if (inFlight_) {
        inFlight_->waiters.push_back([this, done = std::move(done)]() mutable { settle(std::move(done)); });
        return;
    }
    if (promised_ > 0) {
        settlers_.push_back(std::move(done));
        return;
    }
    if (done)
        done(latest_.value_or(StatusMap{}));
}

void CLIStatusWalk::wakeSettlers() {
    if (settlers_.empty())
        return;
    // Checked again on a later turn, after the walk or announcement that woke them has settled in.
    auto settlers = std::move(settlers_);
    settlers_.clear();
    for (auto& done : settlers)
        mainQueue_.post([this, done = std::move(done)]() mutable { settle(std::move(done)); });
}

std::vector<std::string> CLIStatusWalk::shippedSources(const SettingsBackend& defaults) {
    std::vector<std::string> keys;
    auto take = [&keys](const std::vector<CLIConfig>& rows) {
        for (const CLIConfig& cli : rows)
            if (cli.source != "virare")
                keys.push_back(cli.source);
    };
    take(ConfigInstaller::builtInCLIs());
    take(ConfigInstaller::customCLIs(defaults));
    keys.emplace_back("opencode");
    keys.emplace_back(removableHooksKey);
    return keys;
}

CLIStatusWalk::Read CLIStatusWalk::shippedRead(const SettingsBackend& defaults) {
    return [&defaults](const std::string& key) {
        if (key == removableHooksKey)
            return ConfigInstaller::claudeHooksRemovable();
        if (key == "cline" && !ConfigInstaller::isEnabled("cline", defaults))
            return false;
        return ConfigInstaller::isInstalled(key, &defaults);
    };
}

CLIStatusWalk::StatusMap CLIStatusWalk::storedSnapshot(const SettingsBackend& defaults) {
    const std::optional<JSONValue> stored = defaults.value(snapshotKey);
    if (!stored || !stored->is_object())
        return {};
    StatusMap map;
    for (const auto& [key, value] : stored->items()) {
        if (!value.is_boolean())
            return {};
        map[key] = value.get<bool>();
    }
    return map;
}

} // namespace vidav
