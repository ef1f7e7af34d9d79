// What the transcripts and the Codex desktop app's threads ask each other of the asks only the desktop app
// answers: whether a card's transcript shows one (the transcript channel answers, for the app's threads and
// the Codex subagents), and whether a session's wait is answered in the chat app itself (the app's threads
// answer; they are built after the transcripts and ask them in turn, so the transcripts are bound to them
// once, where the state connects the two).
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <string>

namespace vidav {

class AppAskTranscripts : public virtual PortProvider {
public:
    virtual ~AppAskTranscripts() = default;
    /// The card's transcript shows asks only the desktop app answers.
    virtual bool hasCodexAppAsks(const std::string& sessionId) const = 0;
};

class ChatAppAnswers : public virtual PortProvider {
public:
    virtual ~ChatAppAnswers() = default;
    /// The session's desktop-app wait is answered in the chat app itself.
    virtual bool waitIsAnsweredInChatGPT(const std::string& sessionId) const = 0;
};

} // namespace vidav
