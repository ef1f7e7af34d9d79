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
