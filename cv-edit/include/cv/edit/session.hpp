#pragma once
// One layout that is edited (the editor, the headless server's `--edit`,
// the MCP server's file mode), with the trains file that belongs to it, up
// to 200 undo steps, the two file paths and two "changed" flags.
//
// Every step returns its typed outcome (cv/edit/outcome.hpp) or a readable
// message; a message leaves the session as it was, except where a save
// wrote the layout file and then failed on the trains file. Remote clients
// get the outcome as JSON through `reply_json`, built right after the step.
// A session is used by one thread only.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cv/base/file_stamp.hpp"
#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/guard.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit {

namespace detail {
class Snapshot;
struct SessionSteps;
}

inline constexpr std::size_t kMaxUndoSteps = 200;
// The failure of a save that wrote the layout file but has nowhere to write
// the changed vehicles.
inline constexpr std::string_view kTrainsNotSaved = "no file for the trains: the vehicle changes are not saved";

// A change of the trains file's vehicles: the request's filters and values
// (the library's vehicles.hpp), read when it is applied.
struct SetVehicles {
    json::Value request;
    bool operator==(const SetVehicles &) const = default;
};
// What a remote editor's edit carries: an edit of the layout, or a change
// of vehicles ("op": "set_vehicles", which is no edit command).
using SessionCommand = std::variant<EditCommand, SetVehicles>;
// Fails as `EditCommand::from_json` does.
[[nodiscard]] Result<SessionCommand> session_command_from_json(const json::Value &v);

// The files as `EditSession::open` read them: the identity of the layout
// file's bytes, and of the trains file's when it was taken in.
struct OpenedFiles {
    std::optional<FileIdentity> layout;
    std::optional<FileIdentity> trains;
};

// How a save puts a file's text in place of the file at a path. Its error
// is the save's, as it stands.
using FileWriter = std::function<Status(const std::filesystem::path &file, std::string_view text)>;

class EditSession {
public:
    // A session over a loaded layout and the file it came from (none for a
    // layout that was never saved): an empty trains file, no steps, nothing
    // changed. Its edits, checks and queries read the parts from `library`,
    // which outlives the session.
    EditSession(const tracklib::Library &library, Layout layout,
                std::optional<std::filesystem::path> path = std::nullopt,
                Extensions extensions = Extensions::make());
    ~EditSession();
    EditSession(EditSession &&) noexcept;

    // A session over the layout file at `path` (kept as its path), with the
    // trains file `<name>.cv-trains.json` beside it when that reads; a
    // trains file that is missing or does not read leaves empty trains and
    // no trains path. Sections are split at rail gaps on opening; the
    // session is dirty exactly when that changed the layout. Fails with
    // "cannot open <path>: <reason>"; writes nothing. `read`, when given,
    // receives the identities of the files' bytes as they were read.
    [[nodiscard]] static Result<EditSession> open(const tracklib::Library &library,
                                                  const std::filesystem::path &path,
                                                  OpenedFiles *read = nullptr);
    EditSession &operator=(EditSession &&) noexcept;

    // The trains file and its path come into a session together.
    void set_trains(TrainsFile trains, std::filesystem::path trains_path);

    // Makes now the second copy of the layout that edits work on, which the
    // first edit would otherwise make, and finds whether the terrain's values
    // are those an edit writes, which the first edit would otherwise find
    // again from every edge, and whether the layout is tidy (`Tidiness`),
    // which the edits after it would otherwise learn only from an edit
    // that tidied every node: for a caller that opens a large plan on a
    // worker, so that the first edit on the window's thread does neither.
    // The session holds two copies of the layout from here on, as it does
    // after any edit; nothing it shows or undoes changes.
    void prepare_edits();

    // One edit command in the frame, applied to a copy of the layout; on
    // success the copy becomes the layout and the old one an undo step.
    // Every success makes a step, also one that changed nothing.
    [[nodiscard]] Result<EditOutcome> apply(const EditCommand &command);
    // Decodes an edit command from its JSON form and applies it; a value
    // that is no command fails with "not an edit command: …".
    [[nodiscard]] Result<EditOutcome> apply_json(const json::Value &command);

    [[nodiscard]] Result<Undone> undo();
    [[nodiscard]] Result<Redone> redo();
    // Changed vehicles without a trains path fail after the layout file
    // was written.
    [[nodiscard]] Result<Saved> save();
    // The writer of the files a save writes; `write_atomic` (an error
    // "i/o: …") until one is set. cv-mcp's file mode compares each file
    // with the version it read before it writes over it.
    void set_writer(FileWriter writer);
    // The layout was written to `path` by the session's owner: `path` becomes
    // the session's file and the layout counts as saved. The steps stay.
    void saved_as(std::filesystem::path path);
    // "undo", "redo" or "save", exactly.
    [[nodiscard]] Result<HistoryOutcome> history(std::string_view action);
    json::Value run_query(std::string_view name, const json::Value &args) const;
    // Changes vehicles of the trains file; marks it changed when any changed.
    [[nodiscard]] Result<VehiclesChanged> set_vehicles(const json::Value &request);

    const Layout &layout() const { return layout_; }
    const TrainsFile &trains() const { return trains_; }
    const Extensions &extensions() const { return extensions_; }
    const tracklib::Library &library() const { return *library_; }
    const std::optional<std::filesystem::path> &path() const { return path_; }
    const std::optional<std::filesystem::path> &trains_path() const { return trains_path_; }
    bool dirty() const { return dirty_; }
    bool trains_dirty() const { return trains_dirty_; }
    std::size_t undo_steps() const;
    std::size_t redo_steps() const;
    // The labels of the undo steps, oldest first.
    std::vector<std::string> undo_labels() const;
    // The labels of the redo steps, the next one to redo last.
    std::vector<std::string> redo_labels() const;

    // ---- the editor's steps -------------------------------------------------
    // The editor keeps its plan in a session too and needs a few more ways
    // of making (or not making) a step. All leave the session as it was on
    // failure.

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
    // one before it becomes the layout (the editor's layer view flags): it
    // changes the restored layout's layer list only, so the step's snapshot
    // is taken again only when that changed, and the restored layout is as
    // tidy as the step was (`Tidiness`).
    using CarryFn = std::function<void(const Layout &current, Layout &restored)>;
    [[nodiscard]] Result<Undone> undo(const CarryFn &carry);
    [[nodiscard]] Result<Redone> redo(const CarryFn &carry);

private:
    // Keeps the results of framed edits (session/session_steps.hpp).
    friend struct detail::SessionSteps;
    struct History;
    // `next` becomes the layout, the layout before it a step under `label`.
    void take_step(Layout next, std::string label);

    const tracklib::Library *library_;
    Layout layout_;
    TrainsFile trains_;
    Extensions extensions_;
    std::unique_ptr<History> history_;
    std::optional<std::filesystem::path> path_;
    std::optional<std::filesystem::path> trains_path_;
    bool dirty_ = false;
    bool trains_dirty_ = false;
    FileWriter writer_;
};

// The JSON a remote client is told for a step of `s`, taken right after
// it, before the next step, as the replies read their state from the
// session: an edit's report {name, changed, new_ends, deviation, warnings,
// state} (as the library's report.hpp has it); {state, undone} or {redone, state};
// {saved[, trains_saved]}; {picked, changed, changed_ids}. A state's
// problems are the list of the session's "problems" query, the findings of
// its trains file among them.
json::Value reply_json(const EditSession &s, const EditOutcome &o);
json::Value reply_json(const EditSession &s, const HistoryOutcome &o);
json::Value reply_json(const VehiclesChanged &o);
// The first two built now with the problem list of "state" empty, for
// `put_problems` to fill in later from the findings of a run of every
// check on the layout of that moment (`Extensions::run_checks`, as a
// checker on another thread has them) with the trains file's findings of
// that moment put among them (`put_trains_findings`, cv/edit/findings.hpp):
// the reply is then the one above.
json::Value reply_json_without_problems(const EditSession &s, const EditOutcome &o);
json::Value reply_json_without_problems(const EditSession &s, const HistoryOutcome &o);
// Whether the reply has a problem list to fill in.
bool wants_problems(const json::Value &reply);
void put_problems(json::Value &reply, std::span<const Issue> findings);

} // namespace cv::edit
