#pragma once
// A running editor's hold on the saved plan it has open. Every editor with
// a plan open holds a place of its own among the plan's autosaves: the
// first "<file>.autosave", the next ones "<file>.2.autosave", ".3" … so
// that two editors on one plan never write one autosave. Holding a place
// is a `FileHold` on "<autosave>.lock" beside the plan: it goes with its
// editor, and one left by an editor that crashed holds nothing.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace cv::gui {

using Path = std::filesystem::path;

// The newest kept changes of `file` in a place no running editor holds
// (what a crashed or closed editor left).
std::optional<Path> left_changes(const Path &file);

// The places of `file` whose autosave exists and that no running editor holds.
std::vector<int> left_places(const Path &file);

// A value: its copies share the one hold, which goes with the last of them.
class PlanHold {
  public:
    PlanHold() = default;
    // A free place of `file`: with `take_kept`, the one whose autosave
    // holds the newest kept changes that no running editor holds, if any;
    // else the first free one. None when no lock file can be made there (a
    // folder this user may not write, where no autosave goes either).
    static PlanHold take(const Path &file, bool take_kept);

    const std::optional<Path> &file() const { return file_; }
    // 1 without a hold: the autosave name a single editor always had.
    int place() const { return file_ ? place_ : 1; }
    // The process ids of the other running editors that hold the plan.
    std::vector<long> other_holders() const;
    bool operator==(const PlanHold &) const = default;

  private:
    struct Lock;
    std::optional<Path> file_;
    int place_ = 0;
    std::shared_ptr<const Lock> lock_;
};

} // namespace cv::gui
