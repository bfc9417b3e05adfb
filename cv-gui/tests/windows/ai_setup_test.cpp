// Registering cv-mcp with the assistants: where each one's configuration is
// looked for, the edits of the configuration files with their backup, the
// `claude` tool's command lines (a script standing in for it), the states
// the settings window shows, and the window's rows clicked.

#include "app/windows/ai_setup.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "cv/testing/file_text.hpp"
#include "harness/driver.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;
using namespace ai_setup;

using cv::test::file_text;

void write(const fs::path &p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

void make_program(const fs::path &p, std::string_view body) {
    write(p, "#!/bin/sh\n" + std::string(body));
    ::chmod(p.c_str(), 0755);
}

// A `claude` that logs its arguments, one run a line, to log.txt beside
// it, writes `err` to its error output and exits with `status` (a negative
// status: it kills itself with that signal).
fs::path argv_logger(const fs::path &dir, int status, std::string_view err = {}) {
    const fs::path p = dir / "claude";
    std::string body = "echo \"$*\" >> '" + (dir / "log.txt").string() + "'\n";
    if (!err.empty())
        body += "printf '" + std::string(err) + "' >&2\n";
    body += status < 0 ? "kill -" + std::to_string(-status) + " $$\n" : "exit " + std::to_string(status) + "\n";
    make_program(p, body);
    return p;
}

class AiSetup : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        home = dir.path() / "home";
        fs::create_directories(home);
        platform.environment["HOME"] = home.string();
        server = dir.path() / "bin" / "cv-mcp";
        make_program(server, "exit 0\n");
    }
    fs::path cursor_file() {
        fs::create_directories(home / ".cursor");
        return home / ".cursor" / "mcp.json";
    }
    // The entry as the rewritten file lists it inside "mcpServers", without
    // its line's end.
    std::string corvane_entry() const {
        return "    \"corvane\": {\n      \"args\": [],\n      \"command\": \"" + server.string() + "\"\n    }";
    }
    fs::path home, server;
};

TEST_F(AiSetup, ReadsConfigurationFiles) {
    struct Case {
        const char *text; // null: no file
        const char *want; // the value's compact text, or the error after "<path>: "
        bool ok;
    };
    const Case cases[] = {
        {nullptr, "{}", true},
        {"\n", "{}", true},
        {" \t\r\n", "{}", true},
        {"[]", "[]", true},
        {"{\"b\":1,\"a\":{\"d\":2,\"c\":3}}", "{\"a\":{\"c\":3,\"d\":2},\"b\":1}", true},
        {"{} {}", "trailing characters", false},
        {"{\"a\":", "EOF while parsing a value", false},
    };
    for (const Case &c : cases) {
        const fs::path p = dir.path() / "c.json";
        fs::remove(p);
        if (c.text)
            write(p, c.text);
        auto v = read_json_file(p);
        ASSERT_EQ(v.ok(), c.ok) << (c.text ? c.text : "(none)");
        if (c.ok)
            EXPECT_EQ(json::to_string(*v, false), c.want);
        else {
            EXPECT_TRUE(v.error().starts_with(p.string() + ": ")) << v.error();
            EXPECT_NE(v.error().find(c.want), std::string::npos) << v.error();
        }
    }
    // A folder is no file: an error, not an empty configuration.
    fs::create_directories(dir.path() / "d.json");
    EXPECT_FALSE(read_json_file(dir.path() / "d.json").ok());
}

TEST_F(AiSetup, WhereTheAssistantsLive) {
    EXPECT_EQ(desktop_config(platform), std::nullopt);
    EXPECT_EQ(cursor_config(platform), std::nullopt);
    EXPECT_EQ(claude_program(platform), std::nullopt);
    // Without XDG_CONFIG_HOME (or with a relative one) ~/.config holds Claude.
    fs::create_directories(home / ".config" / "Claude");
    EXPECT_EQ(desktop_config(platform), home / ".config/Claude/claude_desktop_config.json");
    platform.environment["XDG_CONFIG_HOME"] = "rel";
    EXPECT_EQ(desktop_config(platform), home / ".config/Claude/claude_desktop_config.json");
    const fs::path xdg = dir.path() / "xdg";
    platform.environment["XDG_CONFIG_HOME"] = xdg.string();
    EXPECT_EQ(desktop_config(platform), std::nullopt);
    fs::create_directories(xdg / "Claude");
    EXPECT_EQ(desktop_config(platform), xdg / "Claude/claude_desktop_config.json");

    // PATH's absolute entries in order, then the user's own folders; only
    // an executable file counts.
    const fs::path a = dir.path() / "a", b = dir.path() / "b";
    write(a / "claude", "not a program");
    argv_logger(b, 0);
    platform.environment["PATH"] = ":.:" + a.string() + ":" + b.string();
    EXPECT_EQ(claude_program(platform), b / "claude");
    platform.environment["PATH"] = a.string();
    EXPECT_EQ(claude_program(platform), std::nullopt);
    argv_logger(home / ".claude" / "local", 0);
    argv_logger(home / ".npm-global" / "bin", 0);
    EXPECT_EQ(claude_program(platform), home / ".claude/local/claude");
}

TEST_F(AiSetup, CursorSetUpKeepsTheOtherServersAndABackup) {
    const fs::path f = cursor_file();
    const std::string before =
        "{\"zeta\": true, \"mcpServers\": {\"other\": {\"command\": \"/x/other\"}}}";
    write(f, before);
    EXPECT_EQ(apply(platform, Assistant::Cursor, server, true),
              (ApplyResult{true, "Done. Quit Cursor and start it again to use Corvane there."}));
    EXPECT_EQ(file_text(f), "{\n"
                            "  \"mcpServers\": {\n" +
                                corvane_entry() +
                                ",\n"
                                "    \"other\": {\n"
                                "      \"command\": \"/x/other\"\n"
                                "    }\n"
                                "  },\n"
                                "  \"zeta\": true\n"
                                "}\n");
    EXPECT_EQ(file_text(f.string() + ".bak"), before);

    // Removing takes only the entry; the first backup, the file as it was
    // before Corvane wrote it, stays.
    EXPECT_EQ(apply(platform, Assistant::Cursor, server, false),
              (ApplyResult{true, "Removed. Quit Cursor and start it again."}));
    EXPECT_EQ(file_text(f), "{\n  \"mcpServers\": {\n    \"other\": {\n      \"command\": "
                            "\"/x/other\"\n    }\n  },\n  \"zeta\": true\n}\n");
    EXPECT_EQ(file_text(f.string() + ".bak"), before);
}

TEST_F(AiSetup, APrivateConfigurationKeepsItsModeAndItsNumbers) {
    const fs::path f = cursor_file();
    const std::string before = "{\"mcpServers\": {\"other\": {\"command\": \"/x/o\", \"env\": {\"TOKEN\": "
                               "\"s\\u00e9cret\"}}}, \"big\": 123456789012345678901234567890, \"f\": 1e2}";
    write(f, before);
    ASSERT_EQ(::chmod(f.c_str(), 0600), 0);
    ASSERT_TRUE(apply(platform, Assistant::Cursor, server, true).ok);
    struct stat st {};
    ASSERT_EQ(::stat((f.string() + ".bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(file_text(f.string() + ".bak"), before);
    EXPECT_EQ(file_text(f), "{\n"
                            "  \"big\": 123456789012345678901234567890,\n"
                            "  \"f\": 1e2,\n"
                            "  \"mcpServers\": {\n" +
                                corvane_entry() +
                                ",\n"
                                "    \"other\": {\n"
                                "      \"command\": \"/x/o\",\n"
                                "      \"env\": {\n"
                                "        \"TOKEN\": \"s\\u00e9cret\"\n"
                                "      }\n"
                                "    }\n"
                                "  }\n"
                                "}\n");
}

TEST_F(AiSetup, MissingEmptyAndUnusableFiles) {
    const fs::path f = cursor_file();
    const std::string entry_only = "{\n  \"mcpServers\": {\n    \"corvane\": {\n      \"args\": "
                                   "[],\n      \"command\": \"" +
                                   server.string() + "\"\n    }\n  }\n}\n";
    // No file: written with the entry alone, and no backup of nothing.
    ASSERT_TRUE(apply(platform, Assistant::Cursor, server, true).ok);
    EXPECT_EQ(file_text(f), entry_only);
    EXPECT_FALSE(fs::exists(f.string() + ".bak"));
    // Removing with no file leaves an empty server list.
    fs::remove(f);
    ASSERT_TRUE(apply(platform, Assistant::Cursor, server, false).ok);
    EXPECT_EQ(file_text(f), "{\n  \"mcpServers\": {}\n}\n");

    // Files never written over, each with its error.
    struct Case {
        const char *text, *error;
    };
    const Case refused[] = {
        {"[1, 2]", "not a JSON object"},
        {"{\"mcpServers\": []}", "mcpServers is not an object"},
        {"{\"mcpServers\": {\"corvane\": ", "EOF while parsing"},
    };
    for (const Case &c : refused) {
        fs::remove(f.string() + ".bak");
        write(f, c.text);
        const ApplyResult r = apply(platform, Assistant::Cursor, server, true);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_TRUE(r.message.starts_with(f.string() + ": ")) << r.message;
        EXPECT_NE(r.message.find(c.error), std::string::npos) << r.message;
        EXPECT_EQ(file_text(f), c.text);
        EXPECT_FALSE(fs::exists(f.string() + ".bak")) << c.text;
        // The row says why and offers nothing to click.
        EXPECT_EQ(assistant_state(platform, Assistant::Cursor, server).error.substr(0, f.string().size()),
                  f.string());
    }

    fs::remove_all(home / ".cursor");
    EXPECT_EQ(apply(platform, Assistant::Cursor, server, true),
              (ApplyResult{false, "Cursor is not installed"}));
    EXPECT_EQ(apply(platform, Assistant::ClaudeDesktop, server, true),
              (ApplyResult{false, "Claude Desktop is not installed"}));
}

TEST_F(AiSetup, ClaudeCodeByItsTool) {
    const fs::path tools = dir.path() / "tools";
    platform.environment["PATH"] = tools.string();
    EXPECT_EQ(apply(platform, Assistant::ClaudeCode, server, true),
              (ApplyResult{false, "Claude Code is not installed"}));

    argv_logger(tools, 0);
    EXPECT_EQ(apply(platform, Assistant::ClaudeCode, server, true),
              (ApplyResult{true, "Done. New Claude Code sessions can use Corvane."}));
    EXPECT_EQ(file_text(tools / "log.txt"), "mcp remove --scope user corvane\n"
                                            "mcp add --scope user corvane -- " +
                                                server.string() + "\n");
    fs::remove(tools / "log.txt");
    EXPECT_EQ(apply(platform, Assistant::ClaudeCode, server, false),
              (ApplyResult{true, "Removed from Claude Code."}));
    EXPECT_EQ(file_text(tools / "log.txt"), "mcp remove --scope user corvane\n");

    // A failed add gives its error output, trimmed (the remove's own
    // failure does not count); one ended by a signal is an error too.
    argv_logger(tools, 1, "  boom\\n");
    EXPECT_EQ(apply(platform, Assistant::ClaudeCode, server, true), (ApplyResult{false, "boom"}));
    argv_logger(tools, 2);
    EXPECT_EQ(apply(platform, Assistant::ClaudeCode, server, true),
              (ApplyResult{false, (tools / "claude").string() + ": ended with status 2"}));
    argv_logger(tools, -9);
    EXPECT_EQ(apply(platform, Assistant::ClaudeCode, server, false),
              (ApplyResult{false, (tools / "claude").string() + ": ended by signal 9"}));
    // A program the system will not start.
    write(tools / "claude", "#!/no/such/shell\n");
    const ApplyResult r = apply(platform, Assistant::ClaudeCode, server, true);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.starts_with((tools / "claude").string() + ": ")) << r.message;
}

TEST_F(AiSetup, StatesAgainstThisServer) {
    // cv-mcp beside the editor, unless CV_MCP names another: then only that,
    // and only when it is a program.
    platform.exe = server.parent_path();
    EXPECT_EQ(mcp_server_path(platform), server);
    platform.environment["CV_MCP"] = (dir.path() / "none").string();
    EXPECT_EQ(mcp_server_path(platform), std::nullopt);
    write(dir.path() / "plain", "x");
    platform.environment["CV_MCP"] = (dir.path() / "plain").string();
    EXPECT_EQ(mcp_server_path(platform), std::nullopt);
    const fs::path other = dir.path() / "other" / "cv-mcp";
    make_program(other, "exit 0\n");
    platform.environment["CV_MCP"] = other.string();
    EXPECT_EQ(mcp_server_path(platform), other);
    platform.environment.erase("CV_MCP");

    fs::create_symlink(server.parent_path(), dir.path() / "link");
    const std::string via_link = (dir.path() / "link" / "cv-mcp").string();
    const std::string dotted = (dir.path() / "bin" / ".." / "bin" / "cv-mcp").string();
    struct Case {
        std::optional<std::string> command;
        std::optional<fs::path> server;
        AiStatus want;
    };
    const Case cases[] = {
        {std::nullopt, server, {AiState::Off, {}}},
        {server.string(), server, {AiState::On, {}}},
        {via_link, server, {AiState::On, {}}},
        {dotted, server, {AiState::On, {}}},
        {"/x/cv-mcp", server, {AiState::Elsewhere, "/x/cv-mcp"}},
        {server.string(), std::nullopt, {AiState::Elsewhere, server.string()}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(registration_state(c.command, c.server), c.want) << c.command.value_or("-");

    // Entries that are not this program's, read from the files.
    const fs::path f = cursor_file();
    for (const char *text : {"{\"mcpServers\": {}}", "{\"mcpServers\": {\"corvane\": {\"command\": 7}}}"}) {
        write(f, text);
        EXPECT_EQ(assistant_state(platform, Assistant::Cursor, server),
                  (AssistantStatus{Assistant::Cursor, {AiState::Off, {}}, {}}))
            << text;
    }
    // Claude Code found, no ~/.claude.json yet: not set up, not "not installed".
    argv_logger(home / ".local" / "bin", 0);
    EXPECT_EQ(assistant_state(platform, Assistant::ClaudeCode, server).status.state, AiState::Off);
    write(home / ".claude.json", "{\"mcpServers\": {\"corvane\": {\"command\": \"" + via_link + "\"}}}");
    const auto states = refresh_states(platform);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0].status.state, AiState::NotInstalled);
    EXPECT_EQ(states[1], (AssistantStatus{Assistant::ClaudeCode, {AiState::On, {}}, {}}));
    EXPECT_EQ(states[2].status.state, AiState::Off);
}

TEST_F(AiSetup, SettingsRowsSetUpAndRemove) {
    App &a = start({"--no-start"});
    platform.exe = server.parent_path();
    const fs::path f = cursor_file();
    write(f, "{\"mcpServers\": {\"corvane\": {\"command\": \"/old/cv-mcp\"}}}");
    a.settings_open = true;
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("ai-state-0").value, "Not installed");
    EXPECT_FALSE(d.shown("ai-button-0"));
    EXPECT_EQ(d.widget("ai-state-2").value, "Set up for another copy");
    EXPECT_EQ(d.widget("ai-state-2").tip, "/old/cv-mcp");

    d.click("ai-button-2");
    d.frames(1);
    EXPECT_EQ(d.widget("ai-message").value,
              "Done. Quit Cursor and start it again to use Corvane there.");
    EXPECT_EQ(d.widget("ai-state-2").value, "Set up");
    EXPECT_EQ(d.widget("ai-button-2").value, "Remove");
    EXPECT_EQ(registered_command(*read_json_file(f)), server.string());

    d.click("ai-button-2");
    d.frames(1);
    EXPECT_EQ(d.widget("ai-state-2").value, "Not set up");
    EXPECT_EQ(registered_command(*read_json_file(f)), std::nullopt);

    // A file that no longer reads: its error in the row, no button.
    write(f, "{oops");
    a.ai_states.reset();
    d.frames(1);
    EXPECT_TRUE(d.widget("ai-state-2").value.starts_with(f.string() + ": "));
    EXPECT_FALSE(d.shown("ai-button-2"));
}

} // namespace
} // namespace cv::gui::test
