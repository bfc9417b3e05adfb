#pragma once
// The frame every edit command passes through: it notes the open ends and
// edge ids before the command, guards the content of locked layers, runs
// the command's operation, writes the terrain's track height and roadbed
// width, refuses a result that uses an id twice (one that was used once or
// not at all before: "{kind} id {id} is taken") or holds an id it did not
// hold before that is longer than a new one may be ("{kind} {id}: an id has
// at most 1024 bytes, this one 1025"), and works out which edges are new
// and which open ends appeared.
//
// The frame changes the layout it is given and does not undo an operation
// that failed half way: callers work on a copy and keep it only on success.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/guard.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"
#include "session/snapshot.hpp"

namespace cv::edit {

// Everything that lies on locked layers, in the layout's own order.
struct LockedContent {
    std::vector<Edge> edges;
    std::vector<Node> nodes; // the end nodes of `edges`
    std::vector<Board> boards;
    std::vector<Drawing> drawings;
    std::vector<Building> buildings;
    std::vector<Signal> signals; // on `edges`
    std::vector<Table> tables;   // with a stop on `edges`
    std::vector<Magnet> magnets; // on a locked layer, or on `edges`
    std::vector<IrModule> ir_modules;

    // Defined in the source, as the layout's are.
    LockedContent() = default;
    LockedContent(const LockedContent &);
    LockedContent(LockedContent &&) noexcept;
    LockedContent &operator=(const LockedContent &);
    LockedContent &operator=(LockedContent &&) noexcept;
    ~LockedContent();
    bool operator==(const LockedContent &) const;

    static LockedContent of(const Layout &l);
};

// Whether `after` (taken of `changed`) holds exactly what `before` held:
// the same locked edges by id, the end nodes where they were (looked up
// among all nodes of `changed`), and the same boards, drawings, buildings,
// signals, tables, magnets and IR modules in any order.
bool same_locked_content(const LockedContent &before, const LockedContent &after,
                         const Layout &changed);

using OperationFn = std::function<Result<EditOutcome>(Layout &)>;

// What the frame works out over the whole plan. `elements_framed`: the
// operation is one or more commands, each run in the whole frame on the
// layout the one before it left (a batch's elements). Each of them refused
// the ids it repeated, and the last wrote the terrain's values from the
// layout as the operation leaves it, so those two passes over every record
// are not made again: their result would be the same.
// `moved`: the operation moves records only (a move or turn of track): it
// adds none but node records at its group's joints, with ids it chose
// unused, so no id comes to be held twice and no edge is new, and the ids
// are not compared; it changes no piece's part number or system and not
// the settings. `moved_values_kept`: also the layout's terrain values were
// those the frame writes, and they stay.
enum class FramePasses { all, elements_framed, moved, moved_values_kept };

// Runs `op` on `l` inside the frame. `op` is the command's operation with
// its payload bound. `id_ends` (may be null): on success, how many records
// at the front and the back of each list whose ids the frame compares kept
// their ids in place (with `FramePasses::all` only; else left empty).
[[nodiscard]] Result<EditOutcome> apply_frame(Layout &l, const tracklib::Library &lib, Guard guard,
                                              const OperationFn &op,
                                              FramePasses passes = FramePasses::all,
                                              std::vector<detail::ListIdEnds> *id_ends = nullptr);

// Whether the terrain's track height and roadbed width of `l` are those a
// frame writes from it and `lib` (a layout without terrain has none to
// write): what a session knows of the layout every successful edit leaves
// (`Tidiness`), here found of a layout read.
[[nodiscard]] bool terrain_values_written(const Layout &l, const tracklib::Library &lib);

// "that would change something on a locked layer" when `key` is locked:
// the check of the command that deletes a layer, which is not exempt for
// a locked layer of its own.
[[nodiscard]] Status refuse_locked_level(const Layout &l, const LevelKey &key);

// The first id "<prefix><n>" for n = counter, counter + 1, … that no record
// of `records` has; the counter is left one past the number used. Callers
// start the counter at 1.
template <class R>
std::string next_free_id(std::size_t &counter, std::string_view prefix,
                         const std::vector<R> &records) {
    for (;;) {
        std::string id = std::string(prefix) + std::to_string(counter++);
        bool used = false;
        for (const auto &r : records) {
            if (r.id == id) {
                used = true;
                break;
            }
        }
        if (!used)
            return id;
    }
}

} // namespace cv::edit
