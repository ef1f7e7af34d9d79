#include "Vidav/SessionList/ListDrag.h"

#include "Vidav/Card/AppGroupHeader.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/SessionList/GroupHeader.h"
#include "Vidav/SessionList/SessionListSections.h"

#include "ZovirOrez/SessionList/PanelGroupOrderStore.h"
#include "ZovirOrez/SessionList/PanelGrouping.h"
#include "ZovirOrez/SessionList/PanelPinsStore.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace vidav {

namespace {

// The card's controls, measured from its trailing edge and its top (see the card's layout): the trailing
// column of buttons, the bottom trailing button row, and the title line's control after the name.
constexpr double trailingStrip = 19 + 28;
constexpr double cornerWidth = 19 + 100;
constexpr double cornerHeight = 26;
constexpr double titleLine = 26;
constexpr double titleControlX = 95;
constexpr double virareTitleControlX = 127;
constexpr double titleControlWidth = 20;
// How much of a card an open well takes besides its own height.
constexpr double wellSeam = 3;
constexpr double zeroWellHeight = 143;
// Room for the collapse row under a group's cards.
constexpr double collapseRowRoom = 32;
// The gap between two groups' heads.
constexpr double groupGap = 6;
// A seat's line sits this far from the card it goes before or after.
constexpr double seatMargin = 3;
constexpr double groupLineInset = 12;
constexpr double cardLineInset = 6;

double maxY(const DragRect& rect) {
    return rect.y + rect.height;
}

DragRect unite(const DragRect& a, const DragRect& b) {
    const double x0 = std::min(a.x, b.x);
    const double y0 = std::min(a.y, b.y);
    const double x1 = std::max(a.x + a.width, b.x + b.width);
    const double y1 = std::max(maxY(a), maxY(b));
    return {x0, y0, x1 - x0, y1 - y0};
}

const DragRect* frameOf(const std::map<std::string, DragRect>& frames, const std::string& key) {
    const auto found = frames.find(key);
    return found == frames.end() ? nullptr : &found->second;
}

int withheld(const ListSection& section) {
    return section.hiddenWorking + section.hiddenIdle + section.hiddenDone + section.hiddenPending;
}

std::optional<DragCaptionPlacement> pinnedStaysOnTop(double slotY, const L10n& l10n) {
    return DragCaptionPlacement{l10n["drag_pinned_stays_on_top"], slotY + seatMargin};
}

/// A workspace or trailing group: one with a head that may be dragged among the others.
bool draggableHead(const ListSection& section) {
    return !section.label.empty() &&
           (section.kind == SectionKind::workspace || section.kind == SectionKind::trailing);
}

GroupDropSnapper::Band allSlots(const CardDragState& drag) {
    return {0, static_cast<int>(drag.slots.size())};
}

} // namespace

// ---- Start zones ----

bool ListDragZones::cardStartsDrag(const DragRect& frame, DragPoint start, bool virare,
                                   std::optional<double> wellHeight) {
    const double localX = start.x - frame.x;
    const double localY = start.y - frame.y;
    double headHeight = frame.height;
    if (wellHeight)
        headHeight -= *wellHeight > 0 ? *wellHeight + wellSeam : zeroWellHeight;
    if (localY >= headHeight)
        return false;
    if (localX >= frame.width - trailingStrip)
        return false;
    if (localY >= headHeight - cornerHeight && localX >= frame.width - cornerWidth)
        return false;
    const double controlX = virare ? virareTitleControlX : titleControlX;
    if (localX >= controlX && localX <= controlX + titleControlWidth && localY <= titleLine)
        return false;
    return !(virare && localY > titleLine);
}

double ListDragZones::headHandleInset(const ListSection& section, bool folded, bool archivable) {
    if (folded)
        return 0;
    const bool withButtons = section.kind == SectionKind::workspace || section.kind == SectionKind::trailing;
    return (withButtons ? 35 : 12) + (archivable ? 23 : 0);
}

// ---- Rows not made ----

namespace {

ListDragLayout::Shape shapeOf(const ListRow& row) {
    using Shape = ListDragLayout::Shape;
    if (row.sectionKind == SectionKind::needsYou &&
        (row.kind == ListRowKind::head || row.kind == ListRowKind::card))
        return Shape::zone;
    switch (row.kind) {
    case ListRowKind::head:
        return row.folded ? Shape::strip : Shape::head;
    case ListRowKind::card:
        return Shape::card;
    case ListRowKind::collapse:
        return Shape::collapse;
    case ListRowKind::residue:
    case ListRowKind::expand:
    case ListRowKind::notice:
        break;
    }
    return Shape::other;
}

} // namespace

ListDragFrames ListDragLayout::place(const std::vector<ListRow>& rows, const MadeRows& made,
                                     TypicalHeights& typical) {
    std::vector<const ListRow*> drawn;
    drawn.reserve(rows.size());
    for (const ListRow& row : rows)
        if (!(row.kind == ListRowKind::card && row.boxed))
            drawn.push_back(&row);
    std::vector<std::optional<DragRect>> placed(drawn.size());
    std::map<Shape, std::pair<double, int>> seen;
    double allHeights = 0;
    int allMade = 0;
    std::optional<std::size_t> firstMade;
    for (std::size_t at = 0; at < drawn.size(); ++at) {
        const auto found = made.frames.find(drawn[at]->key);
        if (found == made.frames.end())
            continue;
        placed[at] = found->second;
        auto& [sum, count] = seen[shapeOf(*drawn[at])];
        sum += found->second.height;
        ++count;
        allHeights += found->second.height;
        ++allMade;
        if (!firstMade)
            firstMade = at;
    }
    ListDragFrames frames;
    if (!firstMade)
        return frames;
    for (const auto& [shape, heights] : seen)
        typical[shape] = heights.first / heights.second;
    const auto heightOf = [&](const ListRow& row) {
        const auto known = typical.find(shapeOf(row));
        return known != typical.end() ? known->second : allHeights / allMade;
    };
    // Below the first made row each row not made follows the one above it; above it, each precedes the one
    // below.
    for (std::size_t at = *firstMade + 1; at < drawn.size(); ++at)
        if (!placed[at]) {
            const DragRect& above = *placed[at - 1];
            placed[at] = DragRect{above.x, maxY(above) + made.spacing, above.width, heightOf(*drawn[at])};
        }
    for (std::size_t at = *firstMade; at-- > 0;) {
        const DragRect& below = *placed[at + 1];
        const double height = heightOf(*drawn[at]);
        placed[at] = DragRect{below.x, below.y - made.spacing - height, below.width, height};
    }
    for (std::size_t at = 0; at < drawn.size(); ++at) {
        const ListRow& row = *drawn[at];
        if (row.sectionKind == SectionKind::needsYou)
            continue;
        if (row.kind == ListRowKind::head)
            frames.heads[row.label] = *placed[at];
        else if (row.kind == ListRowKind::card)
            frames.cards[row.sessionId] = *placed[at];
    }
    frames.contentHeight = maxY(*placed.back());
    return frames;
}

// ---- Drag states ----

CardDropResolver::Verdict CardDragState::verdict() const {
    if (slots.empty())
        return CardDropResolver::Verdict::seat(-1, false);
    return CardDropResolver::verdict({pointerX, pointerY}, slots, draggedIndex, refused, walls);
}

std::optional<CardDropResolver::Target> CardDragState::target() const {
    const CardDropResolver::Verdict found = verdict();
    if (found.kind == CardDropResolver::Verdict::Kind::refused || found.index < 0 ||
        found.index >= static_cast<int>(candidates.size()))
        return std::nullopt;
    return CardDropResolver::target(candidates[static_cast<std::size_t>(found.index)], group, seat);
}

std::optional<GroupDragState::Drop> GroupDragState::drop() const {
    if (slots.empty())
        return std::nullopt;
    const std::optional<int> destination = GroupDropSnapper::destination(
        GroupDropSnapper::snap(pointerY, slots, draggedIndex, band).index, draggedIndex);
    const int count = static_cast<int>(draggableLabels.size());
    if (!destination || band.lower >= count || band.lower < 0)
        return std::nullopt;
    const int upper = std::min(band.upper, count);
    Drop result;
    result.bandLabels.assign(draggableLabels.begin() + band.lower, draggableLabels.begin() + upper);
    const int seat = *destination - band.lower;
    if (seat < 0 || seat >= static_cast<int>(result.bandLabels.size()))
        return std::nullopt;
    result.seat = static_cast<std::size_t>(seat);
    return result;
}

// ---- Auto-scroll ----

void GroupDragScrollHandle::start(std::function<void()> tick) {
    stop();
    tick_ = std::move(tick);
    running_ = true;
    schedule();
}

void GroupDragScrollHandle::stop() {
    running_ = false;
    pending_.cancel();
    pending_ = {};
}

void GroupDragScrollHandle::schedule() {
    pending_ = queue_.postAfter(tickInterval, [this] {
        if (!running_)
            return;
        // The tick may stop the timer; only a timer still running goes on.
        const auto tick = tick_;
        tick();
        if (running_)
            schedule();
    });
}

double GroupDragScrollHandle::autoscroll(double pointerY) {
    const std::shared_ptr<DragScrollSurface> surface = surface_.lock();
    if (!surface)
        return 0;
    const std::optional<DragScrollSurface::Bounds> bounds = surface->bounds();
    if (!bounds)
        return 0;
    double delta = 0;
    if (pointerY < bounds->offset + edge)
        delta = -step;
    else if (pointerY > bounds->offset + bounds->height - edge)
        delta = step;
    else
        return 0;
    const double largest = std::max(bounds->maxOffset, bounds->minOffset);
    const double next = std::max(std::min(bounds->offset + delta, largest), bounds->minOffset);
    if (next == bounds->offset)
        return 0;
    surface->scrollTo(next);
    return next - bounds->offset;
}

// ---- The list's drag model ----

SessionListDrag::SessionListDrag(SessionListController& list, MainQueue& queue, SettingsBackend& defaults,
                                 Setup setup)
    : list_(list), reads_(list.reads()), arrangement_(list.arrangement()), queue_(queue), defaults_(defaults),
      setup_(std::move(setup)), scroll_(queue) {}

SessionListDrag::~SessionListDrag() {
    *alive_ = false;
    scroll_.stop();
}

const L10n& SessionListDrag::l10n() const {
    return setup_.l10n ? *setup_.l10n : L10n::shared();
}

void SessionListDrag::changed() const {
    if (setup_.changed)
        setup_.changed();
}

std::vector<ListSection> SessionListDrag::headerSections() const {
    std::vector<ListSection> sections;
    if (list_.frame().onlySessionId)
        return sections;
    for (const ListSection& section : list_.frame().listSections)
        if (draggableHead(section))
            sections.push_back(section);
    return sections;
}

const ListSection* SessionListDrag::headerSection(const std::string& label) const {
    if (list_.frame().onlySessionId || label.empty())
        return nullptr;
    for (const ListSection& section : list_.frame().listSections)
        if (section.label == label && draggableHead(section))
            return &section;
    return nullptr;
}

std::vector<std::string> SessionListDrag::renderedIds(const ListSection& section) const {
    return SessionListSections::renderedIds(section, list_.collapsedGroups(), list_.expandedGroups());
}

bool SessionListDrag::folded(const ListSection& section) const {
    return section.kind != SectionKind::needsYou && list_.collapsedGroups().contains(section.label);
}

bool SessionListDrag::pinnedCard(const std::string& sessionId) const {
    const std::optional<std::string> key = arrangement_.pinKey(sessionId);
    const auto& pins = arrangement_.panelPins().pinnedSessions;
    return key && std::ranges::find(pins, *key) != pins.end();
}

std::optional<SessionListDrag::Candidates>
SessionListDrag::cardCandidates(const std::vector<ListSection>& sections, bool draggingPinned) const {
    std::vector<CardDropResolver::DrawnGroup> groups;
    std::map<std::string, const ListSection*> byLabel;
    for (const ListSection& section : sections) {
        CardDropResolver::DrawnGroup group;
        group.label = section.label;
        group.keys = renderedIds(section);
        group.pinnedCount = static_cast<int>(
            std::ranges::count_if(group.keys, [&](const auto& id) { return pinnedCard(id); }));
        group.folded = folded(section);
        groups.push_back(std::move(group));
        byLabel.emplace(section.label, &section);
    }
    Candidates result;
    result.slots = CardDropResolver::candidates(groups, draggingPinned);
    if (result.slots.empty())
        return result;
    for (const CardDropResolver::Slot& slot : result.slots) {
        const auto group = std::ranges::find(groups, slot.group, &CardDropResolver::DrawnGroup::label);
        const DragRect* head = frameOf(frames_.heads, slot.group);
        if (group == groups.end() || !head)
            return std::nullopt;
        const std::vector<std::string>& keys = group->keys;
        switch (slot.kind) {
        case CardDropResolver::Slot::Kind::strip:
            result.ys.push_back(head->y + head->height / 2);
            break;
        case CardDropResolver::Slot::Kind::beforeCard: {
            if (slot.seat < 0 || slot.seat >= static_cast<int>(keys.size()))
                return std::nullopt;
            const DragRect* card = frameOf(frames_.cards, keys[static_cast<std::size_t>(slot.seat)]);
            if (!card)
                return std::nullopt;
            result.ys.push_back(card->y - seatMargin);
            break;
        }
        case CardDropResolver::Slot::Kind::pastLast: {
            const std::size_t block =
                draggingPinned ? static_cast<std::size_t>(group->pinnedCount) : keys.size();
            const DragRect* last = block == 0 ? nullptr : frameOf(frames_.cards, keys[block - 1]);
            result.ys.push_back((last ? maxY(*last) : maxY(*head)) + seatMargin);
            break;
        }
        }
    }
    return result;
}

std::vector<CardDropResolver::RefusedGroup>
SessionListDrag::refusedGroups(const std::vector<ListSection>& sections) const {
    std::vector<CardDropResolver::RefusedGroup> refused;
    for (const ListSection& section : sections) {
        const DragRect* head = frameOf(frames_.heads, section.label);
        if (!head)
            continue;
        DragRect frame = *head;
        for (const std::string& id : renderedIds(section))
            if (const DragRect* card = frameOf(frames_.cards, id))
                frame = unite(frame, *card);
        if (withheld(section) > 0 && !folded(section))
            frame.height += collapseRowRoom;
        refused.push_back({section.label, frame});
    }
    return refused;
}

std::vector<CardDropResolver::PinnedWall>
SessionListDrag::pinnedWalls(const std::vector<ListSection>& sections, bool draggingPinned) const {
    std::vector<CardDropResolver::PinnedWall> walls;
    if (draggingPinned)
        return walls;
    for (const ListSection& section : sections) {
        if (folded(section))
            continue;
        std::vector<std::string> pinned;
        for (const std::string& id : renderedIds(section))
            if (pinnedCard(id))
                pinned.push_back(id);
        if (pinned.empty())
            continue;
        const DragRect* first = frameOf(frames_.cards, pinned.front());
        const DragRect* last = frameOf(frames_.cards, pinned.back());
        if (first && last)
            walls.push_back({section.label, first->y - seatMargin, maxY(*last) + seatMargin});
    }
    return walls;
}

std::optional<CardDragState> SessionListDrag::cardDragOver(const std::string& sessionId) const {
    const DragRect* frame = frameOf(frames_.cards, sessionId);
    const std::optional<std::string> key = arrangement_.pinKey(sessionId);
    if (!frame || !key)
        return std::nullopt;
    // The card's own section: the first drawn group that draws it.
    const std::vector<ListSection> headers = headerSections();
    const ListSection* own = nullptr;
    int seat = -1;
    for (const ListSection& section : headers) {
        const std::vector<std::string> ids = renderedIds(section);
        if (const auto found = std::ranges::find(ids, sessionId); found != ids.end()) {
            own = &section;
            seat = static_cast<int>(found - ids.begin());
            break;
        }
    }
    if (!own)
        return std::nullopt;
    // A trailing card is reordered in its own group only; app groups other than its own refuse it.
    std::vector<ListSection> among = own->kind == SectionKind::trailing ? std::vector{*own} : headers;
    std::vector<ListSection> refusing;
    for (const ListSection& section : headers)
        if (section.label != own->label && SessionListController::appGroupOf(section))
            refusing.push_back(section);
    const bool pinned = pinnedCard(sessionId);
    const std::optional<Candidates> candidates = cardCandidates(among, pinned);
    if (!candidates || candidates->slots.empty())
        return std::nullopt;
    const auto dragged = std::ranges::find_if(candidates->slots, [&](const CardDropResolver::Slot& slot) {
        return slot.group == own->label && slot.seat == seat;
    });
    if (dragged == candidates->slots.end())
        return std::nullopt;
    CardDragState drag;
    drag.sessionId = sessionId;
    drag.key = *key;
    drag.group = own->label;
    drag.seat = seat;
    drag.pinned = pinned;
    drag.seatFrame = *frame;
    for (std::size_t index = 0; index < candidates->ys.size(); ++index)
        drag.slots.push_back({static_cast<int>(index), candidates->ys[index]});
    drag.candidates = candidates->slots;
    drag.draggedIndex = static_cast<int>(dragged - candidates->slots.begin());
    drag.refused = refusedGroups(refusing);
    drag.walls = pinnedWalls(among, pinned);
    return drag;
}

void SessionListDrag::cardDragChanged(const std::string& sessionId, DragPoint start, DragPoint at) {
    if (!cardDrag_) {
        if (std::hypot(at.x - start.x, at.y - start.y) < ListDragZones::threshold)
            return;
        if (groupDrag_ || list_.frame().onlySessionId)
            return;
        const auto session = reads_.cards().find(sessionId);
        if (session == reads_.cards().end())
            return;
        placeRows();
        const DragRect* frame = frameOf(frames_.cards, sessionId);
        if (!frame)
            return;
        const bool virare = session->second.source == "virare";
        std::optional<double> well;
        if (setup_.openWell && setup_.openWell() == sessionId)
            well = defaults_.number("conversationWellHeight").value_or(ListDragZones::defaultWellHeight);
        if (!ListDragZones::cardStartsDrag(*frame, start, virare, well))
            return;
        std::optional<CardDragState> drag = cardDragOver(sessionId);
        if (!drag)
            return;
        drag->pointerStartY = start.y;
        drag->pointerY = at.y;
        drag->pointerX = at.x;
        beginCardDrag(std::move(*drag));
        return;
    }
    if (cardDrag_->sessionId != sessionId)
        return;
    cardDrag_->pointerX = at.x;
    cardDrag_->pointerY = at.y;
    changed();
}

void SessionListDrag::beginCardDrag(CardDragState drag) {
    cardDrag_ = std::move(drag);
    if (setup_.dragBegan)
        setup_.dragBegan();
    scroll_.start([this] { tick(); });
    changed();
}

void SessionListDrag::cardDragEnded(const std::string& sessionId) {
    if (cardDrag_ && cardDrag_->sessionId == sessionId)
        endCardDrag(*cardDrag_);
}

void SessionListDrag::endCardDrag(const CardDragState& ending) {
    const CardDragState drag = ending;
    scroll_.stop();
    latch_ = true;
    queue_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (const auto held = alive.lock(); held && *held) {
            latch_ = false;
            changed();
        }
    });
    const std::optional<CardDropResolver::Target> target = drag.target();
    cardDrag_.reset();
    if (target) {
        std::vector<std::string> drawn;
        if (const ListSection* section = headerSection(target->group))
            drawn = renderedIds(*section);
        std::optional<std::size_t> seat;
        if (target->seat)
            seat = static_cast<std::size_t>(std::max(*target->seat, 0));
        arrangement_.moveCard(drag.sessionId, drag.key, drag.group, target->group, seat, drawn, defaults_);
    }
    changed();
}

void SessionListDrag::cancelCardDrag() {
    if (!cardDrag_)
        return;
    scroll_.stop();
    cardDrag_.reset();
    changed();
}

// ---- Group drags ----

std::optional<std::vector<double>>
SessionListDrag::dragSlotTops(const std::vector<ListSection>& sections) const {
    std::vector<double> tops;
    for (const ListSection& section : sections) {
        const DragRect* head = frameOf(frames_.heads, section.label);
        if (!head)
            return std::nullopt;
        tops.push_back(folded(section) ? head->y - groupGap : head->y + 2);
    }
    return tops;
}

double SessionListDrag::dragContentBottom(const std::vector<ListSection>& sections) const {
    // Only heads below the draggable groups bound them; a head drawn above them (the needs-you zone's) does
    // not.
    double lowest = 0;
    for (const ListSection& section : sections)
        if (const DragRect* head = frameOf(frames_.heads, section.label))
            lowest = std::max(lowest, head->y);
    double bottom = std::numeric_limits<double>::max();
    bool any = false;
    for (const auto& [label, frame] : frames_.heads)
        if (frame.y > lowest && std::ranges::find(sections, label, &ListSection::label) == sections.end()) {
            bottom = std::min(bottom, frame.y);
            any = true;
        }
    return any ? bottom - groupGap : frames_.contentHeight - 4 - groupGap;
}

double SessionListDrag::handleInset(const std::string& label) const {
    const ListSection* section = headerSection(label);
    if (!section)
        return 0;
    const bool archivable = !GroupHeader::headerMenuModel(*section, list_.collapsedGroups(), reads_.cards())
                                 .archivableIds.empty();
    return ListDragZones::headHandleInset(*section, folded(*section), archivable);
}

std::optional<GroupDragState> SessionListDrag::groupDragOver(const std::string& label) const {
    const std::optional<GroupPlace> place = groupPlace(label);
    const DragRect* head = frameOf(frames_.heads, label);
    const std::vector<ListSection> sections = headerSections();
    const std::optional<std::vector<double>> tops = dragSlotTops(sections);
    if (!place || !head || !tops)
        return std::nullopt;
    std::vector<GroupDropSnapper::Slot> slots =
        GroupDropSnapper::slots(*tops, dragContentBottom(sections), groupGap);
    if (slots.empty())
        return std::nullopt;
    GroupDragState drag;
    drag.label = label;
    drag.band = place->band;
    for (const ListSection& section : sections)
        drag.draggableLabels.push_back(section.label);
    drag.pinned = place->pinned;
    drag.seat = *head;
    drag.slots = std::move(slots);
    drag.draggedIndex = place->index;
    return drag;
}

void SessionListDrag::groupDragChanged(const std::string& label, DragPoint start, DragPoint at) {
    if (!groupDrag_) {
        if (std::hypot(at.x - start.x, at.y - start.y) < ListDragZones::threshold)
            return;
        placeRows();
        const DragRect* head = frameOf(frames_.heads, label);
        if (!head || start.x >= head->x + head->width - handleInset(label))
            return;
        std::optional<GroupDragState> drag = groupDragOver(label);
        if (!drag)
            return;
        drag->pointerStartY = start.y;
        drag->pointerY = at.y;
        beginGroupDrag(std::move(*drag));
        return;
    }
    if (groupDrag_->label != label)
        return;
    groupDrag_->pointerY = at.y;
    changed();
}

void SessionListDrag::beginGroupDrag(GroupDragState drag) {
    groupDrag_ = std::move(drag);
    list_.setGroupDragActive(true);
    if (setup_.dragBegan)
        setup_.dragBegan();
    scroll_.start([this] { tick(); });
    changed();
}

void SessionListDrag::groupDragEnded(const std::string& label) {
    if (groupDrag_ && groupDrag_->label == label)
        endGroupDrag(*groupDrag_);
}

void SessionListDrag::endGroupDrag(const GroupDragState& ending) {
    const GroupDragState drag = ending;
    scroll_.stop();
    // The tap that ends the drag must not fold the group it lands.
    list_.groupDropped();
    groupDrag_.reset();
    if (const std::optional<GroupDragState::Drop> drop = drag.drop())
        storeGroupMove(drag.label, drop->seat, drop->bandLabels, drag.pinned);
    changed();
}

void SessionListDrag::cancelGroupDrag() {
    if (!groupDrag_)
        return;
    scroll_.stop();
    groupDrag_.reset();
    list_.setGroupDragActive(false);
    changed();
}

void SessionListDrag::storeGroupMove(const std::string& label, std::size_t seat,
                                     const std::vector<std::string>& bandLabels, bool pinned) {
    if (pinned) {
        PanelPinsStore::moveWorkspace(label, seat, bandLabels, defaults_);
        list_.reloadPins();
        return;
    }
    const PanelGroupOrder order =
        PanelGroupOrderStore::load(defaults_).moved(label, static_cast<std::ptrdiff_t>(seat), bandLabels);
    // A label from a working directory may hold bytes that are not UTF-8; the store would write them
    // replaced, so the stored order would name a group that does not exist. Such an order is not written.
    if (std::ranges::all_of(order.labels, [](const std::string& entry) { return isValidUTF8(entry); }))
        PanelGroupOrderStore::save(defaults_, order);
    arrangement_.setPanelGroupOrder(PanelGroupOrderStore::load(defaults_));
}

// ---- Both drags ----

void SessionListDrag::tick() {
    if (!cardDrag_ && !groupDrag_) {
        scroll_.stop();
        return;
    }
    double& pointerY = cardDrag_ ? cardDrag_->pointerY : groupDrag_->pointerY;
    // The content moved under a pointer that stayed: the pointer keeps its place in the content.
    if (const double moved = scroll_.autoscroll(pointerY); moved != 0) {
        pointerY += moved;
        changed();
    }
}

void SessionListDrag::reportRows(MadeRows rows) {
    made_ = std::move(rows);
    ++reports_;
    if (active())
        followRows();
}

void SessionListDrag::placeRows() {
    const std::pair<std::uint64_t, std::uint64_t> now{reports_, list_.runCount()};
    if (placedAt_ == now)
        return;
    placedAt_ = now;
    frames_ = ListDragLayout::place(list_.frame().rows, made_, typicalHeights_);
}

void SessionListDrag::followRows() {
    placeRows();
    // The dragged row itself may have moved: its lift changes by as much, so it stays under the pointer.
    if (cardDrag_)
        if (std::optional<CardDragState> fresh = cardDragOver(cardDrag_->sessionId)) {
            fresh->pointerStartY = cardDrag_->pointerStartY + fresh->seatFrame.y - cardDrag_->seatFrame.y;
            fresh->pointerY = cardDrag_->pointerY;
            fresh->pointerX = cardDrag_->pointerX;
            cardDrag_ = std::move(fresh);
        }
    if (groupDrag_)
        if (std::optional<GroupDragState> fresh = groupDragOver(groupDrag_->label)) {
            fresh->pointerStartY = groupDrag_->pointerStartY + fresh->seat.y - groupDrag_->seat.y;
            fresh->pointerY = groupDrag_->pointerY;
            groupDrag_ = std::move(fresh);
        }
    changed();
}

void SessionListDrag::listRedrawn() {
    if (cardDrag_) {
        bool drawn = false;
        for (const ListSection& section : headerSections()) {
            const std::vector<std::string> ids = renderedIds(section);
            drawn = drawn || std::ranges::find(ids, cardDrag_->sessionId) != ids.end();
        }
        if (!drawn)
            cancelCardDrag();
    }
    if (groupDrag_ && !headerSection(groupDrag_->label))
        cancelGroupDrag();
    if (active())
        followRows();
}

void SessionListDrag::listGone() {
    cancelCardDrag();
    cancelGroupDrag();
}

std::optional<double> SessionListDrag::cardLift(const std::string& sessionId) const {
    if (cardDrag_ && cardDrag_->sessionId == sessionId)
        return cardDrag_->pointerY - cardDrag_->pointerStartY;
    return std::nullopt;
}

std::optional<double> SessionListDrag::groupLift(const std::string& label) const {
    if (groupDrag_ && groupDrag_->label == label)
        return groupDrag_->pointerY - groupDrag_->pointerStartY;
    return std::nullopt;
}

// ---- Feedback ----

ThemeColor SessionListDrag::dropLineHue(const std::string& label, const std::vector<ListSection>& sections) {
    const auto found = std::ranges::find(sections, label, &ListSection::label);
    if (found != sections.end() && found->kind == SectionKind::trailing) {
        const std::optional<std::string> source =
            label == PanelGrouping::codexAppHeader ? std::optional<std::string>("codex") : found->source;
        if (source && !(*source == "codex" && label != PanelGrouping::codexAppHeader))
            if (const auto model = appGroupModel(*source))
                return model->mark == AppGroupHeaderModel::Mark::codex ? VidavTheme::codexMark
                                                                       : VidavTheme::textTertiary;
    }
    return VidavTheme::workspaceHue(label);
}

std::optional<DropLine> SessionListDrag::dropLine() const {
    const std::vector<ListSection>& sections = list_.frame().listSections;
    if (groupDrag_) {
        const GroupDropSnapper::Slot slot = GroupDropSnapper::snap(
            groupDrag_->pointerY, groupDrag_->slots, groupDrag_->draggedIndex, groupDrag_->band);
        return DropLine{dropLineHue(groupDrag_->label, sections), groupLineInset, slot.y - 1, slot.index};
    }
    if (cardDrag_) {
        const CardDropResolver::Verdict verdict = cardDrag_->verdict();
        if (verdict.kind == CardDropResolver::Verdict::Kind::refused || verdict.index < 0 ||
            verdict.index >= static_cast<int>(cardDrag_->candidates.size()))
            return std::nullopt;
        const std::string& group = cardDrag_->candidates[static_cast<std::size_t>(verdict.index)].group;
        const GroupDropSnapper::Slot slot = GroupDropSnapper::snap(
            cardDrag_->pointerY, cardDrag_->slots, cardDrag_->draggedIndex, allSlots(*cardDrag_));
        return DropLine{dropLineHue(group, sections), cardLineInset, slot.y - 1, slot.index};
    }
    return std::nullopt;
}

std::optional<DragCaptionPlacement> SessionListDrag::caption() const {
    const std::vector<ListSection>& sections = list_.frame().listSections;
    if (cardDrag_) {
        const CardDropResolver::Verdict verdict = cardDrag_->verdict();
        if (verdict.kind == CardDropResolver::Verdict::Kind::refused) {
            const DragRect* head = frameOf(frames_.heads, verdict.group);
            const auto section = std::ranges::find(sections, verdict.group, &ListSection::label);
            const std::optional<std::string> text =
                appGroupRefusalCaption(section == sections.end() ? std::nullopt : section->source, l10n());
            if (head && text)
                return DragCaptionPlacement{*text, maxY(*head) - 4};
            return std::nullopt;
        }
        if (verdict.clampedToBand && !cardDrag_->slots.empty())
            return pinnedStaysOnTop(GroupDropSnapper::snap(cardDrag_->pointerY, cardDrag_->slots,
                                                           cardDrag_->draggedIndex, allSlots(*cardDrag_))
                                        .y,
                                    l10n());
        return std::nullopt;
    }
    if (groupDrag_ && !groupDrag_->slots.empty()) {
        const GroupDropSnapper::Snapped snapped = GroupDropSnapper::snapInBand(
            groupDrag_->pointerY, groupDrag_->slots, groupDrag_->draggedIndex, groupDrag_->band);
        const int lower = groupDrag_->band.lower;
        if (snapped.clampedToBand && lower >= 0 && lower < static_cast<int>(groupDrag_->slots.size()))
            return pinnedStaysOnTop(groupDrag_->slots[static_cast<std::size_t>(lower)].y, l10n());
    }
    return std::nullopt;
}

// ---- Accessibility moves ----

bool SessionListDrag::canMoveCard(const std::string& sessionId, int delta) const {
    const std::vector<ListSection> sections = headerSections();
    for (const ListSection& section : sections) {
        const std::vector<std::string> ids = renderedIds(section);
        const auto found = std::ranges::find(ids, sessionId);
        if (found == ids.end())
            continue;
        const int pinned =
            static_cast<int>(std::ranges::count_if(ids, [&](const auto& id) { return pinnedCard(id); }));
        const int next = static_cast<int>(found - ids.begin()) + delta;
        if (pinnedCard(sessionId))
            return next >= 0 && next < pinned;
        return next >= pinned && next < static_cast<int>(ids.size());
    }
    return false;
}

void SessionListDrag::moveCard(const std::string& sessionId, int delta) {
    if (!canMoveCard(sessionId, delta))
        return;
    const std::optional<std::string> key = arrangement_.pinKey(sessionId);
    if (!key)
        return;
    for (const ListSection& section : headerSections()) {
        const std::vector<std::string> ids = renderedIds(section);
        const auto found = std::ranges::find(ids, sessionId);
        if (found == ids.end())
            continue;
        const auto index = static_cast<std::size_t>(found - ids.begin());
        const std::size_t seat = delta < 0 ? index - 1 : index + 1;
        arrangement_.moveCard(sessionId, *key, section.label, section.label, seat, ids, defaults_);
        return;
    }
}

std::optional<SessionListDrag::GroupPlace> SessionListDrag::groupPlace(const std::string& label) const {
    if (list_.frame().onlySessionId || label.empty())
        return std::nullopt;
    int count = 0;
    std::optional<int> index;
    std::optional<int> firstUnpinned;
    bool pinned = false;
    for (const ListSection& section : list_.frame().listSections) {
        if (!draggableHead(section))
            continue;
        if (!firstUnpinned && !section.isUserPinned)
            firstUnpinned = count;
        if (!index && section.label == label) {
            index = count;
            pinned = section.isUserPinned;
        }
        ++count;
    }
    if (!index)
        return std::nullopt;
    const int k = firstUnpinned.value_or(count);
    GroupPlace place;
    place.index = *index;
    place.pinned = pinned;
    place.band = k == count   ? GroupDropSnapper::Band{0, count}
                 : *index < k ? GroupDropSnapper::Band{0, k}
                              : GroupDropSnapper::Band{k, count};
    return place;
}

bool SessionListDrag::canMoveGroup(const std::string& label, int delta) const {
    const std::optional<GroupPlace> place = groupPlace(label);
    if (!place)
        return false;
    const int target = place->index + delta;
    return target >= place->band.lower && target < place->band.upper;
}

void SessionListDrag::moveGroup(const std::string& label, int delta) {
    if (!canMoveGroup(label, delta))
        return;
    const GroupPlace place = *groupPlace(label);
    const std::vector<ListSection> sections = headerSections();
    std::vector<std::string> bandLabels;
    for (int index = place.band.lower; index < std::min(place.band.upper, static_cast<int>(sections.size()));
         ++index)
        bandLabels.push_back(sections[static_cast<std::size_t>(index)].label);
    storeGroupMove(label, static_cast<std::size_t>(place.index + delta - place.band.lower), bandLabels,
                   place.pinned);
}

} // namespace vidav
