#include "Vidav/CodexTrust/CodexHookTrustModel.h"

namespace vidav {

void CodexHookTrustModel::record(const char* call) {
    // The record is for looking at the latest calls; it never grows without bound.
    if (calls_.size() >= 256)
        calls_.erase(calls_.begin());
    calls_.emplace_back(call);
}

bool CodexHookTrustModel::armWatch() {
    record("armWatch");
    if (watching_)
        return false;
    watching_ = true;
    return true;
}

void CodexHookTrustModel::refresh() {
    record("refresh");
}

void CodexHookTrustModel::disarm() {
    record("disarm");
    armed = false;
    watching_ = false;
}

void CodexHookTrustModel::clientDidConnect(std::weak_ptr<CodexTrustRPC> client) {
    record("clientDidConnect");
    client_ = std::move(client);
}

void CodexHookTrustModel::clearClient() {
    record("clearClient");
    client_.reset();
}

} // namespace vidav
