#pragma once
// The decisions behind the block rows of the developer panel: how a
// section is named in them, the stopping distance a side gets, the block
// lengths kept per layout change and the rename a typed name makes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/canvas/view/drawn_plan.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui::blocks {

// "<id> (<address>)", or "<id> (no address)" for a section without an
// address or one the layout lacks.
std::string section_text(const Layout &l, std::string_view section);
// The sections written as `section_text`, joined by ", ".
std::string sections_text(const Layout &l, const std::vector<std::string> &sections);

// "stop by distance" for side "A" or "B" of the block: 0 when the block's
// measure gives the side an enter position; otherwise, with L the summed
// interval lengths (mm) of the side's enter and in sections (a missing one
// counts 0), the larger of L - 50 and L / 2.
double stop_by_distance(const Layout &l, const Block &block, std::string_view side);

// The block lengths (mm, by block id) of one layout revision; measured
// again when asked for at another one.
class LengthCache {
  public:
    const std::map<std::string, double> &lengths(const Layout &l, std::uint64_t revision);
    // How often it measured: the cache's own record, for its tests.
    std::size_t measured() const { return measured_; }

  private:
    std::optional<std::uint64_t> revision_;
    std::map<std::string, double> lengths_;
    std::size_t measured_ = 0;
};

// Where a section's marks go on the plan, before the view's filters: the
// edge (its index) in the middle of the section's longest interval (the
// last of equally long ones), the point there (mm) and the unit direction
// of its drawn path. None for a missing section, one without intervals,
// or one whose edge is missing or has no drawn path.
struct PlacedAnchor {
    std::size_t edge = 0;
    Vec2 point, dir;
};
std::optional<PlacedAnchor> placed_anchor(const Layout &l, const LayoutIds &ids,
                                          const DrawnPlan &drawn, std::string_view section);

// Per block, in layout order, the anchors of its middle (index n / 2 of n),
// first and last section; none for a block without sections.
struct BlockAnchors {
    std::optional<PlacedAnchor> middle, first, last;
};

// The blocks' anchors of one layout revision and drawn plan (its
// `serial`), placed again when asked for at another: the marks of
// thousands of blocks are drawn every frame.
class AnchorCache {
  public:
    const std::vector<BlockAnchors> &anchors(const Layout &l, const LayoutIds &ids,
                                             const DrawnPlan &drawn, std::uint64_t revision);
    // How often it placed them: the cache's own record, for its tests.
    std::size_t placed() const { return placed_; }

  private:
    std::optional<std::pair<std::uint64_t, std::uint64_t>> key_; // revision, drawn serial
    std::vector<BlockAnchors> anchors_;
    std::size_t placed_ = 0;
};

// What leaving the name field does: when the typed name without its outer
// blanks (trimmed once, as the rename itself trims) differs from the
// block's id, a rename to the trimmed name and that name to select
// afterwards; none otherwise.
struct Rename {
    edit::EditCommand command;
    std::string select;
};
std::optional<Rename> rename_of(std::string_view id, std::string_view typed);

} // namespace cv::gui::blocks
