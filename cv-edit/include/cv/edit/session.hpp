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
#include <functional>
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

    // ---- the editor's steps -------------------------------------------------
    // The editor keeps its plan in a session too and needs a few more ways
    // of making (or not making) a step. All leave the session as it was on
    // failure.

    // `apply` answering the outcome itself instead of the report.
    [[nodiscard]] Result<EditOutcome> apply_outcome(const EditCommand &command);
    // Applies a command without a new step: the last undo step keeps the
    // layout from before it, so undoing reverts this change with it. The
    // redo steps go.
    [[nodiscard]] Result<EditOutcome> apply_into_last_step(const EditCommand &command);
    // Applies a command and leaves both stacks as they are: changes not
    // worth a step (showing, hiding, locking layers).
    [[nodiscard]] Result<EditOutcome> apply_without_step(const EditCommand &command);
    // A change made by the editor itself, in the frame with `guard`, on a
    // copy; one step under `label` only when the layout changed. True when
    // it changed.
    [[nodiscard]] Result<bool> change(std::string label, Guard guard,
                                      const std::function<Status(Layout &)> &edit);
    // The current layout as a new undo step under `label`; the redo steps go.
    void push_step(std::string label);
    // The label of the newest undo step (the editor's translated one).
    void relabel_last_step(std::string label);
    // Drops every undo and redo step; layout and flags stay.
    void clear_history();
    // Undo and redo that carry state of the current layout into the restored
    // one before it becomes the layout (the editor's layer view flags).
    using CarryFn = std::function<void(const Layout &current, Layout &restored)>;
    [[nodiscard]] Result<json::Value> undo(const CarryFn &carry);
    [[nodiscard]] Result<json::Value> redo(const CarryFn &carry);

private:
    struct History;
    // Runs a framed edit on a copy of the layout and keeps the copy, with an
    // undo step, when it succeeds.
    [[nodiscard]] Result<json::Value> keep_if_applied(const OperationFn &framed);
    // The same, answering the outcome.
    [[nodiscard]] Result<EditOutcome> keep_step(const OperationFn &framed);
    // `next` becomes the layout, the layout before it a step under `label`.
    void take_step(Layout next, std::string label);
    // Runs a framed edit on a copy and keeps the copy without a new step;
    // with `drop_redo` the redo steps go.
    [[nodiscard]] Result<EditOutcome> keep_without_step(const OperationFn &framed, bool drop_redo);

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
