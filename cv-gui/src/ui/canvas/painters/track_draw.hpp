#pragma once
// The track layer of the plan and its marks: pieces as roadbed, sleepers
// and rails (one line when zoomed out), tunnels, whole turnouts with their
// blades, closure and selection marks; the track ends; heights and grades.
// Painting only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/canvas/view/piece_path.hpp"
#include "app/canvas/view/view.hpp"
#include "ui/canvas/patch_log.hpp"

namespace cv::gui {
class App;
class Editor;
namespace ui {
class Painter;
struct PatchShape;
}
} // namespace cv::gui

namespace cv::gui::track_draw {

// Zooms (points per mm) from which the roadbed and rails, and then the
// sleepers, are drawn.
inline constexpr float kBedZoom = 0.5f, kSleeperZoom = 1.4f;
// Pieces this far (mm) outside the view are still drawn.
inline constexpr double kCullMarginMm = 50;

// `inactive`: per edge 1 for a turnout leg that is not the set one (run
// mode); `skip`: per edge 1 for a table track away from its table's
// position. Either may be shorter than the edges, or empty.
// With `log`, the painting is noted there edge by edge and turnout by
// turnout, for `patch_track`. The pieces of a move drag under way are
// painted unseen (`draw_moving_track` shows them).
void draw_track(Editor &ed, ui::Painter &painter, const ScreenRect &canvas,
                std::span<const std::uint8_t> inactive, std::span<const std::uint8_t> skip,
                ui::PatchLog *log = nullptr);

struct TrackPass;
// The track layer painted a step at a time, as a kept layer's `Steps`: a
// club plan's track took a frame 9-32 ms in one. Each step after the first
// paints up to `groups` objects (an edge, a turnout, a piece's rails); the
// steps in their order paint what `draw_track` paints and note the same in
// `log`. Holds the painting between its steps.
class TrackSteps {
  public:
    // A 10k club plan's track is some 23,000 of them, 9-32 ms whole: a
    // step takes about a millisecond.
    static constexpr std::size_t kGroups = 1024;
    TrackSteps() : TrackSteps(kGroups) {}
    explicit TrackSteps(std::size_t groups);
    ~TrackSteps();
    TrackSteps(TrackSteps &&) noexcept;
    TrackSteps &operator=(TrackSteps &&) noexcept;
    // Paints step `step` (0 begins a painting anew, dropping one under way);
    // whether another follows.
    bool step(Editor &ed, ui::Painter &painter, const ScreenRect &canvas, std::span<const std::uint8_t> inactive,
              std::span<const std::uint8_t> skip, ui::PatchLog *log, std::size_t step);

  private:
    std::size_t groups_;
    std::unique_ptr<TrackPass> pass_;
};

// The edges and turnouts changed since the painting `log` holds, painted on
// `painter`'s list as `patch` of that painting (`ui::PatchLog::end`); false
// when the painting changed otherwise, and then nothing is to be kept of it.
bool patch_track(Editor &ed, ui::Painter &painter, const ScreenRect &canvas, std::span<const std::uint8_t> inactive,
                 std::span<const std::uint8_t> skip, ui::PatchLog &log, std::vector<ui::PatchShape> &patch);
// The pieces of the move drag under way, painted alone where the move
// would put them, on the frame's list: `draw_track` keeps them unseen where
// they stand, so the kept layer is patched once when a move begins and
// once when it ends, not at every movement of the pointer.
void draw_moving_track(Editor &ed, ui::Painter &painter, const ScreenRect &canvas,
                       std::span<const std::uint8_t> inactive, std::span<const std::uint8_t> skip);
// What of the move drag under way the track layer's painting depends on:
// which group moves (0 while none does).
std::uint64_t moving_key(const Editor &ed);
// The canvas's blades that `draw_track` draws away from where it would
// without them, given the same `inactive`: all of the blades its picture
// depends on, so blades first set to where they were already drawn (the
// first frame after an open) keep the track layer's picture.
std::map<std::string, double> drawn_blades(const Editor &ed,
                                           std::span<const std::uint8_t> inactive);
// What the last painting of the end marks appended for each track end, for
// a painting of the same view to append again the marks of the ends that
// stand as they stood: after one piece moved, a plan of many open ends paints
// the few marks that moved and copies the others.
struct EndMarkCache {
    // Everything a mark's vertices depend on besides its end.
    using View = ui::PaintView;
    // One painter call: its vertices and indices in `vertices` and
    // `indices`, and the vertex number its indices counted from.
    struct Shape {
        std::uint32_t vtx_from = 0, vtx_count = 0, idx_from = 0, idx_count = 0, base = 0;
        unsigned colour = 0;
    };
    // Per track end: where its mark stood and its shapes; none when it was
    // not painted (hidden, off the canvas, no node) or not kept.
    struct Mark {
        Vec2 at;
        double heading = 0;
        bool buffer = false, kept = false;
        std::uint32_t shape_from = 0, shapes = 0;
    };
    std::optional<View> view;
    std::vector<Mark> marks, next_marks;
    std::vector<Shape> shapes, next_shapes;
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    // Per track end, the index of its node when last looked up: checked
    // against the node's id before use.
    std::vector<std::size_t> nodes;
    // Of the last painting: marks copied and marks painted.
    std::size_t reused = 0, painted = 0;
};

// Buffer stops, open ends and turnouts without a toe. With `cache`, the
// marks of ends unchanged since the painting that filled it are copied.
void draw_end_marks(const Editor &ed, ui::Painter &painter, const ScreenRect &canvas,
                    EndMarkCache *cache = nullptr);
// As the canvas's kept layer paints it (canvas_panels.cpp).
void draw_end_marks(App &ed, ui::Painter &painter, const ScreenRect &canvas);
// The marks of the ends changed since the painting `cache` holds, painted
// on `painter`'s list as `patch` of that painting, when each stands where
// the mark it replaces stood with as many vertices and indices and in its
// colour, and every other mark stands; the cache then holds the painting
// patched. False, the cache as it was, when the painting changed otherwise.
bool patch_end_marks(const Editor &ed, ui::Painter &painter, const ScreenRect &canvas, EndMarkCache &cache,
                     std::vector<ui::PatchShape> &patch);
bool patch_end_marks(App &ed, ui::Painter &painter, const ScreenRect &canvas, std::vector<ui::PatchShape> &patch);
// Node heights (with "Heights" on) and the steepest grade of each run
// (with "Heights" on or the Grade tool active).
void draw_heights_and_grades(const Editor &ed, ui::Painter &painter, const ScreenRect &canvas);

// Where the move drag in progress would put the piece of edge `edge`;
// none while nothing is dragged and for the pieces that stay.
std::optional<MovePreview> move_preview(const Editor &ed, std::size_t edge);

} // namespace cv::gui::track_draw
