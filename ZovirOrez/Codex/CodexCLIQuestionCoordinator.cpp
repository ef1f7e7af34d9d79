#include "ZovirOrez/Codex/CodexCLIQuestionCoordinator.h"

#include "ZovirOrez/Support/UUID.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace vidav {
namespace {

using ConnectionState = CodexCLIConnectionState;
using WriteOutcome = CodexCLIWriteOutcome;

constexpr std::string_view kCoordinatorUserInputMethod = "item/tool/requestUserInput";

/// The lower-case canonical text of a UUID written 8-4-4-4-12 in hexadecimal digits of either case;
/// absent for anything else.
std::optional<std::string> coordinatorUUIDText(std::string_view text) {
    if (!isUUIDText(text))
        return std::nullopt;
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isNonEmptyThreadObject(const AnyCodableLike* value) {
    return value != nullptr && value->asObject() != nullptr && !value->asObject()->empty();
}

std::size_t coordinatorRecordHash(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

/// A fresh token for a connection attempt or a thread check.
std::string coordinatorToken() {
    std::string token = makeUUIDString();
    std::ranges::transform(token, token.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return token;
}

/// `member` of `object` as a string, absent for a missing member or another case.
std::optional<std::string> coordinatorString(const AnyCodableLike::Object& object,
                                             const std::string& member) {
    const auto found = object.find(member);
    return found == object.end() ? std::nullopt : found->second.asString();
}

std::optional<bool> coordinatorBool(const AnyCodableLike::Object& object, const std::string& member) {
    const auto found = object.find(member);
    return found == object.end() ? std::nullopt : found->second.asBool();
}

/// An option list of a question item: absent for a missing member or null; false when it is anything but
/// an array of non-empty objects with a string "label" and a string "description".
bool coordinatorOptions(const AnyCodableLike::Object& item,
                        std::optional<std::vector<CodexCLIQuestionOption>>& options) {
    const auto found = item.find("options");
    if (found == item.end() || found->second.isNull())
        return true;
    const auto* array = found->second.asArray();
    if (array == nullptr)
        return false;
    std::vector<CodexCLIQuestionOption> list;
    list.reserve(array->size());
    for (const AnyCodableLike& element : *array) {
        const auto* object = element.asObject();
        if (object == nullptr || object->empty())
            return false;
        auto label = coordinatorString(*object, "label");
        auto description = coordinatorString(*object, "description");
        if (!label || !description)
            return false;
        list.push_back({std::move(*label), std::move(*description)});
    }
    options = std::move(list);
    return true;
}

} // namespace

bool CodexCLIQuestionCoordinator::validActive(const AnyCodableLike* result, std::string_view thread) {
    if (!isNonEmptyThreadObject(result))
        return false;
    const AnyCodableLike* record = result->member("thread");
    if (!isNonEmptyThreadObject(record))
        return false;
    const AnyCodableLike* id = record->member("id");
    const auto idText = id != nullptr ? id->asString() : std::nullopt;
    const auto canonical = idText ? normalThreadID(*idText) : std::nullopt;
    if (!canonical || *canonical != thread)
        return false;
    const AnyCodableLike* cwd = record->member("cwd");
    const auto folder = cwd != nullptr ? cwd->asString() : std::nullopt;
    if (!folder || !folder->starts_with('/'))
        return false;
    const AnyCodableLike* status = record->member("status");
    if (!isNonEmptyThreadObject(status))
        return false;
    const AnyCodableLike* type = status->member("type");
    return type != nullptr && type->asString() == "active";
}

template <typename Body> auto CodexCLIQuestionCoordinator::guarded(Body body) {
    return [alive = std::weak_ptr<const bool>(alive_), self = this, generation = generation_,
            body = std::move(body)](auto&&... arguments) {
        if (alive.expired() || !generation || self->generation_ != generation)
            return;
        body(std::forward<decltype(arguments)>(arguments)...);
    };
}

CodexCLIQuestionCoordinator::CodexCLIQuestionCoordinator(std::string socketPath, MainQueue& mainQueue,
                                                         ResumePredicate canResumeThread,
                                                         TransportFactory transportFactory)
    : socketPath_(std::move(socketPath)), mainQueue_(mainQueue), canResumeThread_(std::move(canResumeThread)),
      factory_(std::move(transportFactory)) {}

CodexCLIQuestionCoordinator::~CodexCLIQuestionCoordinator() {
    for (auto& [id, deadline] : deadlines_)
        deadline.cancel();
    if (auto old = std::move(transport_)) {
        old->onConnected = nullptr;
        old->onEnvelope = nullptr;
        old->onClosed = nullptr;
        old->close();
        // The coordinator may be let go inside one of the transport's own callbacks.
        mainQueue_.post([old = std::move(old)] {});
    }
}

CodexCLIQuestionCoordinator::TransportFactory
CodexCLIQuestionCoordinator::socketTransportFactory(MainQueue& mainQueue, asio::io_context& io) {
    return [&mainQueue, &io](const std::string& path) -> std::shared_ptr<CodexControlSocketTransporting> {
        return std::make_shared<CodexControlSocketTransport>(path, mainQueue, io);
    };
}

void CodexCLIQuestionCoordinator::emit(const CodexCLIQuestionEvent& event) {
    if (auto handler = onEvent)
        handler(event);
}

void CodexCLIQuestionCoordinator::setState(ConnectionState next) {
    state_ = next;
    emit(CodexCLIQuestionEvent::connection(next));
}

// MARK: Connection

void CodexCLIQuestionCoordinator::checkConnection() {
    if (state_ == ConnectionState::connected)
        return;
    reset(ConnectionState::disconnected);
    generation_ = coordinatorToken();
    transport_ = factory_ ? factory_(socketPath_) : nullptr;
    if (!transport_) {
        reset(ConnectionState::unavailable);
        return;
    }
    transport_->onConnected = guarded([this] { connected(); });
    transport_->onEnvelope = guarded([this](const CodexJSONRPCMessage& message) { receive(message); });
    transport_->onClosed = guarded([this] { reset(ConnectionState::unavailable); });
    if (state_ != ConnectionState::connecting)
        setState(ConnectionState::connecting);
    const auto transport = transport_;
    transport->connect();
}

void CodexCLIQuestionCoordinator::disconnect() {
    reset(ConnectionState::disconnected);
}

void CodexCLIQuestionCoordinator::connected() {
    if (state_ != ConnectionState::connecting)
        return;
    AnyCodableLike::Object params{
        {"clientInfo", AnyCodableLike::object({{"name", AnyCodableLike::string("quillmere_cli_questions")},
                                               {"version", AnyCodableLike::string("1")}})},
        {"capabilities", AnyCodableLike::object({{"experimentalApi", AnyCodableLike::boolean(true)}})}};
    rpc("initialize", std::move(params), [this](const AnyCodableLike* result) {
        if (result == nullptr) {
            reset(ConnectionState::unavailable);
            return;
        }
        const auto transport = transport_;
        transport->sendEnvelope({{"method", AnyCodableLike::string("initialized")}},
                                guarded([this](WriteOutcome outcome) { initialized(outcome); }));
    });
}

void CodexCLIQuestionCoordinator::initialized(WriteOutcome outcome) {
    if (outcome != WriteOutcome::written) {
        reset(ConnectionState::unavailable);
        return;
    }
    if (state_ != ConnectionState::connected)
        setState(ConnectionState::connected);
    // A receiver of the event may have disconnected meanwhile.
    if (state_ == ConnectionState::connected)
        inventory(std::nullopt, std::nullopt, {}, inventoryBudget);
}

void CodexCLIQuestionCoordinator::reset(ConnectionState next) {
    generation_.reset();
    if (auto old = std::move(transport_)) {
        transport_.reset();
        old->onConnected = nullptr;
        old->onEnvelope = nullptr;
        old->onClosed = nullptr;
        old->close();
        // A reset can run inside the old transport's own callback: it is let go after that returns.
        mainQueue_.post([old = std::move(old)] {});
    }
    for (auto& [id, deadline] : deadlines_)
        deadline.cancel();
    deadlines_.clear();
    callbacks_.clear();
    auto writes = std::move(writes_);
    writes_.clear();
    const auto order = std::move(order_);
    order_.clear();
    std::vector<CodexCLIRequestIdentity> lost;
    for (const auto& identity : order)
        if (!unavailable_.contains(identity))
            lost.push_back(identity);
    joined_.clear();
    checking_.clear();
    requests_.clear();
    reverse_.clear();
    facts_.clear();
    retired_.clear();
    resolvedAddresses_.clear();
    completedTurns_.clear();
    currentTurns_.clear();
    abandoned_.clear();
    unavailable_.clear();
    submitted_.clear();
    for (const auto& identity : order) {
        if (auto found = writes.find(identity); found != writes.end()) {
            auto completion = std::move(found->second);
            writes.erase(found);
            completion(WriteOutcome::deliveryUncertain);
        }
    }
    for (const auto& identity : lost)
        emit(CodexCLIQuestionEvent::capabilityLost(identity));
    if (state_ != next)
        setState(next);
}

// MARK: Requests

void CodexCLIQuestionCoordinator::rpc(const std::string& method, AnyCodableLike::Object params,
                                      Completion completion) {
    const bool known = method == "initialize" || method == "thread/loaded/list" || method == "thread/read" ||
                       method == "thread/resume";
    if (!known || !transport_ || !generation_) {
        completion(nullptr);
        return;
    }
    ++nextRPC_;
    const CodexRequestID id = CodexRequestID::integer(nextRPC_);
    callbacks_[id] = std::move(completion);
    deadlines_[id] = mainQueue_.postAfter(requestDeadline, guarded([this, id] { completeRPC(id, nullptr); }));
    const auto transport = transport_;
    transport->sendEnvelope({{"id", AnyCodableLike::integer(nextRPC_)},
                             {"method", AnyCodableLike::string(method)},
                             {"params", AnyCodableLike::object(std::move(params))}},
                            guarded([this, id](WriteOutcome outcome) {
                                if (outcome != WriteOutcome::written)
                                    completeRPC(id, nullptr);
                            }));
}

void CodexCLIQuestionCoordinator::completeRPC(const CodexRequestID& id, const AnyCodableLike* result) {
    if (auto deadline = deadlines_.find(id); deadline != deadlines_.end()) {
        deadline->second.cancel();
        deadlines_.erase(deadline);
    }
    const auto found = callbacks_.find(id);
    if (found == callbacks_.end())
        return;
    const Completion completion = std::move(found->second);
    callbacks_.erase(found);
    completion(result);
}

// MARK: Inventory

bool CodexCLIQuestionCoordinator::tracked(const std::string& thread) const {
    return joined_.contains(thread) || checking_.contains(thread);
}

void CodexCLIQuestionCoordinator::inventory(std::optional<std::string> target,
                                            std::optional<std::string> cursor,
                                            std::unordered_set<std::string> seen, std::int64_t budget) {
    if (state_ != ConnectionState::connected || budget < 1 || seen.size() >= maxPages) {
        if (target)
            checking_.erase(*target);
        return;
    }
    AnyCodableLike::Object params{{"limit", AnyCodableLike::integer(std::min(budget, pageLimit))}};
    if (cursor)
        params["cursor"] = AnyCodableLike::string(*cursor);
    std::optional<std::string> token;
    if (target)
        if (auto found = checking_.find(*target); found != checking_.end())
            token = found->second;
    rpc("thread/loaded/list", std::move(params),
        [this, target, token, seen = std::move(seen), budget](const AnyCodableLike* result) {
            if (target) {
                const auto found = checking_.find(*target);
                const std::optional<std::string> now =
                    found == checking_.end() ? std::nullopt : std::optional(found->second);
                // A newer check of the same thread owns the entry.
                if (now != token)
                    return;
            }
            listed(target, seen, budget, result);
        });
}

void CodexCLIQuestionCoordinator::listed(const std::optional<std::string>& target,
                                         const std::unordered_set<std::string>& seen, std::int64_t budget,
                                         const AnyCodableLike* result) {
    const auto* data = result != nullptr && result->asObject() != nullptr && !result->asObject()->empty()
                           ? result->member("data")
                           : nullptr;
    const auto* entries = data != nullptr ? data->asArray() : nullptr;
    if (entries == nullptr) {
        if (target)
            checking_.erase(*target);
        return;
    }
    std::vector<std::string> candidates;
    const std::size_t considered = std::min(entries->size(), static_cast<std::size_t>(budget));
    for (std::size_t i = 0; i < considered; ++i)
        if (const auto text = (*entries)[i].asString())
            if (auto thread = normalThreadID(*text))
                candidates.push_back(std::move(*thread));
    if (!target) {
        for (const auto& thread : candidates) {
            if (tracked(thread) || trackedCount() >= maxTracked)
                continue;
            checking_[thread] = coordinatorToken();
            readCandidate(thread);
        }
    } else if (std::ranges::find(candidates, *target) != candidates.end()) {
        readCandidate(*target);
        return;
    }
    const auto* next = result->member("nextCursor");
    const auto nextCursor = next != nullptr ? next->asString() : std::nullopt;
    if (nextCursor && !nextCursor->empty() && !seen.contains(*nextCursor) &&
        static_cast<std::int64_t>(candidates.size()) < budget) {
        auto further = seen;
        further.insert(*nextCursor);
        const auto spent = std::max<std::int64_t>(static_cast<std::int64_t>(entries->size()), 1);
        inventory(target, nextCursor, std::move(further), budget - spent);
        return;
    }
    if (target)
        checking_.erase(*target);
}

void CodexCLIQuestionCoordinator::readCandidate(const std::string& thread) {
    const auto found = checking_.find(thread);
    if (found == checking_.end())
        return;
    const std::string token = found->second;
    const auto current = [this, thread, token] {
        const auto now = checking_.find(thread);
        return now != checking_.end() && now->second == token;
    };
    rpc("thread/read",
        {{"threadId", AnyCodableLike::string(thread)}, {"includeTurns", AnyCodableLike::boolean(false)}},
        [this, thread, current](const AnyCodableLike* result) {
            if (!current())
                return;
            if (!validActive(result, thread) || (canResumeThread_ && !canResumeThread_(thread))) {
                checking_.erase(thread);
                return;
            }
            rpc("thread/resume",
                {{"threadId", AnyCodableLike::string(thread)},
                 {"excludeTurns", AnyCodableLike::boolean(true)}},
                [this, thread, current](const AnyCodableLike* resumed) {
                    if (!current())
                        return;
                    checking_.erase(thread);
                    if (validActive(resumed, thread))
                        joined_.insert(thread);
                });
        });
}

void CodexCLIQuestionCoordinator::observePendingQuestion(const std::string& threadID,
                                                         const std::string& callID) {
    if (state_ != ConnectionState::connected)
        return;
    const auto thread = normalThreadID(threadID);
    if (!thread || callID.empty() || tracked(*thread) || trackedCount() >= maxTracked)
        return;
    checking_[*thread] = coordinatorToken();
    inventory(*thread, std::nullopt, {}, inventoryBudget);
}

// MARK: Messages

void CodexCLIQuestionCoordinator::receive(const CodexJSONRPCMessage& message) {
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, CodexJSONRPCMessage::Request>) {
                if (kind.method != kCoordinatorUserInputMethod || state_ != ConnectionState::connected)
                    return;
                const auto params = message.raw.find("params");
                const bool object = params != message.raw.end() && params->second.asObject() != nullptr;
                acceptQuestion(object ? &params->second : nullptr, kind.id);
            } else if constexpr (std::is_same_v<Kind, CodexJSONRPCMessage::Response>) {
                const auto result = message.raw.find("result");
                completeRPC(kind.id, result == message.raw.end() ? nullptr : &result->second);
            } else if constexpr (std::is_same_v<Kind, CodexJSONRPCMessage::Error>) {
                if (kind.id)
                    completeRPC(*kind.id, nullptr);
            } else {
                notification(kind.method, message.raw);
            }
        },
        message.kind);
}

void CodexCLIQuestionCoordinator::notification(const std::string& method, const AnyCodableLike::Object& raw) {
    const auto found = raw.find("params");
    const auto* params = found == raw.end() ? nullptr : found->second.asObject();
    if (params == nullptr || params->empty())
        return;
    const auto threadText = coordinatorString(*params, "threadId");
    const auto thread = threadText ? normalThreadID(*threadText) : std::nullopt;
    if (!thread)
        return;
    if (method == "serverRequest/resolved") {
        const auto member = params->find("requestId");
        if (member == params->end())
            return;
        std::optional<CodexRequestID> request;
        if (auto text = member->second.asString())
            request = CodexRequestID::string(std::move(*text));
        else if (const auto number = member->second.asInt();
                 number && member->second == AnyCodableLike::integer(*number))
            request = CodexRequestID::integer(*number);
        if (!request)
            return;
        if (tracked(*thread)) {
            Resolution resolution{*thread, *request};
            if (!resolvedAddresses_.contains(resolution)) {
                if (resolvedAddresses_.size() >= maxResolved) {
                    reset(ConnectionState::unavailable);
                    return;
                }
                resolvedAddresses_.insert(std::move(resolution));
            }
        }
        if (const auto open = reverse_.find(*request);
            open != reverse_.end() && open->second.threadID == *thread) {
            const auto identity = open->second;
            retire(identity);
        }
    } else if (method == "thread/closed") {
        retireWhere([&](const CodexCLIRequestIdentity& identity) { return identity.threadID == *thread; });
        joined_.erase(*thread);
        checking_.erase(*thread);
        currentTurns_.erase(*thread);
    } else if (method == "turn/started" || method == "turn/completed") {
        std::optional<std::string> turn;
        if (const auto record = params->find("turn"); record != params->end() &&
                                                      record->second.asObject() != nullptr &&
                                                      !record->second.asObject()->empty())
            turn = coordinatorString(*record->second.asObject(), "id");
        if (!turn)
            turn = coordinatorString(*params, "turnId");
        if (!turn || !tracked(*thread))
            return;
        if (method == "turn/completed") {
            auto& completed = completedTurns_[*thread];
            if (!completed.contains(*turn)) {
                if (completed.size() >= maxCompletedTurns) {
                    reset(ConnectionState::unavailable);
                    return;
                }
                completed.insert(*turn);
            }
            if (const auto current = currentTurns_.find(*thread);
                current != currentTurns_.end() && current->second == *turn)
                currentTurns_.erase(current);
            retireWhere([&](const CodexCLIRequestIdentity& identity) {
                return identity.threadID == *thread && identity.turnID == *turn;
            });
        } else {
            currentTurns_[*thread] = *turn;
            retireWhere([&](const CodexCLIRequestIdentity& identity) {
                return identity.threadID == *thread && identity.turnID != *turn;
            });
        }
    }
}

void CodexCLIQuestionCoordinator::acceptQuestion(const AnyCodableLike* params,
                                                 const CodexRequestID& requestID) {
    const auto* object = params != nullptr ? params->asObject() : nullptr;
    if (object == nullptr || !generation_)
        return;
    const auto threadText = coordinatorString(*object, "threadId");
    const auto thread = threadText ? normalThreadID(*threadText) : std::nullopt;
    if (!thread || !joined_.contains(*thread))
        return;
    const auto turn = coordinatorString(*object, "turnId");
    const auto item = coordinatorString(*object, "itemId");
    if (!turn || turn->empty() || !item || item->empty())
        return;
    const auto isBlocking = coordinatorBool(*object, "isBlocking");
    if (!isBlocking)
        return;
    const auto questions = object->find("questions");
    const auto* elements = questions == object->end() ? nullptr : questions->second.asArray();
    if (elements == nullptr || elements->empty() || elements->size() > maxItems)
        return;
    if (requests_.size() >= maxOpen || retired_.size() >= maxRetired)
        return;
    Fact fact{*thread, *turn, *item};
    if (retired_.contains(fact) || abandoned_.contains(fact) || facts_.contains(fact))
        return;
    if (reverse_.contains(requestID) || resolvedAddresses_.contains(Resolution{*thread, requestID}))
        return;
    if (const auto completed = completedTurns_.find(*thread);
        completed != completedTurns_.end() && completed->second.contains(*turn))
        return;
    if (const auto current = currentTurns_.find(*thread);
        current != currentTurns_.end() && current->second != *turn)
        return;
    std::vector<CodexCLIQuestionItem> items;
    items.reserve(elements->size());
    std::unordered_set<std::string> ids;
    for (const AnyCodableLike& element : *elements) {
        const auto* entry = element.asObject();
        if (entry == nullptr)
            return;
        CodexCLIQuestionItem parsed;
        auto id = coordinatorString(*entry, "id");
        auto header = coordinatorString(*entry, "header");
        auto question = coordinatorString(*entry, "question");
        const auto isOther = coordinatorBool(*entry, "isOther");
        const auto isSecret = coordinatorBool(*entry, "isSecret");
        if (!id || id->empty() || !ids.insert(*id).second || !header || !question || !isOther || !isSecret ||
            !coordinatorOptions(*entry, parsed.options))
            return;
        parsed.id = std::move(*id);
        parsed.header = std::move(*header);
        parsed.question = std::move(*question);
        parsed.isOther = *isOther;
        parsed.isSecret = *isSecret;
        items.push_back(std::move(parsed));
    }
    CodexCLIRequestIdentity identity{*generation_, requestID, *thread, *turn, *item};
    CodexCLIQuestion accepted{identity, std::move(items), *isBlocking};
    requests_.emplace(identity, accepted);
    order_.push_back(identity);
    reverse_.emplace(requestID, identity);
    facts_.emplace(std::move(fact), identity);
    emit(CodexCLIQuestionEvent::question(std::move(accepted)));
}

void CodexCLIQuestionCoordinator::retireWhere(
    const std::function<bool(const CodexCLIRequestIdentity&)>& which) {
    std::vector<CodexCLIRequestIdentity> chosen;
    for (const auto& identity : order_)
        if (which(identity))
            chosen.push_back(identity);
    for (const auto& identity : chosen)
        retire(identity);
}

void CodexCLIQuestionCoordinator::retire(const CodexCLIRequestIdentity& identity) {
    if (requests_.erase(identity) == 0)
        return;
    std::erase(order_, identity);
    reverse_.erase(identity.requestID);
    Fact fact{identity.threadID, identity.turnID, identity.itemID};
    facts_.erase(fact);
    retired_.insert(std::move(fact));
    unavailable_.erase(identity);
    submitted_.erase(identity);
    if (auto write = writes_.find(identity); write != writes_.end()) {
        auto completion = std::move(write->second);
        writes_.erase(write);
        completion(WriteOutcome::deliveryUncertain);
    }
    emit(CodexCLIQuestionEvent::resolved(identity));
}

// MARK: Answers

void CodexCLIQuestionCoordinator::submit(const std::map<std::string, std::vector<std::string>>& answers,
                                         const CodexCLIRequestIdentity& identity,
                                         std::function<void(WriteOutcome)> completion) {
    const auto open = requests_.find(identity);
    const auto refused = [&] {
        if (!generation_ || identity.connectionID != *generation_ || open == requests_.end() || !transport_ ||
            unavailable_.contains(identity) || submitted_.contains(identity) || answers.empty())
            return true;
        for (const auto& [key, list] : answers) {
            const auto& items = open->second.questions;
            if (std::ranges::none_of(items,
                                     [&](const CodexCLIQuestionItem& entry) { return entry.id == key; }))
                return true;
            if (list.empty() ||
                std::ranges::any_of(list, [](const std::string& text) { return text.empty(); }))
                return true;
        }
        return false;
    };
    if (refused()) {
        completion(WriteOutcome::failedBeforeWrite);
        return;
    }
    submitted_.insert(identity);
    writes_[identity] = std::move(completion);
    AnyCodableLike::Object byItem;
    for (const auto& [key, list] : answers) {
        AnyCodableLike::Array texts;
        texts.reserve(list.size());
        for (const auto& text : list)
            texts.push_back(AnyCodableLike::string(text));
        byItem.emplace(key, AnyCodableLike::object({{"answers", AnyCodableLike::array(std::move(texts))}}));
    }
    const auto transport = transport_;
    transport->sendEnvelope(
        {{"id", identity.requestID.value()},
         {"result", AnyCodableLike::object({{"answers", AnyCodableLike::object(std::move(byItem))}})}},
        guarded([this, identity](WriteOutcome outcome) { written(identity, outcome); }));
}

void CodexCLIQuestionCoordinator::written(const CodexCLIRequestIdentity& identity, WriteOutcome outcome) {
    const auto found = writes_.find(identity);
    if (found == writes_.end())
        return;
    auto completion = std::move(found->second);
    writes_.erase(found);
    if (outcome != WriteOutcome::written)
        loseCapability(identity);
    completion(outcome);
}

void CodexCLIQuestionCoordinator::loseCapability(const CodexCLIRequestIdentity& identity) {
    if (!requests_.contains(identity))
        return;
    if (unavailable_.insert(identity).second)
        emit(CodexCLIQuestionEvent::capabilityLost(identity));
}

void CodexCLIQuestionCoordinator::abandonPresentation(const CodexCLIRequestIdentity& identity) {
    if (!generation_ || identity.connectionID != *generation_ || !requests_.contains(identity))
        return;
    abandoned_.insert(Fact{identity.threadID, identity.turnID, identity.itemID});
    loseCapability(identity);
}

std::optional<std::string> CodexCLIQuestionCoordinator::normalThreadID(std::string_view text) {
    return coordinatorUUIDText(text);
}

std::size_t CodexCLIQuestionCoordinator::FactHash::operator()(const Fact& fact) const noexcept {
    const std::hash<std::string> text;
    std::size_t seed = text(fact.thread);
    seed = coordinatorRecordHash(seed, text(fact.turn));
    return coordinatorRecordHash(seed, text(fact.item));
}

std::size_t
CodexCLIQuestionCoordinator::ResolutionHash::operator()(const Resolution& resolution) const noexcept {
    const std::size_t seed = std::hash<std::string>()(resolution.thread);
    return coordinatorRecordHash(seed, std::hash<CodexRequestID>()(resolution.request));
}

} // namespace vidav

std::size_t std::hash<vidav::CodexCLIQuestionCoordinator::Fact>::operator()(
    const vidav::CodexCLIQuestionCoordinator::Fact& fact) const noexcept {
    return vidav::CodexCLIQuestionCoordinator::FactHash()(fact);
}

std::size_t std::hash<vidav::CodexCLIQuestionCoordinator::Resolution>::operator()(
    const vidav::CodexCLIQuestionCoordinator::Resolution& resolution) const noexcept {
    return vidav::CodexCLIQuestionCoordinator::ResolutionHash()(resolution);
}
