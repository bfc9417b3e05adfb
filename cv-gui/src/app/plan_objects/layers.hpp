#pragma once
// The layers panel's decisions that need no window: names, the drop index
// of a dragged row, the height window's limits and the delete question's
// texts. The App's layer operations are declared in app.hpp.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv/layout/layout.hpp"
#include "cv/layout/levels.hpp"

namespace cv::gui {
class App;
}

namespace cv::gui::layers {

// What each layers-panel row counts, for every level in one pass: the
// pieces on it and its boards and drawings, as `App::objects_on_level`
// gives them one level at a time. Keyed by (plan, layer).
using LevelCounts = std::map<std::pair<std::string, std::string>, std::size_t>;
LevelCounts objects_per_level(const Layout &l);
std::size_t count_on(const LevelCounts &counts, const LevelKey &key);
// The counts of the open layout, counted once per layout revision.
const LevelCounts &objects_per_level(App &app);

// The layer's name, or "Default layer" for the empty name.
std::string display_name(const LevelKey &key);
// With its plan in front ("plan / name") when the plan is not empty.
std::string display_name_with_plan(const LevelKey &key);

// The first "Layer n" (n = 1, 2, ...) that no layer of the list is named.
std::string new_layer_name(const std::vector<Layer> &list);

// The index `move_layer` takes for a row dropped on row `target` (below its
// middle: after it) when the dragged row stood at `source`.
std::size_t drop_index(std::size_t target, bool below_middle, std::size_t source);

// The row's index in the list, if it is there.
std::optional<std::size_t> index_of(const std::vector<Layer> &list, const LevelKey &key);

// The lowest and highest end height of all edges; none without edges.
std::optional<std::pair<double, double>> height_span(const Layout &l);

// The height window after a frame's slider changes: (from, to) went from
// `before` to `after`; the limits are kept in [lo, hi] and in order, or
// slid as one when `together`.
std::pair<double, double> constrain_window(std::pair<double, double> before,
                                           std::pair<double, double> after, double lo, double hi,
                                           bool together);

// The delete question's message: the object count, the lock and the names
// of the levels merged into it, one line each.
std::string delete_question_text(const Layout &l, const LevelKey &key, std::size_t objects);

} // namespace cv::gui::layers
