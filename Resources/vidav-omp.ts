// Vidav pi extension: hands Oh My Pi's session events to vidav-bridge, which forwards them to the panel.
// version: v4
import { spawn } from "node:child_process";
import { homedir } from "node:os";
import { join } from "node:path";

const SOURCE = "omp";

type Handler = (event: any, ctx: any) => unknown;
interface ExtensionAPI {
  on(event: string, handler: Handler): void;
}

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

function sessionIdOf(ctx: any): string | undefined {
  const manager = ctx?.sessionManager;
  return manager?.getSessionId?.() ?? manager?.getSessionFile?.() ?? undefined;
}

// Oh My Pi's extension events (the same as Pi's) and the hook events they stand for.
const EVENTS: Record<string, string> = {
  session_start: "SessionStart",
  agent_start: "UserPromptSubmit",
  tool_call: "PreToolUse",
  tool_result: "PostToolUse",
  agent_end: "Stop",
  session_shutdown: "SessionEnd",
};

export default function vidav(pi: ExtensionAPI): void {
  for (const [piEvent, hookEvent] of Object.entries(EVENTS)) {
    pi.on(piEvent, async (event: any, ctx: any) => {
      const sessionId = sessionIdOf(ctx);
      if (!sessionId) return;
      const payload: Record<string, unknown> = { session_id: sessionId, cwd: ctx?.cwd ?? process.cwd() };
      if (event?.toolName) payload.tool_name = event.toolName;
      if (event?.input) payload.tool_input = event.input;
      await send(hookEvent, payload);
    });
  }
}
