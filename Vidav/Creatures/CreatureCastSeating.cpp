// Which creature a mascot shows: the user's rules first, narrowest scope first, then the assignment mode,
// with seats that stick to their unit and are spread least recently used first.
#include "Vidav/Creatures/CreatureCast.h"

#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Theme/Fnv1a64.h"

#include <algorithm>
#include <array>
#include <limits>

namespace vidav {

namespace {

/// One seat of a mode book: a species, or the Vodav variant of the extra seat.
struct Seat {
    std::string id;
    CreatureCasting shown;
};

std::string rodarSeatID(RodarVariant variant) {
    return variant == RodarVariant::starlight ? CreatureCast::rodarStarlightPool
                                              : CreatureCast::rodarClassicPool;
}

const SpeciesRecord* speciesWithID(const std::vector<SpeciesRecord>& species, const std::string& id) {
    const auto found = std::ranges::find(species, id, &SpeciesRecord::id);
    return found == species.end() ? nullptr : &*found;
}

/// The index of the candidate seated longest ago: one never seated (absent from `recency`) beats every
/// seated one, the first in candidate order among equals.
template <typename Candidate, typename IdOf>
std::size_t leastRecentlySeated(const std::vector<Candidate>& candidates,
                                const std::vector<std::string>& recency, IdOf idOf) {
    std::size_t best = 0;
    std::size_t bestCount = std::numeric_limits<std::size_t>::max();
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const auto at = std::ranges::find(recency, idOf(candidates[index]));
        const std::size_t count =
            at == recency.end() ? 0 : static_cast<std::size_t>(at - recency.begin()) + 1;
        if (count < bestCount) {
            best = index;
            bestCount = count;
        }
    }
    return best;
}

void markSeated(std::vector<std::string>& recency, const std::string& id) {
    std::erase(recency, id);
    recency.push_back(id);
}

std::set<std::string> takenSeats(const std::map<std::string, std::string>& seats) {
    std::set<std::string> taken;
    for (const auto& entry : seats)
        taken.insert(entry.second);
    return taken;
}

} // namespace

CreatureCasting CreatureCast::casting(const std::optional<std::string>& sessionKey,
                                      const std::optional<std::string>& projectKey,
                                      const std::optional<std::string>& paneKey,
                                      const std::optional<std::string>& source) {
    const std::vector<SpeciesRecord>& cast = seatingCast();
    if (!sessionKey) {
        // The panel's own mascot: no rule is asked and nothing is written.
        if (idleSpeciesID_ == rodarClassicPool)
            return {RodarVariant::classic};
        if (idleSpeciesID_ == rodarStarlightPool)
            return {RodarVariant::starlight};
        if (const SpeciesRecord* idle = idleSpeciesID_.empty() ? nullptr : registrySpecies(idleSpeciesID_))
            return {*idle};
        if (cast.empty())
            return emptyCastAnswer();
        if (assignmentMode() == CreatureAssignmentMode::single) {
            const SpeciesRecord* single = singleSpecies();
            return single == nullptr ? emptyCastAnswer() : CreatureCasting{*single};
        }
        return {cast.front()};
    }
    if (projectKey && std::ranges::find(recentProjectKeys_, *projectKey) == recentProjectKeys_.end())
        scheduleNoteProject(*projectKey);
    if (const auto deciding = resolvedRule(sessionKey, paneKey, projectKey, source))
        if (auto answer = resolve(*deciding); answer.shown)
            return std::move(*answer.shown);
    if (cast.empty())
        return emptyCastAnswer();
    const auto rodar = rotationRodarSeat();
    std::optional<CreatureCasting> seated;
    switch (assignmentMode()) {
    case CreatureAssignmentMode::perProject:
        seated = projectKey ? seatProject(*projectKey, *sessionKey, cast, rodar)
                            : seat(*sessionKey, Book::project, cast, rodar);
        break;
    case CreatureAssignmentMode::single:
        if (const SpeciesRecord* single = singleSpecies())
            seated = CreatureCasting{*single};
        break;
    case CreatureAssignmentMode::perSession:
        seated = seat(*sessionKey, Book::session, cast, rodar);
        break;
    }
    return seated ? std::move(*seated) : emptyCastAnswer();
}

void CreatureCast::scheduleNoteProject(const std::string& project) {
    // Noting changes an observed list, which must not happen while views draw: it runs once the casting has
    // returned, and only once per project however many mascots ask meanwhile.
    if (queue_ == nullptr || !projectsBeingNoted_.insert(project).second)
        return;
    queue_->post([alive = std::weak_ptr<bool>(alive_), this, project] {
        if (alive.lock())
            noteProject(project);
    });
}

std::optional<CreatureRule> CreatureCast::resolvedRule(const std::optional<std::string>& sessionKey,
                                                       const std::optional<std::string>& paneKey,
                                                       const std::optional<std::string>& projectKey,
                                                       const std::optional<std::string>& source) const {
    const std::array<std::pair<CreatureRuleScope, const std::optional<std::string>*>, 4> ladder{{
        {CreatureRuleScope::session, &sessionKey},
        {CreatureRuleScope::pane, &paneKey},
        {CreatureRuleScope::project, &projectKey},
        {CreatureRuleScope::cli, &source},
    }};
    for (const auto& [scope, target] : ladder) {
        if (!*target)
            continue;
        const auto found = std::ranges::find_if(
            rules_, [&](const CreatureRule& rule) { return rule.scope == scope && rule.target == **target; });
        if (found != rules_.end())
            return usable(*found) ? std::optional<CreatureRule>(*found) : std::nullopt;
    }
    return std::nullopt;
}

std::string CreatureCast::resolvedPoolID(const CreatureRule& rule) const {
    const std::string pool = rule.pool.value_or(activePool);
    return pool == activePool ? activeCollection().id : pool;
}

bool CreatureCast::usable(const CreatureRule& rule) const {
    if (rule.assignment == CreatureRuleAssignment::fixed)
        return rule.speciesID && registrySpecies(*rule.speciesID) != nullptr;
    const std::string pool = resolvedPoolID(rule);
    return pool == rodarClassicPool || pool == rodarStarlightPool || !poolRef(pool).empty();
}

CreatureCast::RuleAnswer CreatureCast::resolve(const CreatureRule& rule) {
    if (rule.assignment == CreatureRuleAssignment::fixed) {
        const SpeciesRecord* species = rule.speciesID ? registrySpecies(*rule.speciesID) : nullptr;
        return species == nullptr ? RuleAnswer{} : RuleAnswer{CreatureCasting{*species}};
    }
    const std::string poolID = resolvedPoolID(rule);
    const std::vector<SpeciesRecord>& pool = poolRef(poolID);
    if (pool.empty()) {
        if (poolID == rodarClassicPool)
            return {CreatureCasting{RodarVariant::classic}};
        if (poolID == rodarStarlightPool)
            return {CreatureCasting{RodarVariant::starlight}};
        return {};
    }
    if (rule.assignment == CreatureRuleAssignment::hash)
        // Over the target itself, so every card the rule covers lands on one species, with nothing stored.
        return {CreatureCasting{pool[fnv1a64(rule.target) % pool.size()]}};
    const SpeciesRecord* seated = seatRule(rule.bookUnit(), poolID, pool);
    return seated == nullptr ? RuleAnswer{} : RuleAnswer{CreatureCasting{*seated}};
}

const SpeciesRecord* CreatureCast::seatRule(const std::string& unit, const std::string& poolID,
                                            const std::vector<SpeciesRecord>& pool) {
    RuleBook& book = ensureRuleBook(poolID);
    if (const auto held = book.seats.find(unit); held != book.seats.end())
        if (const SpeciesRecord* species = speciesWithID(pool, held->second))
            return species;
    if (pool.empty())
        return nullptr;
    const std::set<std::string> taken = takenSeats(book.seats);
    std::vector<const SpeciesRecord*> candidates;
    for (const SpeciesRecord& species : pool)
        if (!taken.contains(species.id))
            candidates.push_back(&species);
    if (candidates.empty())
        for (const SpeciesRecord& species : pool)
            candidates.push_back(&species);
    const SpeciesRecord& winner = *candidates[leastRecentlySeated(
        candidates, book.recency, [](const SpeciesRecord* s) { return s->id; })];
    book.seats[unit] = winner.id;
    markSeated(book.recency, winner.id);
    persistRuleBook(poolID);
    return &winner;
}

std::optional<CreatureCasting> CreatureCast::seat(const std::string& unit, Book book,
                                                  const std::vector<SpeciesRecord>& cast,
                                                  std::optional<RodarVariant> rodar) {
    auto& seats = book == Book::session ? assignments_ : projectAssignments_;
    auto& recency = book == Book::session ? recency_ : projectRecency_;
    if (const auto held = seats.find(unit); held != seats.end()) {
        if (const SpeciesRecord* species = speciesWithID(cast, held->second))
            return CreatureCasting{*species};
        if (rodar && held->second == rodarSeatID(*rodar))
            return CreatureCasting{*rodar};
    }
    const std::set<std::string> taken = takenSeats(seats);
    const auto rotationSeats = [&](std::optional<RodarVariant> extra) {
        std::vector<Seat> all;
        for (const SpeciesRecord& species : cast)
            all.push_back({species.id, {species}});
        if (extra)
            all.push_back({rodarSeatID(*extra), {*extra}});
        return all;
    };
    std::vector<Seat> candidates;
    for (Seat& candidate : rotationSeats(rodar))
        if (!taken.contains(candidate.id))
            candidates.push_back(std::move(candidate));
    // With every seat taken, species are shared again; the Vodav seat never is.
    if (candidates.empty())
        candidates = rotationSeats(std::nullopt);
    if (candidates.empty())
        return std::nullopt;
    Seat& winner = candidates[leastRecentlySeated(candidates, recency, [](const Seat& s) { return s.id; })];
    seats[unit] = winner.id;
    markSeated(recency, winner.id);
    if (book == Book::session) {
        persistAssignments();
        persistRecency();
    } else {
        persistProjectAssignments();
        persistProjectRecency();
    }
    return std::move(winner.shown);
}

std::optional<CreatureCasting> CreatureCast::seatProject(const std::string& project,
                                                         const std::string& sessionKey,
                                                         const std::vector<SpeciesRecord>& cast,
                                                         std::optional<RodarVariant> rodar) {
    const auto own = projectAssignments_.find(sessionKey);
    if (own == projectAssignments_.end())
        return seat(project, Book::project, cast, rodar);
    // The session was seated before it named its project: the project keeps the session's creature.
    const std::string old = own->second;
    projectAssignments_.erase(own);
    std::optional<CreatureCasting> answer;
    if (!projectAssignments_.contains(project)) {
        if (const SpeciesRecord* species = speciesWithID(cast, old)) {
            projectAssignments_[project] = old;
            answer = CreatureCasting{*species};
        } else if (rodar && old == rodarSeatID(*rodar)) {
            projectAssignments_[project] = old;
            answer = CreatureCasting{*rodar};
        }
    }
    if (!answer)
        answer = seat(project, Book::project, cast, rodar);
    persistProjectAssignments();
    return answer;
}

std::optional<RodarVariant> CreatureCast::rotationRodarSeat() const {
    const std::string& active = activeCollection().id;
    if (rotationRodarID_.empty() || active == rodarClassicPool || active == rodarStarlightPool)
        return std::nullopt;
    if (rotationRodarID_ == rodarClassicPool)
        return RodarVariant::classic;
    if (rotationRodarID_ == rodarStarlightPool)
        return RodarVariant::starlight;
    return std::nullopt;
}

CreatureCasting CreatureCast::emptyCastAnswer() const {
    return {activeCollectionID_ == rodarStarlightPool ? RodarVariant::starlight : RodarVariant::classic};
}

} // namespace vidav
