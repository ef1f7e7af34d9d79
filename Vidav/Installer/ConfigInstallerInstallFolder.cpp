// The files the installer keeps in the install folder: the hook wrapper and the bridge copy.
#include "Vidav/Installer/ConfigInstaller.h"

#include "ZovirOrez/Support/AtomicFile.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vidav::ConfigInstaller {

namespace fs = std::filesystem;

namespace {

// The wrapper Claude Code's hook entries run. It hands over to the installed bridge; until that exists it
// sends the payload to the socket itself. The client must half-close its side, or the application, which
// reads to the end of the request, never answers.
constexpr std::string_view kHookScript = R"SCRIPT(#!/bin/bash
# Vidav hook v7 — native bridge with shell fallback
BRIDGE="$HOME/.vidav/vidav-bridge"
if [ -x "$BRIDGE" ]; then
  exec "$BRIDGE" "$@"
fi

# VIDAV_SOCKET_PATH names the socket whenever it is set, even empty, as it does for the application.
SOCK="${VIDAV_SOCKET_PATH-/tmp/vidav-$(id -u).sock}"
# Only a socket of this user's: another user's could read the payload and answer permission requests.
if [ ! -S "$SOCK" ] || [ ! -O "$SOCK" ]; then
  exit 0
fi

INPUT=$(cat)

ITERM_ID="${ITERM_SESSION_ID:-}"
_ITERM_GUID="${ITERM_ID##*:}"

# vidav-tty-walk-begin
_VIDAV_TTY=""
_pid="${VIDAV_HOOK_PARENT_PID:-$PPID}"
_steps=0
while [ "$_steps" -lt 6 ] && [ -n "$_pid" ] && [ "$_pid" != "0" ]; do
  _t=$(ps -o tty= -p "$_pid" 2>/dev/null | tr -d ' \t')
  case "$_t" in
    ""|"??"|"?") ;;
    /dev/*) _VIDAV_TTY="$_t"; break ;;
    *) _VIDAV_TTY="/dev/$_t"; break ;;
  esac
  _pid=$(ps -o ppid= -p "$_pid" 2>/dev/null | tr -d ' \t')
  _steps=$((_steps + 1))
done
# vidav-tty-walk-end

_vidav_json() {
  local s="$1"
  s="${s//\\/\\\\}"
  s="${s//\"/\\\"}"
  s="${s//$'\t'/\\t}"
  s="${s//$'\n'/\\n}"
  s="${s//$'\r'/\\r}"
  printf '%s' "$s" | tr -d '\001-\037'
}

EXTRA="\"_term_app\":\"$(_vidav_json "${TERM_PROGRAM:-}")\",\"_iterm_session\":\"$(_vidav_json "$_ITERM_GUID")\""
if [ -n "$_VIDAV_TTY" ]; then
  EXTRA="$EXTRA,\"_tty\":\"$(_vidav_json "$_VIDAV_TTY")\""
fi
EXTRA="$EXTRA,\"_ppid\":$PPID"

# Splice only into an object: anything else goes on as it came, for the application to refuse.
TRIMMED="${INPUT%"${INPUT##*[![:space:]]}"}"
PAYLOAD="$INPUT"
case "$TRIMMED" in
  *"}")
    BODY="${TRIMMED%\}}"
    BODY_END="${BODY%"${BODY##*[![:space:]]}"}"
    case "$BODY_END" in
      *"{") PAYLOAD="$BODY$EXTRA}" ;;
      *) PAYLOAD="$BODY,$EXTRA}" ;;
    esac
    ;;
esac

case "$INPUT" in
  *'"PermissionRequest"'*) WAIT=120 ;;
  *) WAIT=2 ;;
esac

_vidav_send() {
  if command -v nc >/dev/null 2>&1 && nc -h 2>&1 | grep -q -e '^[[:space:]]*-N'; then
    nc -N -U -w "$WAIT" "$SOCK"
  elif command -v socat >/dev/null 2>&1; then
    socat -t "$WAIT" - "UNIX-CONNECT:$SOCK"
  elif command -v python3 >/dev/null 2>&1; then
    python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(float(sys.argv[2]))
s.connect(sys.argv[1])
s.sendall(sys.stdin.buffer.read())
s.shutdown(socket.SHUT_WR)
while True:
    data = s.recv(65536)
    if not data:
        break
    sys.stdout.buffer.write(data)
    sys.stdout.buffer.flush()
' "$SOCK" "$WAIT"
  fi
}

printf '%s\n' "$PAYLOAD" | _vidav_send 2>/dev/null
exit 0
)SCRIPT";

bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

} // namespace

void installHookScript() {
    const fs::path path = hookScriptPath();
    const std::string marker = "# Vidav hook v" + std::to_string(hookScriptVersion);
    {
        std::ifstream file(path, std::ios::binary);
        if (file) {
            const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            if (text.find(marker) != std::string::npos)
                return;
        }
    }
    if (writeFileAtomically(path, kHookScript, 0755))
        ::chmod(path.c_str(), 0755);
}

std::optional<fs::path> bridgeSourcePath(const fs::path& executable) {
    const fs::path folder = executable.parent_path();
    // An installed layout (<prefix>/bin beside <prefix>/libexec), the bridge beside the program, and the
    // build tree, where each program has its own folder under the build folder.
    for (const fs::path& candidate :
         {folder.parent_path() / "libexec" / "vidav" / "vidav-bridge", folder / "vidav-bridge",
          folder.parent_path() / "DadodEvuvuz" / "vidav-bridge"}) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

namespace {
std::mutex& bridgeOriginLock() {
    static std::mutex lock;
    return lock;
}
std::optional<fs::path>& bridgeOrigin() {
    static std::optional<fs::path> origin;
    return origin;
}
} // namespace

void setBridgeOrigin(std::optional<fs::path> executable) {
    const std::lock_guard lock(bridgeOriginLock());
    bridgeOrigin() = std::move(executable);
}

std::optional<fs::path> bridgeOriginExecutable() {
    {
        const std::lock_guard lock(bridgeOriginLock());
        if (bridgeOrigin())
            return bridgeOrigin();
    }
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return withoutDeletedSuffix(executable);
}

fs::path withoutDeletedSuffix(const fs::path& path) {
    // The kernel's mark on the link of a program whose file was replaced (by an upgrade) while it ran.
    constexpr std::string_view deleted = " (deleted)";
    const std::string& text = path.native();
    if (text.size() > deleted.size() && std::string_view(text).ends_with(deleted))
        return text.substr(0, text.size() - deleted.size());
    return path;
}

BridgeInstall installBridgeBinary(std::optional<fs::path> executable) {
    if (!executable)
        executable = bridgeOriginExecutable();
    const auto source = executable ? bridgeSourcePath(*executable) : std::nullopt;
    if (!source)
        return pathExists(bridgePath()) ? BridgeInstall::keptEarlierCopy : BridgeInstall::notFound;
    // A crash just after an unflushed rename can leave an empty or partial program at the path every hook
    // runs: the copy is flushed before it takes the name, and the folder after.
    if (!copyFileAtomically(*source, bridgePath(), 0755))
        return BridgeInstall::copyFailed;
    return BridgeInstall::copied;
}

} // namespace vidav::ConfigInstaller
