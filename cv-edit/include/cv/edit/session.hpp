#pragma once
// One layout that remote clients edit (the headless server's `--edit`, the
// MCP server's file mode), with the trains file that belongs to it, up to
// 200 undo steps, the two file paths and two "changed" flags.
//
// Every operation returns the JSON reply for the client or a readable
// message; a message leaves the session as it was, except where a save
// wrote the layout file and then failed on the trains file. A session is
// used by one thread only.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/frame.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"

namespace cv::edit {

namespace detail {
class Snapshot;
}

inline constexpr std::size_t kMaxUndoSteps = 200;
// The failure of a save that wrote the layout file but has nowhere to write
// the changed vehicles.
inline constexpr std::string_view kTrainsNotSaved = "no file for the trains: the vehicle changes are not saved";

class EditSession {
public:
    // A session over a loaded layout and the file it came from (none for a
    // layout that was never saved): an empty trains file, no steps, nothing
    // changed.
    explicit EditSession(Layout layout, std::optional<std::filesystem::path> path = std::nullopt,
                         Extensions extensions = Extensions::make());
    ~EditSession();
    EditSession(EditSession &&) noexcept;

    // A session over the layout file at `path` (kept as its path), with the
    // trains file `<name>.cv-trains.json` beside it when that reads; a
    // trains file that is missing or does not read leaves empty trains and
    // no trains path. Sections are split at rail gaps on opening; the
    // session is dirty exactly when that changed the layout. Fails with
    // "cannot open <path>: <reason>"; writes nothing.
    [[nodiscard]] static Result<EditSession> open(const std::filesystem::path &path);
    EditSession &operator=(EditSession &&) noexcept;

    // The trains file and its path come into a session together.
    void set_trains(TrainsFile trains, std::filesystem::path trains_path);

    // Applies one operation in the frame to a copy of the layout; on
    // success the copy becomes the layout, the old one an undo step, and
    // the reply is the edit report. Every success makes a step, also one
    // that changed nothing.
    [[nodiscard]] Result<json::Value> apply_operation(Guard guard, const OperationFn &op);
    // One edit command with the built arms (or `arms`, for tests).
    [[nodiscard]] Result<json::Value> apply(const EditCommand &command);
    [[nodiscard]] Result<json::Value> apply(const EditCommand &command, const ArmTable &arms);
    // Decodes an edit command from its JSON form and applies it; a value
    // that is no command fails with "not an edit command: …".
    [[nodiscard]] Result<json::Value> apply_json(const json::Value &command);

    [[nodiscard]] Result<json::Value> undo();
    [[nodiscard]] Result<json::Value> redo();
    // {"saved"[, "trains_saved"]}. Changed vehicles without a trains path
    // fail after the layout file was written.
    [[nodiscard]] Result<json::Value> save();
    // The layout was written to `path` by the session's owner: `path` becomes
    // the session's file and the layout counts as saved. The steps stay.
    void saved_as(std::filesystem::path path);
    // "undo", "redo" or "save", exactly.
    [[nodiscard]] Result<json::Value> history(std::string_view action);
    json::Value run_query(std::string_view name, const json::Value &args) const;
    // Changes vehicles of the trains file; marks it changed when any changed.
    [[nodiscard]] Result<json::Value> set_vehicles(const json::Value &request);

    const Layout &layout() const { return layout_; }
    const TrainsFile &trains() const { return trains_; }
    const Extensions &extensions() const { return extensions_; }
    const std::optional<std::filesystem::path> &path() const { return path_; }
    const std::optional<std::filesystem::path> &trains_path() const { return trains_path_; }
    bool dirty() const { return dirty_; }
    bool trains_dirty() const { return trains_dirty_; }
    std::size_t undo_steps() const;
    std::size_t redo_steps() const;
    // The labels of the undo steps, oldest first.
    std::vector<std::string> undo_labels() const;

private:
    struct History;
    // Runs a framed edit on a copy of the layout and keeps the copy, with an
    // undo step, when it succeeds.
    [[nodiscard]] Result<json::Value> keep_if_applied(const OperationFn &framed);

    Layout layout_;
    TrainsFile trains_;
    Extensions extensions_;
    std::unique_ptr<History> history_;
    std::optional<std::filesystem::path> path_;
    std::optional<std::filesystem::path> trains_path_;
    bool dirty_ = false;
    bool trains_dirty_ = false;
};

} // namespace cv::edit
