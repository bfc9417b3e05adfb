#pragma once
// Copies of unsaved work beside the files they belong to:
// "<file>.autosave" ("<file>.2.autosave" … for further editors on the same
// plan, `PlanHold`), written whole through a temporary file while the plan
// or the trains have changes, and removed when the file is saved.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cv::gui {

using Path = std::filesystem::path;

// The path with ".autosave" appended to its file name.
Path autosave_path(const Path &file);
// The autosave of the editor in place `place` among those that have `file`
// open (`PlanHold`): place 1 "<file>.autosave", place 2 "<file>.2.autosave" …
Path autosave_path(const Path &file, int place);

// The autosave of `file` when both exist and the autosave was modified
// strictly later; a file that cannot be examined counts as missing.
std::optional<Path> newer_autosave(const Path &file);

// `copy` when both it and `file` exist and it was modified strictly later.
std::optional<Path> newer_copy(const Path &file, const Path &copy);

// Deletes the autosave of `file` (and its note, below); a missing one is
// no error.
void remove_autosave(const Path &file);
// Deletes the autosave of `file` in place `place` (`autosave_path`).
void remove_autosave_in(const Path &file, int place);

// When a saved plan's folder refuses its autosave, the copy goes under an
// untitled plan's name in the configuration folder, with a note beside it,
// "<name>.autosave.plan", that holds the plan's absolute path: the copy is
// that plan's kept changes, not an untitled plan's.
Path fallback_note(const Path &name);
// The plan the note of `name` names; none without a note that holds an
// absolute path.
std::optional<Path> fallback_plan(const Path &name);
// Whether the two paths name one plan file: the same absolute path once
// links and dots are resolved as far as the file system can.
bool same_plan_file(const Path &a, const Path &b);

// The autosave of `file` when both exist and its content differs from the
// file's, whatever their times: a copy older than its file is what an
// editor left before another one saved the plan, and still the only place
// that holds those changes.
std::optional<Path> kept_changes(const Path &file);
// The same for the autosave `copy` of `file`.
std::optional<Path> kept_changes_in(const Path &file, const Path &copy);

// The name an untitled plan is autosaved under, held while that plan is
// open: "untitled.cv-layout.json" in the configuration folder, or
// "untitled-2.cv-layout.json", "-3" … Each untitled plan takes a name that
// no running editor holds and that has no autosave yet, so it never writes
// over another plan's kept changes. Holding is an flock on
// "<name>.autosave.lock" beside it (the autosave itself is replaced on
// every write, so it cannot carry the lock).
class UntitledName {
  public:
    UntitledName() = default;
    // Takes the first free name in `config`; none when the folder cannot
    // be made or no lock can be had.
    static UntitledName take(const Path &config);
    // Takes `file`'s name when no running editor holds it (restoring its
    // kept changes); none otherwise.
    static UntitledName take_name(const Path &file);
    // The names in `config` whose autosave exists and no running editor holds.
    static std::vector<Path> left_behind(const Path &config);
    ~UntitledName();
    UntitledName(UntitledName &&o) noexcept;
    UntitledName &operator=(UntitledName &&o) noexcept;

    // The file an untitled plan is autosaved beside (never written itself).
    const std::optional<Path> &file() const { return file_; }
    bool operator==(const UntitledName &) const = default;

  private:
    std::optional<Path> file_;
    int lock_fd_ = -1;
};

// What an offer of kept changes tells: the plan they belong to, when the
// copy was written, when the plan's file was (none for an untitled plan,
// or a file that cannot be examined), and where the copy is when it is not
// beside the plan. Times are local minutes ("2026-05-01 14:03").
struct RestoreOfferTimes {
    std::string plan;
    std::string when;
    std::optional<std::string> saved;
    bool saved_later = false;
    std::optional<Path> kept_in;
};

// Whether `file` is an untitled plan's name in `config`.
bool is_untitled_name(const Path &file, const Path &config);

} // namespace cv::gui
