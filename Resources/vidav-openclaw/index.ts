// Vidav OpenClaw plugin: hands OpenClaw's agent events to vidav-bridge, which forwards them to the panel.
// version: v4
import { spawn } from "node:child_process";
import { homedir } from "node:os";
import { join } from "node:path";

const SOURCE = "openclaw";

type Handler = (event: any, ctx: any) => unknown;
interface PluginAPI {
  on(hookName: string, handler: Handler): void;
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

function sessionIdOf(event: any, ctx: any): string | undefined {
  return ctx?.sessionId ?? event?.sessionId ?? ctx?.sessionKey ?? event?.sessionKey ?? undefined;
}

// OpenClaw's plugin hooks and the hook events they stand for. The prompt comes with before_prompt_build,
// once per turn, and the turn's end with agent_end: OpenClaw hands both to a plugin it did not ship only
// when its entry sets hooks.allowConversationAccess, which the installer writes beside the registration.
const HOOKS: Record<string, string> = {
  session_start: "SessionStart",
  before_prompt_build: "UserPromptSubmit",
  before_tool_call: "PreToolUse",
  after_tool_call: "PostToolUse",
  agent_end: "Stop",
  session_end: "SessionEnd",
};

// The tools' hooks carry no folder: a session keeps the workspace its turn named, so its card stays one.
const workspaces = new Map<string, string>();

const plugin = {
  id: "vidav",
  name: "Quillmere",
  description: "Shows OpenClaw sessions in the Quillmere panel.",
  register(api: PluginAPI): void {
    for (const [hookName, hookEvent] of Object.entries(HOOKS)) {
      api.on(hookName, async (event: any, ctx: any) => {
        const sessionId = sessionIdOf(event, ctx);
        if (!sessionId) return;
        if (typeof ctx?.workspaceDir === "string") workspaces.set(sessionId, ctx.workspaceDir);
        const payload: Record<string, unknown> = {
          session_id: sessionId,
          cwd: workspaces.get(sessionId) ?? process.cwd(),
        };
        if (hookEvent === "UserPromptSubmit" && typeof event?.prompt === "string") payload.prompt = event.prompt;
        if (event?.toolName) payload.tool_name = event.toolName;
        if (event?.params) payload.tool_input = event.params;
        if (hookEvent === "SessionEnd") workspaces.delete(sessionId);
        await send(hookEvent, payload);
      });
    }
  },
};

export default plugin;
