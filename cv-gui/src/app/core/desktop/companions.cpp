/*
 * Finds the programs that go with the editor, the MCP server and the 3D viewer, and prepares a
 * JSON snippet for an assistant's settings and the viewer's arguments. The lookups go through
 * first_passing(), which tries names in folders and varies by caller in the test a file must meet.
 * Without the editor's own folder, the searches for installed programs give nothing.
 */
#include "app/core/desktop/companions.hpp"

#include <unistd.h>

#include <system_error>

#include "app/windows/ai_setup.hpp"
#include "cv/json/value.hpp"
#include "cv/json/write.hpp"

namespace cv::gui {

namespace fs = std::filesystem;

namespace {

// Folder order outranks name order: the names are all tried in one folder before the next folder
// is looked at.
template <class Test>
std::optional<fs::path> first_passing(std::span<const fs::path> dirs,
                                      std::span<const std::string> names, Test test) {
    for (const fs::path &dir : dirs) {
        // A relative folder would be looked up from the working directory, so it is skipped; an
        // empty path counts as relative too.
        if (!dir.is_absolute())
            continue;
        for (const std::string &name : names) {
            fs::path candidate = dir / name;
            std::error_code ec;
            if (test(candidate, ec))
                return candidate;
        }
    }
    return std::nullopt;
}

bool is_regular(const fs::path &p, std::error_code &ec) {
    return fs::is_regular_file(p, ec);
}

bool is_program(const fs::path &p, std::error_code &ec) {
    // A folder can pass the X_OK test as well, where it means search permission, hence the test
    // for a regular file first.
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

} // namespace

std::optional<fs::path> app::first_existing_path(std::span<const fs::path> dirs,
                                                 std::span<const std::string> names) {
    return first_passing(dirs, names, is_program);
}

std::optional<fs::path> app::first_existing_path(const fs::path &dir,
                                                 std::span<const std::string> names) {
    return first_existing_path(std::span<const fs::path>(&dir, 1), names);
}

std::optional<fs::path> ai_setup::first_file(std::span<const fs::path> dirs,
                                             std::span<const std::string> names) {
    return first_passing(dirs, names, is_regular);
}

std::optional<fs::path> ai_setup::first_file(const fs::path &dir,
                                             std::span<const std::string> names) {
    return first_file(std::span<const fs::path>(&dir, 1), names);
}

std::optional<fs::path> ai_setup::mcp_program(const std::optional<fs::path> &exe_dir) {
    if (!exe_dir)
        return std::nullopt;
    const std::string names[] = {"cv-mcp"};
    return app::first_existing_path(*exe_dir, names);
}

// Nests the server's entry under "corvane" within "mcpServers", built from the inside out because
// each object is moved into the next.
std::string ai_setup::snippet(const fs::path &server) {
    // The same entry that setting an assistant up writes into its file.
    json::Object corvane;
    corvane.push_back({json::Key("corvane"), ai_setup::server_entry(server)});
    json::Object root;
    root.push_back({json::Key("mcpServers"), json::Value(std::move(corvane))});
    return json::to_string(json::Value(std::move(root)), true);
}

std::vector<fs::path> viewer::search_dirs(const fs::path &exe_dir) {
    // For /opt/cv/bin this gives that folder, /opt/cv/Resources and /opt/cv/lib/cv-gui. The ".."
    // is resolved in the text alone, without following symbolic links.
    return {exe_dir, (exe_dir / ".." / "Resources").lexically_normal(),
            (exe_dir / ".." / "lib" / "cv-gui").lexically_normal()};
}

std::vector<std::string> viewer::file_names() {
    return {std::string(kProgram), "linux/" + std::string(kProgram)};
}

std::optional<fs::path> viewer::find_installed(const std::optional<fs::path> &exe_dir) {
    if (!exe_dir)
        return std::nullopt;
    return app::first_existing_path(search_dirs(*exe_dir), file_names());
}

std::optional<fs::path> viewer::resolve(std::string_view name,
                                        const std::optional<fs::path> &exe_dir) {
    // A given name is returned as it is, without a look at whether the file exists.
    if (!name.empty())
        return fs::path(name);
    return find_installed(exe_dir);
}

std::vector<std::string> viewer::launch_args(std::uint16_t port,
                                             std::optional<std::pair<int, int>> size) {
    std::vector<std::string> args{"--port", std::to_string(port), "-screen-fullscreen", "0"};
    // A size of 1280 by 720 adds -screen-width 1280 -screen-height 720.
    if (size) {
        args.insert(args.end(), {"-screen-width", std::to_string(size->first), "-screen-height",
                                 std::to_string(size->second)});
    }
    return args;
}

} // namespace cv::gui
