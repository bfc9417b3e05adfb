#pragma once
// The document's, the files' and the clients' state besides the edit
// session and the server: the trains file, the counters of edits and
// revisions, the checks' findings, the autosave and restore state, the
// clipboard, the status line, the settings and the listener. `App`
// derives from it and keeps the session, the server and its workers.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/canvas/edge_selection.hpp"
#include "app/core/appearance.hpp"
#include "app/core/desktop/platform.hpp"
#include "app/core/files/autosave.hpp"
#include "app/core/files/clipboard.hpp"
#include "app/core/files/file_errors.hpp"
#include "app/core/files/file_identity.hpp"
#include "app/core/files/file_watch.hpp"
#include "app/core/files/plan_hold.hpp"
#include "app/core/merge_record.hpp"
#include "app/core/notice.hpp"
#include "app/core/remote/remote.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/layout/issue.hpp"
#include "cv/layout/trains.hpp"

namespace cv::gui {

struct CoreState {
    // ---- the document (core/edits.cpp, core/files/)
    // Changes that went around the session (an import, sections split on
    // opening): the plan differs from its file although no step says so.
    bool layout_dirty_extra = false;
    TrainsFile trains;
    std::optional<Path> trains_path;
    bool trains_dirty = false;
    // The trains taken off the track with the track they stood on (a piece
    // deleted, a table placed anew): undo or redo of the edit that brings
    // their track back puts them back where they stood.
    std::vector<Placement> parked_placements;
    // What the last change of the layout did to the trains, for the status
    // line of the edit that made it: the revision and the text.
    std::optional<std::pair<std::uint64_t, std::string>> trains_note;
    std::uint64_t edit_count = 0;
    std::uint64_t layout_revision = 0;
    std::uint64_t published_revision = 0; // published_change_count
    EdgeSelection published_selection;
    MergeRecord last_merge;
    // The checks' findings of the plan of `issues_revision`: after an edit
    // they come from `check_worker` a few frames later.
    std::vector<Issue> issues;
    std::uint64_t issues_revision = 0;
    // The locomotives (id, address) whose findings `issues` holds: the
    // trains file changes without a layout revision.
    std::optional<std::vector<std::pair<std::string, std::uint16_t>>> issues_locos;
    edit::Inventory inventory;
    std::optional<Path> suggested_path;
    // The plan whose kept changes the editor offers to restore: the open
    // plan's path, another plan's (found at start), or an untitled plan's
    // name (`UntitledName`). It waits until the user answers.
    std::optional<Path> restore_offer;
    // A file that could not be opened, imported or saved: shown until the
    // user dismisses it or the next plan opens.
    std::optional<FileError> file_error;
    // The name an untitled plan is autosaved under, held while the editor runs.
    UntitledName untitled;
    // This editor's place among the editors that have the saved plan open:
    // its autosave's name, held while the plan is open.
    PlanHold plan_hold;
    // The place of the open plan whose kept changes `restore_offer` is
    // about (another editor's that ended, or the version set aside for a
    // reload), held apart from `plan_hold` while they are offered and, once
    // restored, until the plan is saved.
    PlanHold kept_hold;
    // The plan's file as this editor last read or wrote it; a save that
    // finds it changed asks before it writes.
    std::optional<FileIdentity> file_identity;
    // The trains file as this editor last read or wrote it.
    std::optional<KnownFile> trains_identity;
    // The open files looked at again when the window gets the focus.
    FileWatch file_watch;
    // Where a saved plan's autosave goes while the folder beside its file
    // refuses it (an untitled plan's name in the configuration folder),
    // and the refusal last shown as a notice: each cause is shown once.
    UntitledName autosave_fallback;
    std::optional<std::string> autosave_failure;
    // "cannot save <path>: <error>" of the last save's write that failed.
    std::optional<std::string> last_save_error;
    Instant last_save{}; // of the settings and autosave
    // `edit_count` when the user dropped the unsaved changes; autosave
    // writes nothing while it still holds.
    std::optional<std::uint64_t> changes_dropped_at;
    std::size_t seen_board_count = 0, seen_drawing_count = 0;
    std::optional<Clip> clip;
    std::size_t paste_count = 0;
    std::optional<std::string> pasted_text;
    std::string status;
    std::string last_title;

    // ---- settings (settings.json, core/storage.hpp)
    std::map<std::string, std::string> recent_trains; // layout path key -> trains path key
    std::vector<std::string> recent_files;            // most recent first, at most 10
    std::optional<std::string> lang;                  // none: follow the system
    bool share_network = false;
    bool check_updates = true;
    std::set<std::string> tips_seen;
    bool developer = false;
    // The stored `developer` while --developer forces it on for this run
    // only; saved in its place until the user changes the mode.
    std::optional<bool> developer_stored;
    // The UI toolkit's theme preference as of this frame (the UI keeps it).
    Appearance appearance = Appearance::System;

    // ---- core/remote: the embedded simulator's state and its clients
    bool sim_stale = true;
    bool vehicles_stale = true;
    std::uint64_t sim_base_revision = 0;
    std::string listen_address;
    std::optional<Instant> listen_retry_at;
    // The status line the last failure to listen wrote; empty while listening.
    std::string listen_failure;
    std::optional<EditProposal> proposal;

    // ---- core/desktop: the 3D viewer
    std::optional<ProcessId> viewer_process;
    std::optional<Notice> notice;

    // Opening another plan: the old plan's files, holds and failures go.
    // An untitled plan autosaves under a name of its own, taken at its
    // first autosave; the name of the plan before stays with its copy.
    // Opening a file takes its hold and identity after this.
    // `App::replace_session` sets the rest of the document's fields for the
    // new plan, and tells a waiting proposal's client before it goes.
    void forget_plan() {
        layout_dirty_extra = false;
        suggested_path.reset();
        file_error.reset();
        untitled = UntitledName{};
        autosave_fallback = UntitledName{};
        plan_hold = PlanHold{};
        kept_hold = PlanHold{};
        file_identity.reset();
        trains_identity.reset();
        parked_placements.clear();
        trains_note.reset();
        file_watch = FileWatch{};
        autosave_failure.reset();
    }
    // Esc drops nothing of the document.
    void cancel() {}
    bool operator==(const CoreState &) const = default;
};

} // namespace cv::gui
