// Vidav OpenCode plugin: hands OpenCode's session events to vidav-bridge, which forwards them to the panel.
// version: v7
import { spawn } from "node:child_process";
import { homedir } from "node:os";
import { join } from "node:path";

const SOURCE = "opencode";

// <<< PluginParts/bridge-send.js (edit the part, then run scripts/plugin-parts)
function bridgePath() {
  return join(homedir(), ".vidav", "vidav-bridge");
}

// One event, one bridge run; the bridge reads the payload from its input and the plugin never waits on it.
function send(event, payload) {
  return new Promise((resolve) => {
    let child;
    try {
      child = spawn(bridgePath(), ["--source", SOURCE, "--event", event], {
        stdio: ["pipe", "ignore", "ignore"],
        env: process.env,
      });
    } catch {
      resolve(false);
      return;
    }
    child.on("error", () => resolve(false));
    child.on("close", (code) => resolve(code === 0));
    child.stdin.on("error", () => {});
    child.stdin.end(JSON.stringify({ ...payload, hook_event_name: event }));
  });
}
// >>> PluginParts/bridge-send.js

// <<< PluginParts/opencode-hooks.js (edit the part, then run scripts/plugin-parts)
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
// >>> PluginParts/opencode-hooks.js

export const VidavPlugin = async ({ directory } = {}) => opencodeHooks(directory ?? process.cwd());

export default VidavPlugin;
