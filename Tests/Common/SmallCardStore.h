// A card store over a plain map, for testing one channel without the whole application: it keeps the cards,
// records what the channel asked of the status driver and which fields it told, and tells field observers at
// once (a test drives no main queue for them).
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "ZovirOrez/Status/StatusInput.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vidav::test {

class SmallCardStore final : public CardStore {
public:
    struct Removal {
        std::string key;
        StatusRemovalReason reason;
    };

    SessionMap sessions;
    std::vector<Removal> removals;
    std::vector<std::pair<std::string, StatusInput>> statusInputs;
    std::vector<std::pair<std::string, std::string>> orphanResolutions;
    std::vector<AppStateField> toldFields;
    /// How many times the cards were written.
    int writes = 0;

protected:
    const SessionMap& storedCards() const override { return sessions; }
    void changeCards(const std::set<std::string>&, const std::function<void(SessionMap&)>& change) override {
        change(sessions);
        ++writes;
    }
    void removeCard(const std::string& key, StatusRemovalReason reason) override {
        sessions.erase(key);
        removals.push_back({key, reason});
    }
    void tellField(AppStateField field) override { toldFields.push_back(field); }
    void feedStatus(const StatusInput& input, const std::string& key) override {
        statusInputs.emplace_back(key, input);
    }
    void resolveOrphans(const std::string& key, const std::string& reason) override {
        orphanResolutions.emplace_back(key, reason);
    }
};

} // namespace vidav::test
