// Board, drawing, settings and property commands. Boards and drawings are
// named by their index in the layout's lists.

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "ops/removal.hpp"
#include "ops/layer_ops.hpp"
#include "cv/edit/board_size.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/modules.hpp"

namespace cv::edit {

// Both measures must be above 0 and at most kMaxCommandLength, so exactly the maximum passes and 0
// does not. Not-a-number fails both comparisons and is refused as well.
Status check_board_size(std::string_view name, double width_mm, double depth_mm) {
    auto fits = [](double v) { return v > 0 && v <= kMaxCommandLength; };
    if (fits(width_mm) && fits(depth_mm))
        return {};
    return fail(fmt::format("board {}: {} × {} mm: width and depth are each above 0 and at most {} mm",
                            name.empty() ? std::string_view("without a name") : name, width_mm, depth_mm,
                            kMaxCommandLength));
}

// Measures the box around the board, so its position plays no part: an outline from x 100 to 1300
// and y 0 to 600 is checked as 1200 × 600. A board without a box has nothing to measure and
// passes.
Status check_board_size(const Board &b) {
    const std::optional<Bounds2> box = b.bounds();
    if (!box)
        return {};
    return check_board_size(b.name, box->max.x - box->min.x, box->max.y - box->min.y);
}

} // namespace cv::edit

namespace cv::edit::layer_ops {

namespace {

constexpr const char *kNoBoard = "no such board";
constexpr const char *kNoDrawing = "no such drawing";

// The module's end plates found anew along its remaining boards.
std::optional<std::vector<EndPlate>> plates_found_anew(const Layout &l, const std::string &module) {
    return modules::find_plates(l, module);
}

// After a board of `module` went: a module without boards goes with it;
// one that keeps boards gets its plates found again.
void board_left_module(Layout &l, const std::string &module) {
    // An empty name means the board belonged to no module, so nothing else has to follow.
    if (module.empty())
        return;
    // A count other than 0 means the module itself went, and there are no plates left to update.
    if (removal::drop_boardless_module(l, module) != 0)
        return;
    auto m = std::find_if(l.modules.begin(), l.modules.end(),
                          [&module](const Module &x) { return x.id == module; });
    if (m == l.modules.end())
        return;
    // When the search gives no result, the module keeps the plates it had.
    if (auto plates = plates_found_anew(l, module))
        m->plates = std::move(*plates);
}

} // namespace

Result<EditOutcome> add_board(Layout &l, const AddBoard &c) {
    CV_TRY(check_board_size(c));
    // The cast stores just the Board part of the command. Appending leaves the indices of the
    // existing boards as they were.
    l.boards.push_back(static_cast<const Board &>(c));
    return EditOutcome::make("Add board").with_key("ed-add-board", {});
}

Result<EditOutcome> update_board(Layout &l, const UpdateBoard &c) {
    if (c.index >= l.boards.size())
        return fail(kNoBoard);
    CV_TRY(check_board_size(c.board));
    // The whole record is replaced, not merged: a field the caller leaves at its default
    // overwrites the stored value.
    l.boards[c.index] = c.board;
    return EditOutcome::make("Change board").with_key("ed-change-board", {});
}

Result<EditOutcome> remove_board(Layout &l, const RemoveBoard &c) {
    if (c.index >= l.boards.size())
        return fail(kNoBoard);
    // Copied out because the erase destroys the board that holds the name. The erase in turn must
    // come before board_left_module, which judges the module by the boards still in the layout.
    const std::string module = l.boards[c.index].module;
    // Later boards move down by one: after removing index 1 of four, the former 2 and 3 are 1 and
    // 2. Indices a caller kept from before are then stale.
    l.boards.erase(l.boards.begin() + static_cast<std::ptrdiff_t>(c.index));
    board_left_module(l, module);
    return EditOutcome::make("Remove board").with_key("ed-remove-board", {});
}

Result<EditOutcome> add_drawing(Layout &l, const AddDrawing &c) {
    if (c.points.size() < 2)
        return fail("a drawing needs two points");
    l.drawings.push_back(static_cast<const Drawing &>(c));
    return EditOutcome::make("Draw").with_key("ed-draw", {});
}

Result<EditOutcome> update_drawing(Layout &l, const UpdateDrawing &c) {
    if (c.index >= l.drawings.size())
        return fail(kNoDrawing);
    l.drawings[c.index] = c.drawing;
    return EditOutcome::make("Change drawing").with_key("ed-change-drawing", {});
}

Result<EditOutcome> remove_drawing(Layout &l, const RemoveDrawing &c) {
    if (c.index >= l.drawings.size())
        return fail(kNoDrawing);
    // As with boards, every later drawing's index drops by one.
    l.drawings.erase(l.drawings.begin() + static_cast<std::ptrdiff_t>(c.index));
    return EditOutcome::make("Remove drawing").with_key("ed-remove-drawing", {});
}

Result<EditOutcome> drawings_to_boards(Layout &l, const DrawingsToBoards &c) {
    // Sorted and freed of duplicates, so {5, 2, 5} becomes {2, 5}. A repeated index would
    // otherwise make two boards from one drawing and erase a second, unrelated drawing.
    std::vector<std::uint64_t> indices = c.indices;
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::vector<Board> boards;
    for (std::uint64_t i : indices) {
        // The range test stands first because the other two read the drawing. The layout is
        // untouched during this loop, so one unsuitable drawing refuses the whole command without
        // leaving half of it done.
        if (i >= l.drawings.size() || !l.drawings[i].closed || l.drawings[i].points.size() < 3)
            return fail("only closed drawings with three corners or more become boards");
        Board b;
        b.outline = l.drawings[i].points;
        b.layer = l.drawings[i].layer;
        b.plan = l.drawings[i].plan;
        boards.push_back(std::move(b));
    }
    // Erased from the highest index down, so that the smaller ones still name the right drawings.
    // With {2, 5} in rising order, erasing 2 first would make 5 hit the former 6.
    for (auto i = indices.rbegin(); i != indices.rend(); ++i)
        l.drawings.erase(l.drawings.begin() + static_cast<std::ptrdiff_t>(*i));
    // The new boards follow the existing ones in rising order of their drawing index, whatever
    // order the command listed them in.
    l.boards.insert(l.boards.end(), std::make_move_iterator(boards.begin()),
                    std::make_move_iterator(boards.end()));
    return EditOutcome::make("Make boards").with_key("ed-make-boards", {});
}

// The board's module is updated as when the board is removed: a module
// left without boards would otherwise remain behind.
Result<EditOutcome> board_to_drawing(Layout &l, const BoardToDrawing &c) {
    if (c.index >= l.boards.size())
        return fail(kNoBoard);
    // Moved out before the erase, since the module name, layer, outline and plan are all still
    // needed afterwards.
    Board b = std::move(l.boards[c.index]);
    l.boards.erase(l.boards.begin() + static_cast<std::ptrdiff_t>(c.index));
    board_left_module(l, b.module);
    Drawing d;
    d.layer = b.layer;
    d.points = std::move(b.outline);
    // A board's outline is a closed shape; with the flag set, drawings_to_boards accepts the
    // drawing again if it has three corners or more.
    d.closed = true;
    d.plan = b.plan;
    l.drawings.push_back(std::move(d));
    return EditOutcome::make("Board to drawing").with_key("ed-board-drawing", {});
}

Result<EditOutcome> set_settings(Layout &l, const SetSettings &c) {
    // All settings are replaced together, so the command must carry the unchanged ones too.
    l.settings = static_cast<const LayoutSettings &>(c);
    return EditOutcome::make("Layout settings").with_key("ed-settings", {});
}

Result<EditOutcome> set_properties(Layout &l, const SetProperties &c) {
    // Name and notes are both overwritten; to change one, the caller sends the other with its
    // present value.
    l.name = c.name;
    l.notes = c.notes;
    return EditOutcome::make("Layout properties").with_key("ed-properties", {});
}

} // namespace cv::edit::layer_ops
