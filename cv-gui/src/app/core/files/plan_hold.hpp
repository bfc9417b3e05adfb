#pragma once
// A running editor's hold on the saved plan it has open. Every editor with
// a plan open holds a place of its own among the plan's autosaves: the
// first "<file>.autosave", the next ones "<file>.2.autosave", ".3" … so
// that two editors on one plan never write one autosave. Holding a place
// is a `FileHold` on "<autosave>.lock" beside the plan: it goes with its
// editor, and one left by an editor that crashed holds nothing.
// A place whose copies keep changes (what a crashed editor left, or the
// version the user set aside to reload another program's) is never an
// editor's own: it is held apart while its changes are offered, so that no
// autosave writes over them before the user restores or discards them.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace cv::gui {

using Path = std::filesystem::path;

// Whether `copy` is a plain file of this user's: only such a copy is one
// of this user's editors' kept changes (another account may write any name
// into a shared folder).
bool own_copy(const Path &copy);

// The newest kept changes of `file` in a place no running editor holds
// (what a crashed or closed editor left), whatever the file's own time.
std::optional<Path> left_changes(const Path &file);

// The places of `file` whose autosave is this user's (`own_copy`) and that
// no running editor holds.
std::vector<int> left_places(const Path &file);

// Whether place `place` of `file` keeps changes: its copy of the plan, or
// of the plan's trains file `trains`, is this user's (`own_copy`) and
// holds other bytes than that file.
bool place_keeps(const Path &file, const std::optional<Path> &trains, int place);

// A value: its copies share the one hold, which goes with the last of them.
class PlanHold {
  public:
    PlanHold() = default;
    // The first place of `file` that no running editor holds, that keeps
    // no changes (`place_keeps`, with the plan's trains file `trains`) and
    // where no other account's file lies: this editor's own autosaves go
    // there. None when no lock
    // file can be made there (a folder this user may not write, where no
    // autosave goes either).
    static PlanHold take(const Path &file, const std::optional<Path> &trains = std::nullopt);
    // The place no running editor holds whose copies keep the newest
    // changes, held while they are offered; none without one.
    static PlanHold take_kept(const Path &file, const std::optional<Path> &trains);

    const std::optional<Path> &file() const { return file_; }
    // 1 without a hold: the autosave name a single editor always had.
    int place() const { return file_ ? place_ : 1; }
    // Where this editor's clients reach it ("127.0.0.1:7250"), written
    // beside its hold for file-mode sessions on the plan to name.
    void tell_address(std::string_view address) const;
    // The process ids of the other running editors that hold the plan;
    // `also_mine` is another place this editor holds (its kept changes).
    std::vector<long> other_holders(int also_mine = 0) const;
    bool operator==(const PlanHold &) const = default;

  private:
    struct Lock;
    // Place `place` of `file`, or none when another editor holds it.
    static PlanHold hold(const Path &file, int place);
    std::optional<Path> file_;
    int place_ = 0;
    std::shared_ptr<const Lock> lock_;
};

} // namespace cv::gui
