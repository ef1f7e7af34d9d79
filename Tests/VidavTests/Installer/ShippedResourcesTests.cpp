// The plugin and extension files the application ships: their markers, that node and TypeScript accept them,
// and that each, loaded with a fake of its agent's plugin interface, turns one session event into one request
// at a hook socket by running the real bridge.
#include "TestPaths.h"
#include "Vidav/Installer/ShippedResources.h"

#include "TestSupport.h"
#include "Vidav/Installer/AgentExtensions.h"
#include "Vidav/Installer/OpencodePlugin.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ShippedResources, EachFileCarriesItsIdentityAndVersionMarkers) {
    struct Case {
        std::string resource;
        std::vector<std::string_view> markers;
    };
    const std::vector<Case> cases = {
        {"vidav-opencode.js", {ConfigInstaller::opencodePluginVersionMarker}},
        {"vidav-pi.ts", {ConfigInstaller::piExtensionMarker, ConfigInstaller::piExtensionVersionMarker}},
        {"vidav-omp.ts", {ConfigInstaller::piExtensionMarker, ConfigInstaller::piExtensionVersionMarker}},
        {"vidav-openclaw/index.ts",
         {ConfigInstaller::openclawPluginMarker, ConfigInstaller::openclawPluginVersionMarker}},
    };
    for (const Case& c : cases) {
        const auto text = ShippedResources::text(c.resource);
        ASSERT_TRUE(text.has_value()) << c.resource;
        for (const std::string_view marker : c.markers)
            EXPECT_NE(text->find(marker), std::string::npos) << c.resource << ": " << marker;
    }
    for (const std::string_view manifest : {"openclaw.plugin.json", "package.json"}) {
        const auto text = ConfigInstaller::openclawPluginSource(manifest);
        ASSERT_TRUE(text.has_value()) << manifest;
        EXPECT_TRUE(JSONValue::parse(*text, nullptr, false).is_object()) << manifest;
    }
    EXPECT_EQ(JSONValue::parse(*ConfigInstaller::openclawPluginSource("openclaw.plugin.json"))["id"],
              "vidav");
}

TEST(ShippedResources, TheRootCanBePointedElsewhere) {
    testing::TemporaryDirectory folder{"vidav-resource-root"};
    writeFile(folder.path() / "vidav-opencode.js", "// version: v0\n");
    ShippedResources::setRootOverride(folder.path());
    EXPECT_EQ(ConfigInstaller::opencodePluginSource(), "// version: v0\n");
    EXPECT_FALSE(ShippedResources::text("vidav-pi.ts").has_value());
    ShippedResources::setRootOverride(std::nullopt);
    EXPECT_NE(ShippedResources::root(), folder.path());
}

/// npm's typescript 5 (the last line with the compiler's JavaScript interface), installed once into its own
/// folder of the peers' cache (PEERS_CACHE, else /tmp/peers-cache).
std::optional<fs::path> typescriptModule(std::string& failure) {
    const auto folder =
        testing::npmPeer("typescript-5", "typescript@5", "node_modules/typescript/package.json", failure);
    if (!folder)
        return std::nullopt;
    return *folder / "node_modules/typescript";
}

constexpr std::string_view transpileScript = R"(
const ts = require(process.argv[2]);
const fs = require("fs");
let bad = 0;
for (let i = 3; i < process.argv.length; i += 2) {
  const out = ts.transpileModule(fs.readFileSync(process.argv[i], "utf8"), {
    fileName: process.argv[i],
    reportDiagnostics: true,
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  });
  for (const d of out.diagnostics ?? []) {
    bad++;
    console.log(process.argv[i] + ": " + ts.flattenDiagnosticMessageText(d.messageText, "\n"));
  }
  fs.writeFileSync(process.argv[i + 1], out.outputText);
}
process.exit(bad ? 1 : 0);
)";

// Plays the hook socket and the agent: listens, loads the module, fires one session event through the fake
// host interface and prints the one request that arrives.
constexpr std::string_view deliveryScript = R"(
import net from "node:net";
const [kind, modulePath] = process.argv.slice(2);
let resolveRequest;
const received = new Promise((resolve) => (resolveRequest = resolve));
const server = net.createServer((connection) => {
  let data = "";
  connection.setEncoding("utf8");
  connection.on("data", (chunk) => (data += chunk));
  connection.on("end", () => { connection.end("{}"); server.close(); resolveRequest(data); });
});
await new Promise((resolve) => server.listen(process.env.VIDAV_SOCKET_PATH, resolve));
const timer = setTimeout(() => { console.error("no request arrived"); process.exit(2); }, 30000);
const mod = await import(modulePath);
const sessionId = "session-" + kind;
const handlers = {};
const on = (name, handler) => { handlers[name] = handler; };
if (kind === "opencode") {
  const hooks = await mod.VidavPlugin({ project: {}, client: {}, $: () => {}, directory: "/tmp", worktree: "/tmp" });
  await hooks.event({ event: { type: "session.created", properties: { info: { id: sessionId } } } });
} else if (kind === "pi" || kind === "omp") {
  mod.default({ on });
  await handlers.session_start({ type: "session_start" },
                               { cwd: "/tmp", sessionManager: { getSessionId: () => sessionId } });
} else {
  mod.default.register({ id: "vidav", on });
  await handlers.session_start({ sessionId }, { sessionId, agentId: "main" });
}
const request = await received;
clearTimeout(timer);
process.stdout.write(request);
)";

TEST(ShippedResources, NodeAndTypeScriptAcceptThemAndEachDeliversOneSessionEventThroughTheBridge) {
    if (run("command -v node > /dev/null") != 0)
        GTEST_SKIP() << "node is needed to load the shipped plugins";
    std::string failure;
    const auto typescript = typescriptModule(failure);
    if (!typescript)
        GTEST_SKIP() << failure;

    testing::TemporaryDirectory scratch{"vidav-resources"};
    const fs::path dir = scratch.path();
    const fs::path root = ShippedResources::root();
    fs::copy_file(root / "vidav-opencode.js", dir / "opencode.mjs");
    EXPECT_EQ(run("node --check '" + (dir / "opencode.mjs").string() + "'"), 0);

    writeFile(dir / "transpile.cjs", transpileScript);
    const std::string transpile =
        "node '" + (dir / "transpile.cjs").string() + "' '" + typescript->string() + "' '" +
        (root / "vidav-pi.ts").string() + "' '" + (dir / "pi.mjs").string() + "' '" +
        (root / "vidav-omp.ts").string() + "' '" + (dir / "omp.mjs").string() + "' '" +
        (root / "vidav-openclaw/index.ts").string() + "' '" + (dir / "openclaw.mjs").string() + "' > '" +
        (dir / "transpile.txt").string() + "' 2>&1";
    ASSERT_EQ(run(transpile), 0) << readFile(dir / "transpile.txt");

    // The plugins run the bridge the installer put into the agent user's home.
    const fs::path home = dir / "home";
    fs::create_directories(home / ".vidav");
    fs::copy_file(vidav::testing::paths::bridge, home / ".vidav/vidav-bridge");
    writeFile(dir / "deliver.mjs", deliveryScript);
    for (const std::string kind : {"opencode", "pi", "omp", "openclaw"}) {
        SCOPED_TRACE(kind);
        const fs::path socket = dir / (kind + ".sock");
        const fs::path output = dir / (kind + ".out");
        const std::string command = "cd '" + dir.string() + "' && HOME='" + home.string() +
                                    "' VIDAV_SOCKET_PATH='" + socket.string() + "' node deliver.mjs " + kind +
                                    " ./" + kind + ".mjs > '" + output.string() + "' 2> '" + output.string() +
                                    ".err'";
        ASSERT_EQ(run(command), 0) << readFile(output.string() + ".err");
        const JSONValue request = JSONValue::parse(readFile(output), nullptr, false);
        ASSERT_TRUE(request.is_object()) << readFile(output);
        EXPECT_EQ(request.value("_source", ""), kind);
        EXPECT_EQ(request.value("session_id", ""), "session-" + kind);
        EXPECT_EQ(request.value("hook_event_name", ""), "SessionStart");
    }
}

} // namespace
} // namespace vidav
