/*
 * Reads and changes the entry through which an AI assistant starts the editor's server program.
 * For the settings rows, refresh_states resolves the server path once and assistant_state compares
 * it with the command found in the assistant's configuration. For a change, apply either edits the
 * JSON file through config_file or runs the assistant's own program through claude_code. No state
 * is kept between calls: environment, folders and files are looked up anew, so a status taken
 * before apply is out of date after it.
 */
#include "app/windows/ai_setup.hpp"

#include <cerrno>
#include <system_error>

#include "app/core/desktop/companions.hpp"
#include "app/core/desktop/desktop.hpp"
#include "cv/base/atomic_file.hpp"
#include "cv/base/file_names.hpp"
#include "cv/base/read_file.hpp"
#include "cv/base/text.hpp"
#include "cv/base/utf8.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/scalar_texts.hpp"
#include "cv/json/write.hpp"

namespace cv::gui::ai_setup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kServers = "mcpServers", kEntry = "corvane";
// Configuration files are small; a larger one is no assistant's.
constexpr FileLimit kConfigLimit{std::size_t{64} << 20, "an assistant's configuration"};

// An absolute folder from the environment, else none.
std::optional<Path> env_dir(Platform &p, std::string_view name) {
    auto v = p.env(name);
    if (!v || v->empty())
        return std::nullopt;
    Path dir(*v);
    // A relative value would depend on the working directory of the process, so it counts as
    // unset.
    if (!dir.is_absolute())
        return std::nullopt;
    return dir;
}

std::optional<Path> home(Platform &p) { return env_dir(p, "HOME"); }

bool is_dir(const Path &p) {
    // With the error code a path that is missing or cannot be examined gives false instead of an
    // exception.
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::string error_at(const Path &path, std::string_view what) {
    return path_text(path) + ": " + std::string(what);
}

// The backup beside `file`: its extension "json" becomes "json.bak".
Path backup_path(const Path &file) {
    Path b = file;
    b += ".bak";
    return b;
}

// Copies the file to its backup unless one is there. False: no backup
// exists and none could be written. The backup has the file's permission
// bits: a configuration holding tokens is often readable by its owner
// alone, and so must its copy be.
bool keep_backup(const Path &file, std::string_view bytes) {
    const Path bak = backup_path(file);
    std::error_code ec;
    // symlink_status does not follow links, so even a link whose target is gone counts as a backup
    // and is not replaced.
    if (fs::symlink_status(bak, ec).type() != fs::file_type::not_found && !ec)
        return true;
    const fs::file_status st = fs::status(file, ec);
    // A mode that cannot be read gives the owner's own bits alone.
    const fs::perms mode = ec ? fs::perms::owner_read | fs::perms::owner_write : st.permissions();
    return write_atomic(bak, bytes, mode).ok();
}

// The file's value; `bytes` gets the file's text when there is a file.
Result<json::Value> read_config(const Path &path, std::optional<std::string> &bytes) {
    auto read = read_regular_file(path, kConfigLimit);
    if (!read.ok()) {
        // A missing file leaves `bytes` empty, which tells config_file that there is nothing to
        // back up and no old spelling to keep. A blank file gives the same empty object but does
        // set `bytes`, so it is backed up.
        if (read.error().err == ENOENT)
            return json::Value(json::Object{});
        return fail(error_at(path, read.error().reason));
    }
    bytes = std::move(*read);
    if (trim_ascii(*bytes).empty())
        return json::Value(json::Object{});
    auto v = json::parse(*bytes);
    if (!v.ok())
        return fail(error_at(path, v.error()));
    return std::move(*v);
}

// Edits the parsed tree in memory and writes the file as the last step. The checks and the backup
// come before that write and return on failure, so a refused change leaves the configuration as it
// was.
ApplyResult config_file(const std::optional<Path> &found, Assistant a, const Path &server,
                        bool enable) {
    const std::string name(display_name(a));
    if (!found)
        return {false, i18n::tr("ai-missing", {{"name", name}})};
    const Path &path = *found;
    std::optional<std::string> before;
    auto read = read_config(path, before);
    if (!read.ok())
        return {false, read.error()};
    json::Value config = std::move(*read);
    if (!config.is_object())
        return {false, error_at(path, "not a JSON object")};
    json::Object &root = config.as_object();
    json::Value *servers = config.find(kServers);
    if (servers && !servers->is_object())
        return {false, error_at(path, "mcpServers is not an object")};
    if (!servers) {
        json::set_member(root, kServers, json::Value(json::Object{}));
        // `servers` is still null here; the second lookup gives a pointer into the tree, so that
        // the entry lands in `config` itself.
        servers = config.find(kServers);
    }
    json::Object &entries = servers->as_object();
    // The other servers' entries stay in place. Removing an entry that is not there is no error:
    // the file is written again and success is reported.
    if (enable)
        json::set_member(entries, kEntry, server_entry(server));
    else
        std::erase_if(entries, [](const json::Member &m) { return m.key.view() == kEntry; });
    // The backup is made from the bytes that were parsed, not from a second read, so it matches
    // the text this change started from. It must come before write_atomic, which replaces that
    // text.
    if (before && !keep_backup(path, *before))
        return {false, error_at(backup_path(path), "cannot write the backup; " +
                                                       path_text(path) + " is left as it was")};
    // Rewritten in key order; the values left alone keep the user's spelling
    // (a long integer is not turned into the nearest double's digits).
    std::string text = json::to_string(config, true);
    if (before)
        text = json::keep_scalar_texts(*before, text);
    if (auto w = write_atomic(path, text + "\n"); !w.ok())
        return {false, error_at(path, w.error())};
    return {true, i18n::tr(enable ? "ai-done-restart" : "ai-removed-restart", {{"name", name}})};
}

// The run's failure as the user reads it, or none when it ran to an exit.
std::optional<std::string> run_failure(const Path &program,
                                       const Result<desktop::ErrorRun> &run) {
    // A non-zero exit status is not a failure here; the caller judges it. After a result of none,
    // `exit_code` holds a value and may be dereferenced.
    if (!run.ok())
        return run.error();
    if (!run->exit_code)
        return error_at(program, "ended by signal " + std::to_string(run->signal));
    return std::nullopt;
}

// Set-up also begins with the removal, so that the add does not meet an older entry of the same
// name in the user scope. The exit status of the removal is ignored, while that of the add decides
// the result.
ApplyResult claude_code(Platform &p, const Path &server, bool enable) {
    const std::string name(display_name(Assistant::ClaudeCode));
    const std::optional<Path> program = claude_program(p);
    if (!program)
        return {false, i18n::tr("ai-missing", {{"name", name}})};
    const std::string exe = program->string();
    // There may be nothing to remove: only a run that did not end by
    // itself stops here.
    auto removed = desktop::run_keeping_errors({exe, "mcp", "remove", "--scope", "user", "corvane"});
    if (auto f = run_failure(*program, removed))
        return {false, *f};
    if (!enable)
        return {true, i18n::tr("ai-removed-session", {{"name", name}})};
    // The "--" ends the tool's own options; what follows is the command to register.
    auto added = desktop::run_keeping_errors(
        {exe, "mcp", "add", "--scope", "user", "corvane", "--", server.string()});
    if (auto f = run_failure(*program, added))
        return {false, *f};
    if (added->exit_code == 0)
        return {true, i18n::tr("ai-done-session", {{"name", name}})};
    // The program's output can hold any bytes, so invalid UTF-8 is replaced before the text is
    // trimmed and shown. When nothing is left, the status stands in for it, as in
    // "/usr/bin/claude: ended with status 1".
    std::string err(trim_unicode(utf8::replace_invalid(added->err)));
    if (err.empty())
        err = error_at(*program, "ended with status " + std::to_string(*added->exit_code));
    return {false, err};
}

} // namespace

std::string_view display_name(Assistant a) {
    switch (a) {
    case Assistant::ClaudeDesktop:
        return "Claude Desktop";
    case Assistant::ClaudeCode:
        return "Claude Code";
    case Assistant::Cursor:
        return "Cursor";
    }
    // Reached when the value is none of the enumerators; the switch has no default.
    return "Claude Desktop";
}

std::optional<Path> desktop_config(Platform &p) {
    std::optional<Path> base = env_dir(p, "XDG_CONFIG_HOME");
    if (!base) {
        if (auto h = home(p))
            base = *h / ".config";
    }
    // The folder is the sign that the assistant is installed. The file itself may be missing, in
    // which case config_file creates it.
    if (!base || !is_dir(*base / "Claude"))
        return std::nullopt;
    return *base / "Claude" / "claude_desktop_config.json";
}

std::optional<Path> cursor_config(Platform &p) {
    auto h = home(p);
    if (!h || !is_dir(*h / ".cursor"))
        return std::nullopt;
    return *h / ".cursor" / "mcp.json";
}

std::optional<Path> claude_program(Platform &p) {
    std::vector<Path> dirs;
    if (auto path = p.env("PATH")) {
        std::string_view rest = *path;
        for (;;) {
            // "/a::/b" is cut into "/a", an empty part and "/b". Without a further colon, substr
            // takes the whole rest as the last part and the loop ends.
            const auto colon = rest.find(':');
            dirs.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    if (auto h = home(p)) {
        dirs.push_back(*h / ".local" / "bin");
        dirs.push_back(*h / ".claude" / "local");
        dirs.push_back(*h / ".npm-global" / "bin");
    }
    const std::string names[] = {"claude"};
    return app::first_existing_path(dirs, names);
}

std::optional<Path> claude_code_config(Platform &p) {
    auto h = home(p);
    if (!h)
        return std::nullopt;
    return *h / ".claude.json";
}

std::optional<Path> mcp_server_path(Platform &p) {
    std::optional<Path> found;
    if (auto v = p.env("CV_MCP")) {
        const Path named(*v);
        // Split into folder and file name, the one named file goes through the same search as the
        // PATH entries do. A value that is set but empty or relative leaves `found` empty, without
        // turning to the program beside the editor.
        const Path dirs[] = {named.parent_path()};
        const std::string names[] = {named.filename().string()};
        if (named.is_absolute() && !named.filename().empty())
            found = app::first_existing_path(dirs, names);
    } else {
        found = mcp_program(p.exe_dir());
    }
    if (!found)
        return std::nullopt;
    std::error_code ec;
    Path canonical = fs::canonical(*found, ec);
    // A path that cannot be resolved is still returned as found.
    return ec ? *found : canonical;
}

Result<json::Value> read_json_file(const Path &path) {
    // The raw text is dropped here; config_file calls read_config directly because it needs it.
    std::optional<std::string> bytes;
    return read_config(path, bytes);
}

std::optional<std::string> registered_command(const json::Value &config) {
    // The type is checked at each level before the next lookup, so a malformed configuration reads
    // as not registered.
    if (!config.is_object())
        return std::nullopt;
    const json::Value *servers = config.find(kServers);
    if (!servers || !servers->is_object())
        return std::nullopt;
    const json::Value *entry = servers->find(kEntry);
    if (!entry || !entry->is_object())
        return std::nullopt;
    const json::Value *command = entry->find("command");
    if (!command || !command->is_string())
        return std::nullopt;
    return command->as_string().str();
}

json::Value server_entry(const Path &server) {
    return json::Value(json::make_object({
        {json::Key("args"), json::Value(json::Array{})},
        {json::Key("command"), json::Value(server.string())},
    }));
}

AiStatus registration_state(const std::optional<std::string> &command,
                            const std::optional<Path> &server) {
    if (!command)
        return {AiState::Off, {}};
    // Without a server path there is nothing to compare with, so an existing entry counts as one
    // for another program.
    if (!server)
        return {AiState::Elsewhere, *command};
    const Path named(*command);
    // Equal paths match before the disk is consulted, so the entry counts as On even if the file
    // cannot be resolved.
    if (named == *server)
        return {AiState::On, {}};
    std::error_code e1, e2;
    const Path a = fs::canonical(named, e1), b = fs::canonical(*server, e2);
    // Resolving both sides lets an entry that names a symbolic link match the program it leads to.
    // Both error codes must be checked: a failed canonical returns an empty path, and two failures
    // would compare equal.
    if (!e1 && !e2 && a == b)
        return {AiState::On, {}};
    return {AiState::Elsewhere, *command};
}

AssistantStatus assistant_state(Platform &p, Assistant a, const std::optional<Path> &server) {
    // The early returns below hand this out unchanged as the row of an assistant that is not
    // installed.
    AssistantStatus s{a, {AiState::NotInstalled, {}}, {}};
    std::optional<Path> config;
    if (a == Assistant::ClaudeCode) {
        if (!claude_program(p))
            return s;
        // For Claude Code the program, not the file, decides whether it is installed. Without a
        // home folder `config` stays empty and the state becomes Off.
        config = claude_code_config(p);
    } else {
        config = a == Assistant::Cursor ? cursor_config(p) : desktop_config(p);
        if (!config)
            return s;
    }
    // Stays empty when the file cannot be used, so the state is then Off and `error` carries the
    // reason.
    std::optional<std::string> command;
    if (config) {
        auto read = read_json_file(*config);
        if (!read.ok())
            s.error = read.error();
        else if (!read->is_object())
            s.error = error_at(*config, "not a JSON object");
        else if (const json::Value *servers = read->find(kServers); servers && !servers->is_object())
            s.error = error_at(*config, "mcpServers is not an object");
        else
            command = registered_command(*read);
    }
    s.status = registration_state(command, server);
    return s;
}

std::vector<AssistantStatus> refresh_states(Platform &p) {
    // Resolved once, so that the rows are compared with the same path.
    const std::optional<Path> server = mcp_server_path(p);
    std::vector<AssistantStatus> out;
    for (Assistant a : kAssistants)
        out.push_back(assistant_state(p, a, server));
    return out;
}

ApplyResult apply(Platform &p, Assistant a, const Path &server, bool enable) {
    switch (a) {
    case Assistant::ClaudeDesktop:
        return config_file(desktop_config(p), a, server, enable);
    case Assistant::Cursor:
        return config_file(cursor_config(p), a, server, enable);
    case Assistant::ClaudeCode:
        return claude_code(p, server, enable);
    }
    return {false, {}};
}

} // namespace cv::gui::ai_setup
