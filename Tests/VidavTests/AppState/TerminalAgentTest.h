// A real agent from npm in its terminal UI, in a pane of a private tmux, around the set-up every real agent's
// test shares: what the pane shows, the agent started there with a prompt typed in, and the agent's cards and
// permission requests found by the prompt that made them.
#pragma once

#include "RealAgentTest.h"

#include "Tests/VidavTests/Jump/PrivateTmux.h"
#include "Vidav/AppState/PanelPromptAnswers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vidav::testing {

class TerminalAgentTest : public RealAgentTest {
protected:
    /// `source` is the agent's name on its cards.
    TerminalAgentTest(const char* scratchName, std::string source)
        : RealAgentTest(scratchName), source_(std::move(source)) {}

    std::string screen() const { return tmux.run({"capture-pane", "-p", "-t", pane}).value_or(""); }
    bool shows(std::string_view text) {
        using namespace std::chrono_literals;
        return pumpUntil(
            app.queue, [&] { return screen().find(text) != std::string::npos; }, 90s);
    }
    /// `command` in the pane, in the working folder, given `prompt` once its UI is ready.
    void startWith(const std::string& command, const std::string& prompt) {
        using namespace std::chrono_literals;
        ASSERT_TRUE(tmux.run({"resize-window", "-t", "work:1", "-x", "160", "-y", "50"}));
        ASSERT_TRUE(tmux.run({"respawn-pane", "-k", "-t", pane, "-c", work().string(), command}));
        ASSERT_TRUE(shows("Type your message")) << screen();
        (void)tmux.run({"send-keys", "-t", pane, "-l", prompt});
        ASSERT_TRUE(shows(prompt)) << screen();
        // A Return that arrives with the typed keys is taken as part of a paste and only breaks the line:
        // sent again until the prompt's card is there.
        for (int attempt = 0; attempt < 5 && !cardOf(prompt); ++attempt) {
            (void)tmux.run({"send-keys", "-t", pane, "Enter"});
            (void)pumpUntil(
                app.queue, [&] { return cardOf(prompt) != nullptr; }, 5s);
        }
        ASSERT_NE(cardOf(prompt), nullptr) << cardsSeen() << screen();
    }
    std::optional<std::string> cardKeyOf(const std::string& prompt) const {
        for (const auto& [key, card] : app.state->cards())
            if (card.source == source_ && card.lastUserPrompt == prompt)
                return key;
        return std::nullopt;
    }
    const SessionSnapshot* cardOf(const std::string& prompt) const {
        const auto key = cardKeyOf(prompt);
        return key ? &app.state->cards().at(*key) : nullptr;
    }
    /// The permission request waiting on that card.
    std::optional<std::string> promptIdOf(const std::string& prompt) const {
        const auto key = cardKeyOf(prompt);
        for (const PermissionRequest& request : app.state->permissions())
            if (key && PanelPromptAnswers::requestSessionId(request.event()) == *key)
                return request.promptId();
        return std::nullopt;
    }
    bool atRest(const std::string& prompt) const {
        const SessionSnapshot* card = cardOf(prompt);
        return card && (card->status == AgentActivity::finishedFlare || card->status == AgentActivity::idle);
    }

    static constexpr const char* pane = "work:1.1";
    PrivateTmux tmux;

private:
    std::string source_;
};

} // namespace vidav::testing
