// Vidav remote OpenCode plugin: runs inside OpenCode on a remote machine and sends its session events over the
// ssh-forwarded socket to the Vidav panel, tagged with the host's id and name.
//
// The socket's name lies in a shared folder, where another user can bind it while the forward is down. Events
// carry commands and their arguments, so they go only to a socket file owned by this user, checked before the
// connection and again once it is made, before a byte is written: the folder's sticky bit keeps others from
// replacing a file of ours, and a file of theirs fails the check. Node offers no peer credentials to check the
// listener itself.
// version: v2
import { createConnection } from "node:net";
import { lstatSync } from "node:fs";

const SOCKET_PATH = process.env.VIDAV_SOCKET_PATH || "/tmp/vidav.sock";
const REMOTE_HOST_ID = process.env.VIDAV_REMOTE_HOST_ID || "";
const REMOTE_HOST_NAME = process.env.VIDAV_REMOTE_HOST_NAME || "";
const SOURCE = "opencode";

function ownedSocket() {
  try {
    const info = lstatSync(SOCKET_PATH);
    return info.isSocket() && info.uid === process.getuid();
  } catch {
    return false;
  }
}

// One event, one connection; the half-close ends the request and the reply is read and dropped.
function send(event, payload) {
  return new Promise((resolve) => {
    const body = JSON.stringify({
      ...payload,
      hook_event_name: event,
      _source: SOURCE,
      _ppid: 0,
      _remote_host_id: REMOTE_HOST_ID,
      _remote_host_name: REMOTE_HOST_NAME,
    });
    if (!ownedSocket()) {
      resolve(false);
      return;
    }
    let socket;
    try {
      socket = createConnection(SOCKET_PATH);
    } catch {
      resolve(false);
      return;
    }
    let sent = false;
    socket.setTimeout(3000, () => socket.destroy());
    socket.on("connect", () => {
      if (!ownedSocket()) {
        socket.destroy();
        return;
      }
      sent = true;
      socket.end(body);
    });
    socket.on("error", () => resolve(false));
    socket.on("data", () => {});
    socket.on("close", () => resolve(sent));
  });
}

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

export const VidavRemotePlugin = async ({ directory } = {}) => opencodeHooks(directory ?? process.cwd());

export default VidavRemotePlugin;
