// What one delivery of the state's changes tells a view: the fields that changed and, when the cards did,
// which of them. A view that keeps something per card brings only the named cards up to date; a view whose
// own inputs did not change does nothing, so a panel at rest costs nothing.
#pragma once

#include "Vidav/CardStore/AppStateField.h"
#include "Vidav/CardStore/CardChanges.h"

#include <initializer_list>
#include <set>
#include <string>

namespace vidav {

struct PanelChangeSet {
    std::set<AppStateField> fields;
    /// Empty unless `sessions` is among the fields.
    CardChanges cards;

    bool has(AppStateField field) const { return fields.contains(field); }
    bool hasAny(std::initializer_list<AppStateField> any) const {
        for (const AppStateField field : any)
            if (fields.contains(field))
                return true;
        return false;
    }
    /// The card under `key` changed (or went).
    bool changedCard(const std::string& key) const {
        return has(AppStateField::sessions) && cards.contains(key);
    }
    /// Some card changed.
    bool changedCards() const { return has(AppStateField::sessions) && !cards.empty(); }
    /// Nothing changed: no field, or only the cards' with none of them named.
    bool empty() const {
        return fields.empty() || (fields.size() == 1 && has(AppStateField::sessions) && cards.empty());
    }
};

} // namespace vidav
