#pragma once
// The editing tools' state: the running editor is the target until a
// layout file is opened (at start with --layout, or by open_layout or
// new_layout); from then on every editing tool works on that file, which is
// written after every change.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cv/base/file_hold.hpp"
#include "cv/base/result.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/server/host.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::mcp {

class SimClient;

// A file-mode session as it was made. Sessions on one file know of each
// other, through any name of the file: each holds a lock file beside the
// file its name leads to, links followed ("<file>.mcp.lock",
// "<file>.2.mcp.lock", … as `FileHold` keeps them), and looks at those of
// the file's other names in its folder (hard links) too. A hold goes with
// its process, a crashed one's included.
struct FileSession {
    std::unique_ptr<server::EditHost> host;
    // The other processes with a session on the file.
    std::vector<FileHolder> other_holders;
};

// Opens the layout file at `path` with the trains file beside it; the
// error is "cannot open <path>: <reason>". `trains_error` receives why a
// trains file that is there did not decode. Every change is written back
// at once, and refused when another program wrote the file since the
// session read it (or last wrote it).
[[nodiscard]] Result<FileSession> open_file_session(const tracklib::Library &lib,
                                                    const std::filesystem::path &path,
                                                    std::optional<std::string> *trains_error);
// A session over a layout that is not on disk yet: a file that turns up at
// `path` before its first write is another program's, unless `replacing`
// (that first write replaces what is there).
[[nodiscard]] FileSession new_file_session(const tracklib::Library &lib, Layout layout,
                                           const std::filesystem::path &path, bool replacing);

// The note that running editors hold the layout file `path`: their
// process ids and the port through which its edits belong; none when no
// editor holds it.
std::optional<std::string> editor_holds_text(const std::string &path);

class EditState {
public:
    // Without a path the running editor is the target; with a path that
    // holds nothing a new empty layout is made (written with the first
    // change); otherwise the file is opened, and a failure is returned.
    // The file sessions read their parts from `library`, which outlives
    // the state.
    [[nodiscard]] static Result<std::unique_ptr<EditState>>
    make(const tracklib::Library &library, std::optional<std::string> layout_path, bool propose);

    bool propose() const { return propose_; }
    const tracklib::Library &library() const { return *library_; }
    bool file_mode();

    // What the file named at start is told of: an editor that has it open
    // (`editor_holds_text`); none otherwise.
    std::optional<std::string> start_warning;

    std::mutex mutex; // held through each whole file-mode request
    std::unique_ptr<server::EditHost> session;
    std::string path; // the session's layout path

private:
    explicit EditState(const tracklib::Library &library) : library_(&library) {}

    const tracklib::Library *library_;
    bool propose_ = false;
};

} // namespace cv::mcp
