// A scripted app-server for the trust tests: answers each request from a script, later, when the test drains
// it, as the real client does; records what was sent.
#pragma once

#include "Vidav/CodexTrust/CodexHookTrustGrant.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::testing {

class ScriptedTrustRPC final : public CodexTrustRPC {
public:
    struct Sent {
        std::string method;
        std::optional<AnyCodableLike> params;
        double timeoutSeconds = 0;
    };
    std::vector<Sent> sent;
    std::deque<Result> answers;

    std::optional<CodexRequestID> sendRequest(std::string_view method, std::optional<AnyCodableLike> params,
                                              double timeoutSeconds, Completion completion) override {
        sent.push_back({std::string(method), std::move(params), timeoutSeconds});
        Result answer = std::unexpected(CodexAppServerError::of(CodexAppServerError::Kind::notConnected));
        if (!answers.empty()) {
            answer = std::move(answers.front());
            answers.pop_front();
        }
        later.push_back(
            [completion = std::move(completion), answer = std::move(answer)] { completion(answer); });
        return CodexRequestID::integer(static_cast<std::int64_t>(sent.size()));
    }
    void clear() { sent.clear(); }
    void drain() {
        while (!later.empty()) {
            auto next = std::move(later.front());
            later.pop_front();
            next();
        }
    }
    std::vector<std::string> methods() const {
        std::vector<std::string> names;
        for (const Sent& request : sent)
            names.push_back(request.method);
        return names;
    }

private:
    std::deque<std::function<void()>> later;
};

} // namespace vidav::testing
