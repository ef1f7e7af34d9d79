#include "Vidav/Card/ResolutionCenter.h"

#include <utility>
#include <vector>

namespace vidav {

namespace {

bool lit(const SessionSnapshot& session) {
    return session.status == AgentActivity::needsInput;
}

} // namespace

ResolutionCenter::ResolutionCenter(MainQueue& queue)
    : ResolutionCenter(
          [&queue](Duration delay, std::function<void()> work) {
              return queue.postAfter(delay, std::move(work));
          },
          nullptr) {}

ResolutionCenter::ResolutionCenter(Schedule schedule, ReduceMotion reduceMotion)
    : schedule_(std::move(schedule)), reduceMotion_(std::move(reduceMotion)) {}

ResolutionCenter::~ResolutionCenter() {
    *alive_ = false;
    for (auto& [id, timer] : timers_)
        timer.cancel();
    if (plateTimer_)
        plateTimer_->cancel();
}

CancelHandle ResolutionCenter::later(Duration delay, std::function<void()> work) {
    if (!schedule_)
        return {};
    return schedule_(delay, [alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        if (const auto held = alive.lock(); held && *held)
            work();
    });
}

void ResolutionCenter::observe(const SessionMap& sessions) {
    bool touched = false;
    std::erase_if(lastLit_, [&](const auto& entry) { return !sessions.contains(entry.first); });
    // A session that went away takes its row and timer with it, without a plate hold.
    for (auto row = rows_.begin(); row != rows_.end();) {
        if (sessions.contains(row->first)) {
            ++row;
            continue;
        }
        if (const auto timer = timers_.find(row->first); timer != timers_.end()) {
            timer->second.cancel();
            timers_.erase(timer);
        }
        row = rows_.erase(row);
        ++rowsGeneration_;
        touched = true;
    }

    liveAskCount_ = 0;
    for (const auto& [id, session] : sessions)
        if (lit(session))
            ++liveAskCount_;
    if (liveAskCount_ > 0 && (plateHeld_ || plateReleasing_ || plateTimer_)) {
        cancelEmptyPlate();
        touched = false; // cancelEmptyPlate told the observers
    }

    std::vector<std::pair<std::string, SessionSnapshot>> admitted;
    for (const auto& [id, session] : sessions)
        noteLit(id, session, admitted);
    for (auto& [id, frozen] : admitted)
        admit(id, std::move(frozen));
    if (touched)
        changed();
}

void ResolutionCenter::observe(const SessionMap& sessions, const CardChanges& changes) {
    if (changes.all()) {
        observe(sessions);
        return;
    }
    // `lastLit_` holds exactly the asking cards of the last observation, so only the changed cards can move
    // in or out of it.
    bool touched = false;
    for (const std::string& id : changes.keys()) {
        if (sessions.contains(id))
            continue;
        lastLit_.erase(id);
        if (const auto timer = timers_.find(id); timer != timers_.end()) {
            timer->second.cancel();
            timers_.erase(timer);
        }
        if (rows_.erase(id) > 0) {
            ++rowsGeneration_;
            touched = true;
        }
    }
    liveAskCount_ = static_cast<int>(lastLit_.size());
    changes.visit(
        sessions,
        [&](const std::string& id, const SessionSnapshot& session) {
            liveAskCount_ += static_cast<int>(lit(session)) - static_cast<int>(lastLit_.contains(id));
        },
        [](const std::string&) {});
    if (liveAskCount_ > 0 && (plateHeld_ || plateReleasing_ || plateTimer_)) {
        cancelEmptyPlate();
        touched = false; // cancelEmptyPlate told the observers
    }
    std::vector<std::pair<std::string, SessionSnapshot>> admitted;
    changes.visit(
        sessions,
        [&](const std::string& id, const SessionSnapshot& session) { noteLit(id, session, admitted); },
        [](const std::string&) {});
    for (auto& [id, frozen] : admitted)
        admit(id, std::move(frozen));
    if (touched)
        changed();
}

void ResolutionCenter::noteLit(const std::string& id, const SessionSnapshot& session,
                               std::vector<std::pair<std::string, SessionSnapshot>>& admitted) {
    if (!lit(session)) {
        if (auto last = lastLit_.find(id); last != lastLit_.end()) {
            admitted.emplace_back(id, std::move(last->second));
            lastLit_.erase(last);
        }
        return;
    }
    // Kept only when it changed: hundreds of held asks would otherwise each be copied whole per event.
    if (const auto last = lastLit_.find(id); last == lastLit_.end())
        lastLit_.emplace(id, session);
    else if (!(last->second == session))
        last->second = session;
    if (rows_.contains(id))
        drop(id);
}

void ResolutionCenter::admit(const std::string& sessionId, SessionSnapshot frozen) {
    // A card known only from Claude's agent list has nothing to show once its ask is gone.
    if (frozen.claudeAgentListOnly && frozen.openPrompts.empty() && !frozen.holdsUnseenFailure())
        return;
    if (reducesMotion() || rows_.contains(sessionId))
        return;
    rows_.emplace(sessionId, Row{std::move(frozen), false});
    ++rowsGeneration_;
    later(Duration::zero(), [this, sessionId] {
        const auto row = rows_.find(sessionId);
        if (row == rows_.end() || row->second.cooled)
            return;
        row->second.cooled = true;
        changed();
    });
    if (const auto timer = timers_.find(sessionId); timer != timers_.end())
        timer->second.cancel();
    timers_.insert_or_assign(sessionId, later(coolingLife, [this, sessionId] {
                                 timers_.erase(sessionId);
                                 drop(sessionId);
                                 if (rows_.empty() && liveAskCount_ == 0)
                                     holdEmptyPlate();
                             }));
    changed();
}

void ResolutionCenter::drop(const std::string& sessionId) {
    if (const auto timer = timers_.find(sessionId); timer != timers_.end()) {
        timer->second.cancel();
        timers_.erase(timer);
    }
    if (rows_.erase(sessionId)) {
        ++rowsGeneration_;
        changed();
    }
}

void ResolutionCenter::holdEmptyPlate() {
    if (reducesMotion() || plateHeld_ || plateReleasing_)
        return;
    plateHeld_ = true;
    if (plateTimer_)
        plateTimer_->cancel();
    plateTimer_ = later(plateHold, [this] {
        plateTimer_.reset();
        if (!plateHeld_)
            return;
        plateReleasing_ = true;
        plateTimer_ = later(plateRelease, [this] {
            plateTimer_.reset();
            plateHeld_ = false;
            plateReleasing_ = false;
            changed();
        });
        changed();
    });
    changed();
}

void ResolutionCenter::cancelEmptyPlate() {
    if (plateTimer_) {
        plateTimer_->cancel();
        plateTimer_.reset();
    }
    const bool was = plateHeld_ || plateReleasing_;
    plateHeld_ = false;
    plateReleasing_ = false;
    if (was)
        changed();
}

SessionMap ResolutionCenter::coolingSnapshots() const {
    SessionMap snapshots;
    for (const auto& [id, row] : rows_)
        snapshots.emplace_hint(snapshots.end(), id, row.frozen);
    return snapshots;
}

std::optional<SessionSnapshot> ResolutionCenter::frozen(const std::string& sessionId) const {
    const auto row = rows_.find(sessionId);
    if (row == rows_.end())
        return std::nullopt;
    return row->second.frozen;
}

double ResolutionCenter::warmth(const std::string& sessionId) const {
    const auto row = rows_.find(sessionId);
    return row != rows_.end() && row->second.cooled ? 0.0 : 1.0;
}

} // namespace vidav
