#include "Vidav/Creatures/CreatureCast.h"

#include "Vidav/Creatures/AbyssSpecies.h"
#include "Vidav/Creatures/ApparatusSpecies.h"
#include "Vidav/Creatures/AviarySpecies.h"
#include "Vidav/Creatures/CelestialSpecies.h"
#include "Vidav/Creatures/DeskSpecies.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionFacts/SessionNameStore.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <algorithm>
#include <chrono>

namespace vidav {

namespace {

using namespace std::chrono_literals;

/// A pane rule of a live pane is refreshed once it is a day old, and dropped once untouched for 30 days.
constexpr Duration paneRuleRefreshAge = 24h;
constexpr Duration paneRuleMaxAge = 30 * 24h;

template <typename Value> std::optional<Value> decodedAs(const JSONValue& json) {
    Value value{};
    JSONReader reader(json);
    reader.read(value);
    if (reader.failed())
        return std::nullopt;
    return value;
}

JSONValue listJSON(const std::vector<std::string>& list) {
    JSONValue json = JSONValue::array();
    for (const std::string& entry : list)
        json.push_back(entry);
    return json;
}

JSONValue mapJSON(const std::map<std::string, std::string>& map) {
    JSONValue json = JSONValue::object();
    for (const auto& [key, value] : map)
        json[key] = value;
    return json;
}

} // namespace

const std::vector<CreatureCollection>& CreatureCast::builtInCollections() {
    static const std::vector<CreatureCollection> collections{
        {"celestial", "Celestial", CelestialSpecies::all()},
        {"apparatus", "Laboratory", ApparatusSpecies::all()},
        {"desk", "Office", DeskSpecies::all()},
        {"aviary", "Aviary", AviarySpecies::all()},
        {"abyss", "Abyss", AbyssSpecies::all()},
        {rodarClassicPool, "Vodav Classic", {}},
        {rodarStarlightPool, "Vodav Starlight", {}},
    };
    return collections;
}

const CreatureCollection& CreatureCast::menagerie() {
    static const CreatureCollection all = [] {
        CreatureCollection collection{menageriePool, "Menagerie", {}};
        for (const CreatureCollection& builtIn : builtInCollections())
            collection.species.insert(collection.species.end(), builtIn.species.begin(),
                                      builtIn.species.end());
        return collection;
    }();
    return all;
}

const SpeciesRecord* CreatureCast::registrySpecies(const std::string& id) {
    for (const CreatureCollection& collection : builtInCollections()) {
        const auto found = std::ranges::find(collection.species, id, &SpeciesRecord::id);
        if (found != collection.species.end())
            return &*found;
    }
    return nullptr;
}

std::shared_ptr<CreatureCast> CreatureCast::sharedHandle() {
    static const std::shared_ptr<CreatureCast> cast = std::make_shared<CreatureCast>();
    return cast;
}

CreatureCast& CreatureCast::shared() {
    return *sharedHandle();
}

CreatureCast::CreatureCast(std::function<SettingsBackend&()> settings,
                           std::vector<CreatureCollection> collections)
    : settings_(std::move(settings)), collections_(std::move(collections)) {
    const SettingsBackend& store = this->settings();
    activeCollectionID_ = store.string(collectionKey).value_or(defaultCollectionID);
    nameless_ = {activeCollectionID_, activeCollectionID_, {}};
    if (const auto mode = store.string(assignmentModeKey))
        storedAssignmentMode_ = enumFromRaw<CreatureAssignmentMode>(*mode);
    singleSpeciesID_ = store.string(singleSpeciesKey).value_or("");
    idleSpeciesID_ = store.string(idleSpeciesKey).value_or("");
    rotationRodarID_ = store.string(rotationRodarKey).value_or("");
    assignments_ = readSeats(assignmentsKey);
    recency_ = readList(recencyKeyPrefix + activeCollectionID_);
    projectAssignments_ = readSeats(projectAssignmentsKey);
    projectRecency_ = readList(projectRecencyKeyPrefix + activeCollectionID_);
    loadRules();
    recentProjectKeys_ = readList(recentProjectsKey);
    if (recentProjectKeys_.size() > recentProjectLimit)
        recentProjectKeys_.resize(recentProjectLimit);
}

CreatureCast::~CreatureCast() {
    alive_.reset();
}

// ---- Storage ----

SettingsBackend& CreatureCast::settings() const {
    return settings_ ? settings_() : SettingsStore::defaults();
}

void CreatureCast::writeText(const char* key, const std::string& value) const {
    settings().setValue(key, JSONValue(value));
}

void CreatureCast::writeJSON(const std::string& key, const JSONValue& value) const {
    settings().setValue(key, JSONValue(compactJSON(value)));
}

std::optional<JSONValue> CreatureCast::readJSON(const std::string& key) const {
    const auto stored = settings().string(key);
    if (!stored)
        return std::nullopt;
    return parseJSONQuietly(*stored);
}

std::map<std::string, std::string> CreatureCast::readSeats(const std::string& key) const {
    const auto json = readJSON(key);
    if (!json || !json->is_object())
        return {};
    return decodedAs<std::map<std::string, std::string>>(*json).value_or(
        std::map<std::string, std::string>{});
}

std::vector<std::string> CreatureCast::readList(const std::string& key) const {
    const auto json = readJSON(key);
    if (!json || !json->is_array())
        return {};
    return decodedAs<std::vector<std::string>>(*json).value_or(std::vector<std::string>{});
}

void CreatureCast::loadRules() {
    ruleEntries_.clear();
    rules_.clear();
    const auto json = readJSON(rulesKey);
    if (!json || !json->is_array())
        return;
    // Element by element: one rule a later version wrote, or a hand edit broke, must not cost the others,
    // and it is written back as it was.
    for (const JSONValue& element : *json) {
        if (auto rule = CreatureRule::fromJSON(element)) {
            rules_.push_back(*rule);
            ruleEntries_.emplace_back(std::move(*rule));
        } else {
            ruleEntries_.emplace_back(element);
        }
    }
}

void CreatureCast::persistAssignments() const {
    writeJSON(assignmentsKey, mapJSON(assignments_));
}

void CreatureCast::persistProjectAssignments() const {
    writeJSON(projectAssignmentsKey, mapJSON(projectAssignments_));
}

void CreatureCast::persistRecency() const {
    writeJSON(recencyKeyPrefix + activeCollectionID_, listJSON(recency_));
}

void CreatureCast::persistProjectRecency() const {
    writeJSON(projectRecencyKeyPrefix + activeCollectionID_, listJSON(projectRecency_));
}

void CreatureCast::persistRules() const {
    JSONValue json = JSONValue::array();
    for (const RuleEntry& entry : ruleEntries_)
        json.push_back(std::holds_alternative<CreatureRule>(entry) ? std::get<CreatureRule>(entry).toJSON()
                                                                   : std::get<JSONValue>(entry));
    writeJSON(rulesKey, json);
}

void CreatureCast::persistRecentProjects() const {
    writeJSON(recentProjectsKey, listJSON(recentProjectKeys_));
}

CreatureCast::RuleBook& CreatureCast::ensureRuleBook(const std::string& pool) {
    const auto found = ruleBooks_.find(pool);
    if (found != ruleBooks_.end())
        return found->second;
    return ruleBooks_[pool] =
               RuleBook{readSeats(ruleAssignmentsKeyPrefix + pool), readList(ruleRecencyKeyPrefix + pool)};
}

void CreatureCast::persistRuleBook(const std::string& pool) const {
    const auto found = ruleBooks_.find(pool);
    const RuleBook empty;
    const RuleBook& book = found == ruleBooks_.end() ? empty : found->second;
    writeJSON(ruleAssignmentsKeyPrefix + pool, mapJSON(book.seats));
    writeJSON(ruleRecencyKeyPrefix + pool, listJSON(book.recency));
}

// ---- Registry and choices ----

const CreatureCollection& CreatureCast::activeCollection() const {
    if (activeCollectionID_ == menageriePool)
        return menagerie();
    for (const char* id : {activeCollectionID_.c_str(), defaultCollectionID}) {
        const auto found = std::ranges::find(collections_, std::string(id), &CreatureCollection::id);
        if (found != collections_.end())
            return *found;
    }
    // Nothing offered: an empty collection under the stored id, so the casting shows Vodav.
    return collections_.empty() ? nameless_ : collections_.front();
}

const std::vector<SpeciesRecord>& CreatureCast::poolRef(const std::string& poolID) const {
    static const std::vector<SpeciesRecord> none;
    if (poolID == activePool)
        return activeCollection().species;
    if (poolID == menageriePool)
        return menagerie().species;
    const auto found = std::ranges::find(collections_, poolID, &CreatureCollection::id);
    return found == collections_.end() ? none : found->species;
}

std::vector<SpeciesRecord> CreatureCast::poolSpecies(const std::string& poolID) const {
    return poolRef(poolID);
}

const SpeciesRecord* CreatureCast::singleSpecies() const {
    const std::vector<SpeciesRecord>& cast = seatingCast();
    const auto found = std::ranges::find(cast, singleSpeciesID_, &SpeciesRecord::id);
    if (found != cast.end())
        return &*found;
    return cast.empty() ? nullptr : &cast.front();
}

std::optional<std::string> CreatureCast::singleSpeciesSelectionID() const {
    const SpeciesRecord* species = singleSpecies();
    return species == nullptr ? std::nullopt : std::optional<std::string>(species->id);
}

std::string CreatureCast::collectionTitle(const L10n& l10n, const std::string& id) {
    std::string key = "collection_" + id;
    std::ranges::replace(key, '-', '_');
    std::string title = l10n[key];
    return title == key ? id : title;
}

std::vector<CreatureSpeciesGroup> CreatureCast::speciesOptions(const L10n& l10n) const {
    // Species names are never translated; the collections' titles are.
    std::vector<CreatureSpeciesGroup> groups;
    for (const CreatureCollection& collection : collections_) {
        if (collection.species.empty())
            continue;
        CreatureSpeciesGroup group{collectionTitle(l10n, collection.id), {}};
        for (const SpeciesRecord& species : collection.species)
            group.species.emplace_back(species.id, species.name);
        groups.push_back(std::move(group));
    }
    return groups;
}

void CreatureCast::setActiveCollection(const std::string& id) {
    writeText(collectionKey, id);
    if (id == activeCollectionID_)
        return;
    activeCollectionID_ = id;
    nameless_ = {id, id, {}};
    // The mode books hold seats of the old cast; the recency lists are kept per collection.
    assignments_.clear();
    projectAssignments_.clear();
    persistAssignments();
    persistProjectAssignments();
    recency_ = readList(recencyKeyPrefix + id);
    projectRecency_ = readList(projectRecencyKeyPrefix + id);
    observers_.notify();
}

void CreatureCast::setAssignmentMode(CreatureAssignmentMode mode) {
    writeText(assignmentModeKey, std::string(rawValue(mode)));
    if (storedAssignmentMode_ == mode)
        return;
    storedAssignmentMode_ = mode;
    observers_.notify();
}

void CreatureCast::setChoice(const char* key, std::string& field, const std::string& value) {
    writeText(key, value);
    if (value == field)
        return;
    field = value;
    observers_.notify();
}

void CreatureCast::setSingleSpecies(const std::string& id) {
    setChoice(singleSpeciesKey, singleSpeciesID_, id);
}

void CreatureCast::setIdleSpecies(const std::string& id) {
    setChoice(idleSpeciesKey, idleSpeciesID_, id);
}

void CreatureCast::setRotationRodar(const std::string& id) {
    if (id.empty() || id == rodarClassicPool || id == rodarStarlightPool)
        setChoice(rotationRodarKey, rotationRodarID_, id);
}

// ---- Rules ----

std::optional<CreatureRule> CreatureCast::rule(CreatureRuleScope scope, const std::string& target) const {
    const auto found = std::ranges::find_if(
        rules_, [&](const CreatureRule& rule) { return rule.scope == scope && rule.target == target; });
    return found == rules_.end() ? std::nullopt : std::optional<CreatureRule>(*found);
}

void CreatureCast::replaceRules(std::vector<RuleEntry> entries) {
    ruleEntries_ = std::move(entries);
    rules_.clear();
    for (const RuleEntry& entry : ruleEntries_)
        if (const auto* rule = std::get_if<CreatureRule>(&entry))
            rules_.push_back(*rule);
    persistRules();
    observers_.notify();
}

void CreatureCast::setRule(const CreatureRule& rule) {
    setRuleClearingOutranked(rule, {}, std::nullopt, std::nullopt);
}

void CreatureCast::removeRule(CreatureRuleScope scope, const std::string& target) {
    std::vector<RuleEntry> entries = ruleEntries_;
    const auto removed = std::erase_if(entries, [&](const RuleEntry& entry) {
        const auto* rule = std::get_if<CreatureRule>(&entry);
        return rule != nullptr && rule->scope == scope && rule->target == target;
    });
    if (removed > 0)
        replaceRules(std::move(entries));
}

void CreatureCast::setRuleClearingOutranked(const CreatureRule& rule, const std::string& sessionKey,
                                            const std::optional<std::string>& paneKey,
                                            const std::optional<std::string>& projectKey) {
    // Narrower scopes win, so the card's own narrower rules would hide the new one on this card. An empty
    // session key (`setRule`) names no card.
    const auto outranks = [&](const CreatureRule& other) {
        if (static_cast<int>(other.scope) >= static_cast<int>(rule.scope))
            return false;
        switch (other.scope) {
        case CreatureRuleScope::session:
            return !sessionKey.empty() && other.target == sessionKey;
        case CreatureRuleScope::pane:
            return paneKey && other.target == *paneKey;
        case CreatureRuleScope::project:
            return projectKey && other.target == *projectKey;
        case CreatureRuleScope::cli:
            return false;
        }
        return false;
    };
    std::vector<RuleEntry> entries = ruleEntries_;
    std::erase_if(entries, [&](const RuleEntry& entry) {
        const auto* other = std::get_if<CreatureRule>(&entry);
        return other != nullptr &&
               (outranks(*other) || (other->scope == rule.scope && other->target == rule.target));
    });
    // Every rule written comes through here: the one place its time is taken as the store keeps it.
    CreatureRule stored = rule;
    stored.updatedAt = SessionNameStore::storedTime(rule.updatedAt);
    entries.emplace_back(std::move(stored));
    replaceRules(std::move(entries));
}

// ---- Projects and pruning ----

void CreatureCast::noteProject(const std::string& key) {
    projectsBeingNoted_.erase(key);
    std::vector<std::string> recent = recentProjectKeys_;
    std::erase(recent, key);
    recent.insert(recent.begin(), key);
    if (recent.size() > recentProjectLimit)
        recent.resize(recentProjectLimit);
    if (recent == recentProjectKeys_)
        return;
    recentProjectKeys_ = std::move(recent);
    persistRecentProjects();
    observers_.notify();
}

void CreatureCast::prune(const std::set<std::string>& liveSessionKeys) {
    pruneGone([&](const std::string& key) { return liveSessionKeys.contains(key); });
}

void CreatureCast::pruneGone(const std::function<bool(const std::string&)>& isLive) {
    if (std::erase_if(assignments_, [&](const auto& seat) { return !isLive(seat.first); }) > 0)
        persistAssignments();
    if (std::erase_if(projectAssignments_, [&](const auto& seat) {
            return !seat.first.starts_with('/') && !isLive(seat.first);
        }) > 0)
        persistProjectAssignments();
}

void CreatureCast::pruneRules(const std::set<std::string>& liveSessionKeys,
                              const std::set<std::string>& livePaneKeys, TimePoint now) {
    std::vector<RuleEntry> entries;
    bool changed = false;
    for (const RuleEntry& entry : ruleEntries_) {
        const auto* found = std::get_if<CreatureRule>(&entry);
        if (found == nullptr) {
            entries.push_back(entry);
            continue;
        }
        CreatureRule rule = *found;
        if (rule.scope == CreatureRuleScope::session && !liveSessionKeys.contains(rule.target)) {
            changed = true;
            continue;
        }
        if (rule.scope == CreatureRuleScope::pane) {
            if (livePaneKeys.contains(rule.target) && now - rule.updatedAt > paneRuleRefreshAge) {
                rule.updatedAt = SessionNameStore::storedTime(now);
                changed = true;
            }
            if (now - rule.updatedAt > paneRuleMaxAge) {
                changed = true;
                continue;
            }
        }
        entries.emplace_back(std::move(rule));
    }
    if (changed)
        replaceRules(std::move(entries));

    // Only the books used since launch are in memory; the others keep their seats until they are used.
    for (auto& [pool, book] : ruleBooks_) {
        const auto gone = std::erase_if(book.seats, [&](const auto& seat) {
            const std::string& unit = seat.first;
            return !unit.starts_with('/') && !unit.starts_with("pane:") && !unit.starts_with("cli:") &&
                   !liveSessionKeys.contains(unit);
        });
        if (gone > 0)
            persistRuleBook(pool);
    }
}

} // namespace vidav
