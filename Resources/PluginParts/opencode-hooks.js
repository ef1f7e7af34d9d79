function sessionIdOf(event) {
  const properties = event?.properties ?? {};
  return properties.sessionID ?? properties.info?.sessionID ?? properties.info?.id;
}

// OpenCode's bus events that start, end or idle a session.
const SESSION_EVENTS = {
  "session.created": "SessionStart",
  "session.idle": "Stop",
  "session.deleted": "SessionEnd",
  "session.error": "StopFailure",
};

// OpenCode's plugin hooks for a session in `cwd`, each handing its event to `send`.
function opencodeHooks(cwd) {
  return {
    event: async ({ event }) => {
      const name = SESSION_EVENTS[event?.type];
      const sessionId = sessionIdOf(event);
      if (!name || !sessionId) return;
      await send(name, { session_id: sessionId, cwd });
    },
    "chat.message": async (input) => {
      if (!input?.sessionID) return;
      await send("UserPromptSubmit", { session_id: input.sessionID, cwd });
    },
    "tool.execute.before": async (input, output) => {
      if (!input?.sessionID) return;
      await send("PreToolUse", {
        session_id: input.sessionID,
        cwd,
        tool_name: input.tool,
        tool_input: output?.args ?? {},
      });
    },
    "tool.execute.after": async (input) => {
      if (!input?.sessionID) return;
      await send("PostToolUse", { session_id: input.sessionID, cwd, tool_name: input.tool });
    },
  };
}
