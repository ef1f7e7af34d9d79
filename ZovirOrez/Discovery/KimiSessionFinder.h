// Turns running Kimi command-line agents into the sessions they write. Kimi keeps sessions in two layouts: an
// index ("~/.kimi-code/session_index.jsonl") naming each session's folder and working directory, and
// sessions folders ("~/.kimi-code/sessions", "~/.kimi/sessions") holding one folder per working directory,
// named by the MD5 digest of the directory. Each process's session is looked up in the index first, then in
// the digest folders. Stateless; runs on the discovery scan's thread; reports no errors.
#pragma once

#include "ZovirOrez/Discovery/SessionFinderRules.h"

namespace vidav::KimiSessionFinder {

/// The MD5 digest of the text's UTF-8 bytes as 32 lowercase hexadecimal digits.
std::string md5Hash(std::string_view text);

/// The live session the index names for a process in `cwd` (its "workDir" the same text, canonically
/// equivalent forms equal): of the lines that pass the start bound, the one whose "state.json" (else the
/// session folder) changed last, the earlier line on a tie. With the rows of its transcript, when it has one.
std::optional<DiscoveredSession>
discoverKimiCodeSessionFromIndex(const std::string& home, const std::string& cwd, std::int32_t pid,
                                 std::optional<TimePoint> start,
                                 const SessionFinderRules::FinderInputs& inputs);

/// One find per Kimi process among the candidates (every process when absent), in their order; a session id
/// once, for the first process.
std::vector<DiscoveredSession> findActiveKimiSessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                                                      const SessionFinderRules::FinderInputs& inputs = {});

} // namespace vidav::KimiSessionFinder
