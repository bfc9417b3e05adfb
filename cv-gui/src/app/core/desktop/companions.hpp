#pragma once
// Finding the programs the editor starts or registers but does not contain:
// the 3D viewer and `cv-mcp` beside the editor, an assistant's `claude`
// tool in PATH. Each search walks the folders in order, and in each folder
// the names in order, and takes the first candidate that passes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cv::gui {

namespace app {
// The first folder-joined name that is a regular file the user may run.
// Folders that are not absolute are skipped, so an empty PATH entry or "."
// never finds a program in the working directory.
std::optional<std::filesystem::path>
first_existing_path(std::span<const std::filesystem::path> dirs,
                    std::span<const std::string> names);
std::optional<std::filesystem::path> first_existing_path(const std::filesystem::path &dir,
                                                         std::span<const std::string> names);
} // namespace app

namespace ai_setup {
// The first folder-joined name that is a regular file (not a folder).
// Relative folders are skipped as above.
std::optional<std::filesystem::path> first_file(std::span<const std::filesystem::path> dirs,
                                                std::span<const std::string> names);
std::optional<std::filesystem::path> first_file(const std::filesystem::path &dir,
                                                std::span<const std::string> names);
// `cv-mcp` beside the editor's executable, or none.
std::optional<std::filesystem::path>
mcp_program(const std::optional<std::filesystem::path> &exe_dir);
// {"mcpServers": {"corvane": {"args": [], "command": path}}}, two-space
// indentation.
std::string snippet(const std::filesystem::path &server);
} // namespace ai_setup

namespace viewer {
inline constexpr std::string_view kProgram = "Corvane3D";
// The folders an installed viewer is looked for in, relative to the
// editor's folder: that folder, "../Resources", "../lib/cv-gui". The same
// list serves `--with-3d` without a value: no folder of a build tree.
std::vector<std::filesystem::path> search_dirs(const std::filesystem::path &exe_dir);
// The names tried in each folder, in order.
std::vector<std::string> file_names();
std::optional<std::filesystem::path>
find_installed(const std::optional<std::filesystem::path> &exe_dir);
// A named viewer as it is; an empty name: the installed one.
std::optional<std::filesystem::path> resolve(std::string_view name,
                                             const std::optional<std::filesystem::path> &exe_dir);
// The viewer's arguments after its path: "--port" <port> "-screen-fullscreen"
// "0", then the size when given.
std::vector<std::string> launch_args(std::uint16_t port, std::optional<std::pair<int, int>> size);
} // namespace viewer

} // namespace cv::gui
