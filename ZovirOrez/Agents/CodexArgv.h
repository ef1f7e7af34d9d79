// Reading a process's argument vector as a Codex command line.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vidav::CodexArgv {

/// Options that take their value in the next argument.
inline constexpr std::array<std::string_view, 18> valueOptions{"-c",
                                                               "--config",
                                                               "-m",
                                                               "--model",
                                                               "-C",
                                                               "--cd",
                                                               "-p",
                                                               "--profile",
                                                               "-s",
                                                               "--sandbox",
                                                               "-a",
                                                               "--ask-for-approval",
                                                               "-i",
                                                               "--image",
                                                               "--enable",
                                                               "--disable",
                                                               "--local-provider",
                                                               "--add-dir"};

/// Where the Codex program sits in the vector: the first element without white space whose file name,
/// lower-cased, is "codex", "codex.js" or "codex.mjs", or that names the installed package
/// ("@openai/codex", "@openai/codex@<version>", or a path containing "/@openai/codex/"). A run through a
/// script interpreter has the interpreter first and the program later.
[[nodiscard]] std::optional<std::size_t> programIndex(std::span<const std::string> argv);

/// A Codex program is somewhere in the vector.
bool isCodexProcess(std::span<const std::string> argv);

/// The first positional element after the program, skipping options and the values of `valueOptions`;
/// "--" ends the search with nothing.
[[nodiscard]] std::optional<std::string> subcommand(std::span<const std::string> argv);

/// A one-shot run: the subcommand is "exec" or its short form "e".
bool isExec(std::span<const std::string> argv);

/// A Codex program that is no exec run, so it hosts an interactive session.
bool isCodexHost(std::span<const std::string> argv);

/// The desktop app's managed app-server daemon: the subcommand is "app-server" and "--managed-daemon"
/// appears anywhere after the program.
bool isManagedDaemon(std::span<const std::string> argv);

/// The folder a run was told to work in with "-C"/"--cd", as written: the next element, or the rest of
/// "--cd=DIR", "-C=DIR" or "-CDIR"; the first one before "--" counts. Absent when no such option is given, or
/// its value is empty.
[[nodiscard]] std::optional<std::string> workingFolderOption(std::span<const std::string> argv);

/// The thread a "resume" run continues: the positional element after "resume", exactly as written, when it
/// is a UUID in its textual form (either letter case); absent otherwise.
[[nodiscard]] std::optional<std::string> resumedThreadId(std::span<const std::string> argv);

} // namespace vidav::CodexArgv
