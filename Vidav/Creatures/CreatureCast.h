// The one store behind every mascot: the built-in collections and the species registry, the user's choices
// (collection, mode, single and idle species, the extra Vodav seat), the user's creature rules, the seat
// books that keep each session's, project's and rule unit's creature, the recency lists that spread creatures
// fairly, and the recently seen projects. Everything is loaded from the settings store when the cast is made
// and written back key by key as it changes; nothing is written at shutdown. Main thread only.
//
// Only the choices, the rules and the recent projects are observed: casting while views draw may seat a card
// and write its book, but tells no observer, so it causes no redraw.
#pragma once

#include "Vidav/Creatures/CreatureRule.h"
#include "Vidav/Creatures/SpeciesRecord.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/ObserverList.h"
#include "ZovirOrez/Support/Time.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vidav {

class L10n;
class MainQueue;
class SettingsBackend;

/// One collection's species, as a picker lists them: the collection's title and each species' id and name.
struct CreatureSpeciesGroup {
    std::string title;
    std::vector<std::pair<std::string, std::string>> species;
    bool operator==(const CreatureSpeciesGroup&) const = default;
};

class CreatureCast {
public:
    /// The pools of the Vodav character, which are also the ids of its two collections without species and
    /// the seat ids of its two variants.
    static constexpr const char* rodarClassicPool = "rodar-classic";
    static constexpr const char* rodarStarlightPool = "rodar-starlight";
    /// The pool of the active collection, and the pool and collection of every species together.
    static constexpr const char* activePool = "active";
    static constexpr const char* menageriePool = "menagerie";
    /// The collection in force when none is stored.
    static constexpr const char* defaultCollectionID = "celestial";
    /// How many recently seen projects are kept.
    static constexpr std::size_t recentProjectLimit = 12;

    // The stored keys. Plain keys hold a text; the others the compact JSON text of their map or list.
    static constexpr const char* collectionKey = "creatureCollection";
    static constexpr const char* assignmentModeKey = "creatureAssignmentMode";
    static constexpr const char* singleSpeciesKey = "creatureSingleSpecies";
    static constexpr const char* idleSpeciesKey = "creatureIdleSpecies";
    static constexpr const char* rotationRodarKey = "creatureRotationRodar";
    static constexpr const char* assignmentsKey = "creatureAssignments";
    static constexpr const char* projectAssignmentsKey = "creatureProjectAssignments";
    static constexpr const char* rulesKey = "creatureRules";
    static constexpr const char* recentProjectsKey = "creatureRecentProjects";
    /// Followed by the collection id in force when written.
    static constexpr const char* recencyKeyPrefix = "creatureRecency.";
    static constexpr const char* projectRecencyKeyPrefix = "creatureProjectRecency.";
    /// Followed by a rule book's pool id.
    static constexpr const char* ruleAssignmentsKeyPrefix = "creatureRuleAssignments.";
    static constexpr const char* ruleRecencyKeyPrefix = "creatureRuleRecency.";

    /// The built-in collections, in the order pickers list them: celestial, apparatus ("Laboratory"), desk
    /// ("Office"), aviary, abyss, and the two Vodav collections, which hold no species. Built once.
    static const std::vector<CreatureCollection>& builtInCollections();
    /// "menagerie": the species of every built-in collection, in that order. Built once.
    static const CreatureCollection& menagerie();
    /// The first built-in species with that id, or null for an id no collection has (an old or hand-edited
    /// setting, a Vodav seat id).
    static const SpeciesRecord* registrySpecies(const std::string& id);

    using ObserverID = ObserverList::ID;

    /// The one cast every view draws with, over `SettingsStore::defaults()`, made on first use.
    static CreatureCast& shared();
    /// The same cast, for owners that hold it (the application state).
    static std::shared_ptr<CreatureCast> sharedHandle();
    /// Loads everything from the store `settings` gives (the process-wide store when none is given); the
    /// same store is written through afterwards.
    explicit CreatureCast(std::function<SettingsBackend&()> settings = {},
                          std::vector<CreatureCollection> collections = builtInCollections());
    virtual ~CreatureCast();
    CreatureCast(const CreatureCast&) = delete;
    CreatureCast& operator=(const CreatureCast&) = delete;

    /// Where a casting schedules its note of a new project, to run after the casting has returned. Without
    /// a queue no project is noted.
    void setMainQueue(MainQueue* queue) { queue_ = queue; }

    // ---- Registry and choices ----

    const std::vector<CreatureCollection>& collections() const { return collections_; }
    const std::string& activeCollectionID() const { return activeCollectionID_; }
    /// The menagerie for "menagerie", else the offered collection of that id, else the celestial one, else
    /// (no collection offered) an empty one named after the id, else the first offered.
    const CreatureCollection& activeCollection() const;
    /// The species seats are drawn from: the active collection's.
    const std::vector<SpeciesRecord>& seatingCast() const { return activeCollection().species; }
    /// A pool's species: "active" the active collection's, "menagerie" all, else the offered collection of
    /// that id; empty for an unknown id and for the Vodav collections.
    std::vector<SpeciesRecord> poolSpecies(const std::string& poolID) const;
    /// The chosen mode, `perProject` when none is stored or the stored text names no mode.
    CreatureAssignmentMode assignmentMode() const {
        return storedAssignmentMode_.value_or(CreatureAssignmentMode::perProject);
    }
    std::optional<CreatureAssignmentMode> storedAssignmentMode() const { return storedAssignmentMode_; }
    const std::string& singleSpeciesID() const { return singleSpeciesID_; }
    /// The active collection's species of `singleSpeciesID`, else the cast's first; null for an empty cast.
    const SpeciesRecord* singleSpecies() const;
    /// The id the single-species picker shows as chosen.
    std::optional<std::string> singleSpeciesSelectionID() const;
    /// What the panel shows when no session is given; "" lets the casting choose.
    const std::string& idleSpeciesID() const { return idleSpeciesID_; }
    /// "", "rodar-classic" or "rodar-starlight": the Vodav seat that joins the seating.
    const std::string& rotationRodarID() const { return rotationRodarID_; }
    /// The species a picker offers, one group per collection that has species, titled by `collectionTitle`.
    virtual std::vector<CreatureSpeciesGroup> speciesOptions(const L10n& l10n) const;
    /// A collection's title: the text of "collection_" and the id with every "-" made "_", else, when no
    /// table has that key, the id itself.
    static std::string collectionTitle(const L10n& l10n, const std::string& id);

    /// Each setter writes its key, then tells the observers when the value changed.
    void setActiveCollection(const std::string& id);
    void setAssignmentMode(CreatureAssignmentMode mode);
    void setSingleSpecies(const std::string& id);
    void setIdleSpecies(const std::string& id);
    /// Only "", "rodar-classic" and "rodar-starlight"; any other text changes and writes nothing.
    void setRotationRodar(const std::string& id);

    ObserverID addObserver(std::function<void()> observer) { return observers_.add(std::move(observer)); }
    void removeObserver(ObserverID id) { observers_.remove(id); }

    // ---- Rules ----

    /// The rules that decoded, in order. Stored elements that did not decode are kept in their place and
    /// written back unchanged, but neither listed nor applied.
    const std::vector<CreatureRule>& rules() const { return rules_; }
    /// The first rule of that scope and target, if any.
    std::optional<CreatureRule> rule(CreatureRuleScope scope, const std::string& target) const;
    /// Replaces every rule of its scope and target by `rule`, at the end. Its time is kept as the store keeps
    /// it (SessionNameStore::storedTime), so the rule listed now equals the one read back later.
    void setRule(const CreatureRule& rule);
    /// Deletes every rule of that scope and target; writes only when one was there.
    void removeRule(CreatureRuleScope scope, const std::string& target);
    /// `setRule` for one card, after removing the card's own narrower rules (its session, pane or project
    /// rule below `rule`'s scope) that would outrank it there.
    void setRuleClearingOutranked(const CreatureRule& rule, const std::string& sessionKey,
                                  const std::optional<std::string>& paneKey,
                                  const std::optional<std::string>& projectKey);

    // ---- Projects and pruning ----

    /// Projects seen on cards, most recent first, at most `recentProjectLimit`.
    const std::vector<std::string>& recentProjectKeys() const { return recentProjectKeys_; }
    /// Moves `key` to the front; writes and tells only when the list changed.
    void noteProject(const std::string& key);
    /// Forgets the session seats of sessions that are gone (project keys stay). The application calls it
    /// on every refresh of its derived state.
    void prune(const std::set<std::string>& liveSessionKeys);
    /// The same, asking `isLive` of each seated session rather than building the set.
    void pruneGone(const std::function<bool(const std::string&)>& isLive);
    /// Drops session rules of gone sessions, refreshes pane rules of live panes a day old and drops pane
    /// rules untouched for 30 days, and forgets the seats of gone sessions in the rule books in memory. The
    /// application calls it once, after the start-up restore.
    virtual void pruneRules(const std::set<std::string>& liveSessionKeys,
                            const std::set<std::string>& livePaneKeys, TimePoint now);

    // ---- Casting ----

    /// What a mascot shows. Without a session key: the idle choice. Else the deciding rule's answer, else
    /// the mode's: a seat kept per session or per project (spread least recently used first, with the
    /// optional Vodav seat) or the single species. An empty cast shows the Vodav character.
    CreatureCasting casting(const std::optional<std::string>& sessionKey,
                            const std::optional<std::string>& projectKey,
                            const std::optional<std::string>& paneKey,
                            const std::optional<std::string>& source);
    /// The rule that decides for a card: the first rule found at the session, pane, project and source
    /// scopes (a scope without a key is skipped), if it is usable (a fixed rule's species exists; a pool
    /// rule's pool has species or is the Vodav character); the search never goes on past the first rule.
    std::optional<CreatureRule> resolvedRule(const std::optional<std::string>& sessionKey,
                                             const std::optional<std::string>& paneKey,
                                             const std::optional<std::string>& projectKey,
                                             const std::optional<std::string>& source) const;

private:
    /// A stored rule: decoded, or the element as it was stored when it did not decode.
    using RuleEntry = std::variant<CreatureRule, JSONValue>;
    enum class Book { session, project };
    struct RuleBook {
        std::map<std::string, std::string> seats; ///< unit → species id
        std::vector<std::string> recency;         ///< species ids, least recently seated first
    };
    struct RuleAnswer {
        std::optional<CreatureCasting> shown;
    };

    SettingsBackend& settings() const;
    void writeText(const char* key, const std::string& value) const;
    /// Writes a text choice, then tells the observers when it changed.
    void setChoice(const char* key, std::string& field, const std::string& value);
    void writeJSON(const std::string& key, const JSONValue& value) const;
    std::optional<JSONValue> readJSON(const std::string& key) const;
    std::map<std::string, std::string> readSeats(const std::string& key) const;
    std::vector<std::string> readList(const std::string& key) const;
    void loadRules();

    void persistAssignments() const;
    void persistProjectAssignments() const;
    void persistRecency() const;
    void persistProjectRecency() const;
    void persistRules() const;
    void persistRecentProjects() const;
    void persistRuleBook(const std::string& pool) const;
    RuleBook& ensureRuleBook(const std::string& pool);
    /// Sets the entries and the decoded list from them, tells the observers and writes the key.
    void replaceRules(std::vector<RuleEntry> entries);

    /// `poolSpecies` without the copy.
    const std::vector<SpeciesRecord>& poolRef(const std::string& poolID) const;
    std::string resolvedPoolID(const CreatureRule& rule) const;
    bool usable(const CreatureRule& rule) const;
    RuleAnswer resolve(const CreatureRule& rule);
    const SpeciesRecord* seatRule(const std::string& unit, const std::string& poolID,
                                  const std::vector<SpeciesRecord>& pool);
    std::optional<CreatureCasting> seat(const std::string& unit, Book book,
                                        const std::vector<SpeciesRecord>& cast,
                                        std::optional<RodarVariant> rodar);
    std::optional<CreatureCasting> seatProject(const std::string& project, const std::string& sessionKey,
                                               const std::vector<SpeciesRecord>& cast,
                                               std::optional<RodarVariant> rodar);
    std::optional<RodarVariant> rotationRodarSeat() const;
    CreatureCasting emptyCastAnswer() const;
    /// Posts `noteProject` once per project not yet noted, to run after the casting returned.
    void scheduleNoteProject(const std::string& project);

    std::function<SettingsBackend&()> settings_;
    std::vector<CreatureCollection> collections_;
    MainQueue* queue_ = nullptr;
    ObserverList observers_;
    /// Reset on destruction: a posted project note finds the cast gone and does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::string activeCollectionID_;
    CreatureCollection nameless_; ///< the active collection while no collection is offered
    std::optional<CreatureAssignmentMode> storedAssignmentMode_;
    std::string singleSpeciesID_;
    std::string idleSpeciesID_;
    std::string rotationRodarID_;
    std::map<std::string, std::string> assignments_;        ///< session key → seat id
    std::vector<std::string> recency_;                      ///< session seats, least recently seated first
    std::map<std::string, std::string> projectAssignments_; ///< project key (or session key) → seat id
    std::vector<std::string> projectRecency_;
    std::vector<RuleEntry> ruleEntries_;
    std::vector<CreatureRule> rules_; ///< the decoded entries, in order
    std::vector<std::string> recentProjectKeys_;
    std::map<std::string, RuleBook> ruleBooks_; ///< by pool id; loaded on first use
    std::set<std::string> projectsBeingNoted_;
};

} // namespace vidav
