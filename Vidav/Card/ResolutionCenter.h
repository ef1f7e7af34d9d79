// Keeps a just-answered card on the needs-you plate for a moment. It remembers the last snapshot of every
// session that was still asking; when a session stops asking it admits a cooling row that carries that frozen
// snapshot, warm at first and cooled from the next main-queue turn, dropped 0.3 s after admission. When the
// last row goes and nothing asks any more, it holds the empty plate for 0.4 s and then releases it over
// 0.22 s, so the plate does not vanish together with its last card. Main thread only.
#pragma once

#include "Vidav/Card/CoolingCards.h"
#include "Vidav/CardStore/CardChanges.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/ObserverList.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class ResolutionCenter final : public CoolingCards {
public:
    struct Row {
        SessionSnapshot frozen; ///< the session at the last observation in which it still asked
        bool cooled = false;    ///< false when admitted, true from the next main-queue turn
        /// Only the flag and the frozen status count: the rest of the snapshot is a picture, not a state.
        bool operator==(const Row& other) const {
            return cooled == other.cooled && frozen.status == other.frozen.status;
        }
    };

    /// Runs `work` after `delay`; the handle cancels it.
    using Schedule = std::function<CancelHandle(Duration delay, std::function<void()> work)>;
    using ReduceMotion = std::function<bool()>;
    using Observer = std::function<void()>;
    using ObserverId = ObserverList::ID;

    static constexpr Duration coolingLife = std::chrono::milliseconds(300);
    static constexpr Duration plateHold = std::chrono::milliseconds(400);
    static constexpr Duration plateRelease = std::chrono::milliseconds(220);

    /// Schedules on `queue`; reduce motion off until `setReduceMotion`.
    explicit ResolutionCenter(MainQueue& queue);
    ResolutionCenter(Schedule schedule, ReduceMotion reduceMotion);
    ~ResolutionCenter();
    ResolutionCenter(const ResolutionCenter&) = delete;
    ResolutionCenter& operator=(const ResolutionCenter&) = delete;

    void setSchedule(Schedule schedule) { schedule_ = std::move(schedule); }
    void setReduceMotion(ReduceMotion reduceMotion) { reduceMotion_ = std::move(reduceMotion); }

    /// Called with every session on each refresh of the derived state.
    void observe(const SessionMap& sessions);
    /// The same, looking only at the cards `changes` names: the others are as the last observation saw them.
    void observe(const SessionMap& sessions, const CardChanges& changes);

    const std::map<std::string, Row>& rows() const { return rows_; }
    bool plateHeld() const { return plateHeld_; }
    bool plateReleasing() const { return plateReleasing_; }
    /// Counts every admission and removal of a row, so a reader can tell that the cooling set changed.
    std::uint64_t rowsGeneration() const override { return rowsGeneration_; }

    /// The frozen snapshot of every row, warm or cooled.
    SessionMap coolingSnapshots() const override;
    bool isCooling(const std::string& sessionId) const { return rows_.contains(sessionId); }
    std::optional<SessionSnapshot> frozen(const std::string& sessionId) const;
    /// 1 for a warm row or no row, 0 for a cooled row.
    double warmth(const std::string& sessionId) const;

    /// Removes the row at once; holds no plate.
    void drop(const std::string& sessionId);
    /// Ends any plate hold at once.
    void cancelEmptyPlate();

    /// Observers hear every change of the rows or the plate flags, synchronously.
    ObserverId addObserver(Observer observer) { return observers_.add(std::move(observer)); }
    void removeObserver(ObserverId id) { observers_.remove(id); }

private:
    void admit(const std::string& sessionId, SessionSnapshot frozen);
    void holdEmptyPlate();
    void changed() { observers_.notify(); }
    bool reducesMotion() const { return reduceMotion_ && reduceMotion_(); }
    /// `work` runs only while this centre lives.
    CancelHandle later(Duration delay, std::function<void()> work);

    Schedule schedule_;
    ReduceMotion reduceMotion_;
    std::map<std::string, Row> rows_;
    bool plateHeld_ = false;
    bool plateReleasing_ = false;
    std::map<std::string, SessionSnapshot> lastLit_;
    std::map<std::string, CancelHandle> timers_;
    std::optional<CancelHandle> plateTimer_;
    int liveAskCount_ = 0;
    /// Keeps the asking card's latest picture, or hands the last one to `admitted` once it stopped asking.
    void noteLit(const std::string& id, const SessionSnapshot& session,
                 std::vector<std::pair<std::string, SessionSnapshot>>& admitted);
    std::uint64_t rowsGeneration_ = 0;
    ObserverList observers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
