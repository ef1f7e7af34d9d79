// The bridge's run, from the command line to the decision printed for the agent.
#pragma once

namespace vidav {

/// Runs the bridge once and returns its exit status, which is always 0: a hook command must never fail its
/// agent. In hook mode it forwards the payload on standard input to the application and, for permission
/// requests and questions, prints the decision; nothing ever goes to standard error.
int runBridge(int argc, char** argv);

} // namespace vidav
