#pragma once
// The open plan's files looked at again when the editor's window gets the
// focus, so that another program's write is told when the user comes back
// to the editor, not only at the next save. On the frame a look costs each
// file's stamp; a file whose stamp changed but not its size is read and
// hashed on a job, as a plan's file may be many MB.

#include <memory>
#include <optional>
#include <vector>

#include "app/core/desktop/platform.hpp"
#include "app/core/files/file_identity.hpp"
#include "app/core/job.hpp"
#include "app/core/notice.hpp"
#include "cv/base/result.hpp"
#include "cv/edit/piece_changes.hpp"

namespace cv::gui {

// The files of the open plan that another program changed.
struct ChangedFiles {
    std::optional<Path> plan;
    std::optional<Path> trains;
    bool any() const { return plan || trains; }
    bool operator==(const ChangedFiles &) const = default;
};

// The versions a changed-file question is about, read as it is asked:
// Keep mine writes over these and over no later one, which is asked about
// in turn. A file the question named but that could not be read is written
// over as before; one it did not name is compared with the version this
// editor knows, as any save compares it.
struct TheirVersions {
    ChangedFiles files;
    std::optional<FileIdentity> plan, trains;
    bool operator==(const TheirVersions &) const = default;
};

// One file of a look: what the editor knows of it, the stamp it has now,
// and (once compared) whether it holds another version.
struct FileLook {
    bool is_plan = false; // else the trains file
    KnownFile known;
    FileStamp seen;
    bool changed = false;
    bool operator==(const FileLook &) const = default;
};

struct FileWatch {
    // The window got the focus since the last look.
    bool due = false;
    // The stamps of the versions the user was told about (or that were
    // reloaded): a look that finds one of them again says nothing.
    std::optional<FileStamp> told_plan, told_trains;
    // The files whose stamps changed, being compared by their bytes.
    std::shared_ptr<Job<Result<std::vector<FileLook>>>> comparing;
    // Said once the reloaded plan is in, in place of what opening says.
    std::optional<Notice> after_reload;
    bool operator==(const FileWatch &) const = default;
};

// The question about `changed`, naming each file: Keep mine (yes),
// Reload theirs (no), Save as… (cancel). `what` (`what_they_changed`)
// follows the text.
Question changed_files_question(const ChangedFiles &changed, const std::string &what = {});
// What the other program's version changed against the one this editor
// read or last saved, by pieces: "Their version, against …: 1 pieces
// added (p3), 0 removed, 2 moved or changed (e1, e2)."; empty when they
// differ in nothing a layout holds.
std::string what_they_changed(const edit::PieceChanges &changes);
// The notice that `changed` was opened again as it is now, there being no
// unsaved changes.
Notice reloaded_notice(const ChangedFiles &changed);

// The files among `known` whose stamp differs from the one the editor
// knows and from the one already told about (`told`, by file); a file
// that is gone or no regular file now is left out (nothing there to lose).
std::vector<FileLook> files_to_compare(const std::optional<KnownFile> &plan,
                                       const std::optional<KnownFile> &trains,
                                       const std::optional<FileStamp> &told_plan,
                                       const std::optional<FileStamp> &told_trains);

// Each look's `changed` settled: another size is another version, the same
// size is settled by the bytes' hash.
std::vector<FileLook> compared(std::vector<FileLook> looks);

} // namespace cv::gui
