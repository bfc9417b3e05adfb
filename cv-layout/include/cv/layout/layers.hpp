#pragma once
// Levels (plan, layer) of drawn items, following the layout's level merges;
// the layer list of the layers panel; hidden and locked layers.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cv/layout/layout.hpp"
#include "cv/layout/levels.hpp"

namespace cv {

// The key after following the merges (at most 16 replacements, which also
// ends a cycle).
LevelKey merged_level(const Layout &l, const LevelKey &key);
LevelKey edge_level(const Layout &l, const Edge &e);
LevelKey building_level(const Layout &l, const Building &b);
// The empty key for an index past the end.
LevelKey board_level(const Layout &l, std::size_t board);
LevelKey drawing_level(const Layout &l, std::size_t drawing);

// Declared layers in order, then layers met only on items, without layers
// merged into others; the default layer last unless declared.
std::vector<Layer> layer_list(const Layout &l);
// The declared layer with this key, declaring every level in use (and this
// one) first when it is not declared yet.
Layer &layer_entry(Layout &l, const LevelKey &key);
bool layer_hidden(const Layout &l, const LevelKey &key);
bool layer_locked(const Layout &l, const LevelKey &key);

struct LevelItems {
    std::vector<std::string> edges;  // ids in layout order
    std::vector<std::size_t> boards; // ascending indices
    std::vector<std::size_t> drawings;
    bool operator==(const LevelItems &) const = default;
};
LevelItems items_on_level(const Layout &l, const LevelKey &key);

bool any_layer_hidden(const Layout &l);
// A copy without the items on hidden levels (and the turnouts and gaps on
// their track; a toe on hidden track becomes open); none when no layer is
// hidden, and the caller then uses the layout itself.
std::optional<Layout> without_hidden_layers(const Layout &l);

} // namespace cv
