#pragma once
// Registering `cv-mcp` with the AI assistants on this computer: Claude
// Desktop and Cursor through their JSON configuration files, Claude Code
// through its `claude` tool. The entry is "corvane" under "mcpServers",
// {"args": [], "command": <path of cv-mcp>}. Where the assistants live and
// what their files hold is read through the platform's environment
// (HOME, XDG_CONFIG_HOME, PATH, CV_MCP), so that tests give each run
// folders of its own.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/desktop/platform.hpp"
#include "cv/base/result.hpp"
#include "cv/json/value.hpp"

namespace cv::gui {

// The set-up state of one AI assistant as the settings window shows it.
enum class AiState : std::uint8_t { NotInstalled, Off, On, Elsewhere };

} // namespace cv::gui

namespace cv::gui::ai_setup {

enum class Assistant : std::uint8_t { ClaudeDesktop, ClaudeCode, Cursor };
inline constexpr std::array<Assistant, 3> kAssistants{Assistant::ClaudeDesktop,
                                                      Assistant::ClaudeCode, Assistant::Cursor};
// "Claude Desktop", "Claude Code", "Cursor": the `name` of the messages.
std::string_view display_name(Assistant a);

// How an assistant's configuration stands towards this editor's `cv-mcp`.
struct AiStatus {
    AiState state = AiState::Off;
    std::string command; // Elsewhere: the program the entry runs
    bool operator==(const AiStatus &) const = default;
};

// One row of the settings window. `error`: the configuration file cannot
// be read or is no object ("<path>: <reason>"); it is never written then,
// and the row shows why instead of a button.
struct AssistantStatus {
    Assistant assistant = Assistant::ClaudeDesktop;
    AiStatus status;
    std::string error;
    bool operator==(const AssistantStatus &) const = default;
};

// A button clicked in the rows: set up (true) or remove (false).
struct Request {
    Assistant assistant = Assistant::ClaudeDesktop;
    bool enable = true;
};

struct ApplyResult {
    bool ok = false;
    std::string message;
    bool operator==(const ApplyResult &) const = default;
};

// ---- where things are ----------------------------------------------------
// $XDG_CONFIG_HOME/Claude/claude_desktop_config.json (XDG_CONFIG_HOME
// unset, empty or relative: ~/.config) when the Claude folder exists.
std::optional<Path> desktop_config(Platform &p);
// ~/.cursor/mcp.json when ~/.cursor exists.
std::optional<Path> cursor_config(Platform &p);
// The first executable `claude` in PATH's absolute entries, then in
// ~/.local/bin, ~/.claude/local, ~/.npm-global/bin.
std::optional<Path> claude_program(Platform &p);
// ~/.claude.json, where Claude Code keeps the user's servers.
std::optional<Path> claude_code_config(Platform &p);
// CV_MCP when set (then only when it is an executable regular file: a
// wrong value is not passed over), else `cv-mcp` beside the editor; its
// canonical path when that resolves.
std::optional<Path> mcp_server_path(Platform &p);

// ---- the configuration files ----------------------------------------------
// The file's JSON value; a missing file or one of only white space is an
// empty object. Errors read "<path>: <reason>".
[[nodiscard]] Result<json::Value> read_json_file(const Path &path);
// "mcpServers" / "corvane" / "command" when it is a string.
std::optional<std::string> registered_command(const json::Value &config);
json::Value server_entry(const Path &server);

// ---- states ------------------------------------------------------------------
AiStatus registration_state(const std::optional<std::string> &command,
                            const std::optional<Path> &server);
AssistantStatus assistant_state(Platform &p, Assistant a, const std::optional<Path> &server);
// The three assistants in their order, against `mcp_server_path`.
std::vector<AssistantStatus> refresh_states(Platform &p);

// ---- set-up and removal --------------------------------------------------------
// Writes or removes the entry. A configuration file is first copied to
// "<file>.bak" unless a backup is there already (the first one, the file
// as it was before Corvane touched it, is kept); when no backup exists and
// none can be made, the file is left alone. A file that does not parse, is
// no object or has a non-object "mcpServers" is never written. Claude Code:
// `claude mcp remove --scope user corvane`, then for set-up `claude mcp
// add --scope user corvane -- <server>`, run by argv with standard input
// from /dev/null and waited for; a program that cannot start or ends by a
// signal is an error, a failed add gives its error output.
ApplyResult apply(Platform &p, Assistant a, const Path &server, bool enable);

} // namespace cv::gui::ai_setup
