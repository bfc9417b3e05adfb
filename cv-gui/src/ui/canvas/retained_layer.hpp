#pragma once
// Plan layers kept as vertex data between frames. A layer that depends only
// on the plan, the theme, the filters and the zoom is painted once, and
// what it appended to the draw list is kept in the screen frame of the
// view it was painted for; later frames append the kept vertices moved to
// their own view (a pan or a move of the canvas translates them, a zoom
// step scales them about the canvas until the zoom rests, when the layer is
// painted anew for the exact zoom). The layer is painted for a region one
// canvas wider on every side than the canvas, so pans stay within it for
// a while. With a renderer, a layer of many vertices is also drawn once
// into a picture (a texture of the region), and frames that show it at a
// whole-pixel offset, or scaled while a zoom moves, draw that picture
// instead of its vertices.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/canvas/selection.hpp"
#include "app/canvas/view/drawn_plan.hpp"
#include "app/canvas/view/mapping.hpp"
#include "app/canvas/view/view.hpp"
#include "cv/edit/print.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/patch_log.hpp"
#include "ui/canvas/painters/track_draw.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::ui {

// Everything a kept layer's picture depends on besides the view; the
// canvas fills it once per frame (`retained_key`). A kept layer shows the
// change of an input left out of it only once something else moves it on,
// so an input the painters come to read is added here, filled in
// `retained_key`, and its change gets a step of its own in
// `Retained.CanvasShowsAnEditAThemeAndAFilterInTheNextFrame`
// (tests/canvas/retained_layer_test.cpp), which wants each change shown in
// the next frame.
struct RetainedKey {
    const void *layout = nullptr;
    std::uint64_t layout_revision = 0, drawn_serial = 0;
    ViewFilters filters;
    std::vector<std::uint8_t> visible; // the drawn plan's, after the filters
    bool dark = false, faint_hidden = false, joints = false, part_numbers = false;
    std::size_t language = 0;    // the words written on the plan (a turnout's road)
    std::uint64_t selection = 0; // `SelectionFacts::serial`
    std::optional<std::pair<int, std::size_t>> edited_shape;
    // The track layer's only: `track_draw::drawn_blades`, and the move
    // drag's group that it keeps unseen (`track_draw::moving_key`).
    std::map<std::string, double> blades;
    std::uint64_t moving = 0;
    // Per edge, from the turnout state's and tables' layers.
    std::vector<std::uint8_t> inactive, skip;
    // The font atlas and the draw list's flags: anti-aliased lines take
    // their texture coordinates from the atlas.
    ImTextureID atlas = nullptr;
    float white_u = 0, white_v = 0;
    int list_flags = 0;
    // A layer drawn from inputs of its own, not from the plan's revision
    // (the terrain's): their serial, grown whenever any of them changed.
    std::uint64_t inputs = 0;
    bool operator==(const RetainedKey &) const = default;
};

// The zoom band: the painters change what they draw at these zooms (points
// per mm), so kept geometry scaled across one is shown only while the zoom
// moves.
int zoom_band(float zoom);

// What the plan's kept layers share within one frame; the canvas sets it
// before it paints them.
struct RetainedFrame {
    // The panels around the canvas are still finding their sizes (the
    // editor's first frame): the canvas moves in the next frame, so a
    // layer never painted waits for it instead of being painted twice.
    bool settling = false;
    // A plan is being read off the frame (the editor started with one, or
    // an open or import under way): a layer never painted waits for it,
    // as the plan shown meanwhile is the empty one it replaces and a
    // painting of that would be thrown away a few frames later. The read's
    // end wakes the window, so the wait asks for no frame.
    bool opening = false;
    // The plan shown was read off the frame and put in place, and not yet
    // edited: a layer kept for another plan, or never painted, is painted
    // off the frame's list a step at a time as after a rested zoom, and
    // shows once whole, nothing of it meanwhile. Painting every layer of a
    // club plan on the first frame after the read took that frame 0.6 s.
    bool fresh_plan = false;
    // How many steps of painting layers anew for a zoom that came to rest
    // may still run this frame: a layer's painting (or each of its
    // `Steps`), each keeping of up to `kKeepVertices` of its vertices and
    // each sorting of up to `kSortTriangles` of its triangles into rows of
    // squares are a step each (the rows are drawn within `rest_squares`);
    // the layers wait scaled meanwhile. Making a picture's spare texture
    // is one too.
    int rested_paints = 1;
    double now = 0; // seconds, the UI's clock
    // How many squares of kept pictures may still be drawn this frame for
    // a zoom that came to rest: a layer painted anew for it draws its
    // picture a few rows of squares a frame, the scaled one shown until the
    // new one is whole, so no frame after a zoom draws a whole picture.
    std::size_t rest_squares = kRestSquares;
    static constexpr std::size_t kRestSquares = 240;
    // When set, the steps of rested painting stop for this frame once the
    // next is expected to end past it: a layer's step takes about what its
    // last one took, a piece of a row of squares what the last piece took
    // (its pixels are drawn by the time the next piece is asked for: a
    // renderer that draws them on threads of its own is waited for then,
    // `Textures::finish_pictures`; a loaded machine draws them several
    // times slower). The frame's first step or piece runs whatever it
    // takes, so each frame makes headway.
    std::optional<std::chrono::steady_clock::time_point> rest_until{};
    // Whether a step or a piece of rested painting ran this frame.
    bool rest_ran = false;
    // A client's message waits, or the user's input came this frame: no
    // texture is made ahead in it (the frame's end is what they wait for).
    bool others_wait = false;
    // Whether one more step expected to take `expected` may run, and if so
    // counts it; `pieces` for pieces of rows, which take no `rested_paints`.
    bool take_rest_step(std::chrono::steady_clock::duration expected, bool pieces = false);
};

class RetainedLayer {
  public:
    RetainedLayer();
    // Appends the layer to the painter's list: the kept geometry moved to
    // the painter's view when it was painted for `key` and a region that
    // holds `canvas`; else `paint` paints it anew, on a painter of the same
    // list and view, for `region`, and it is kept. The painter's counts get
    // the layer's counts either way. True when the kept geometry was shown
    // scaled for a zoom still moving, or the layer waits: the caller asks
    // for another frame.
    //
    // Without `frame`, a zoom step in the same band is shown scaled for one
    // frame and painted anew in the next; across a band it is painted at
    // once. With it, the scaled geometry stays (across bands too, and past
    // the painted region's edge on a zoom out) until the zoom has rested
    // `kZoomRest` and the frame's `rested_paints` and `rest_until` allow;
    // a pictured layer is then painted anew off the frame's list and its
    // new picture drawn within the frames' `rest_squares` and time, the
    // scaled picture shown (and true returned) until it is whole.
    //
    // With `patch`, a layer whose key changed only in the plan's revision,
    // the selection's serial and the moving group (an edit grows the first
    // two; the patch answers for what it paints of them), and in the
    // per-edge inputs when the patch follows edges (`set_patch_follows_edges`),
    // kept for the same view, is first offered to it: when it paints the
    // shapes that changed in place (`PatchShape`) and answers true, they
    // take the place of the kept ones and the picture is drawn anew only in
    // the squares the old and the new shapes reach; else `paint` paints
    // the layer whole.
    //
    // With `steps`, a painting anew off the frame's list is painted a step
    // a frame within the frames' steps and time: `steps` paints step `step`
    // and answers whether another follows; the steps in their order paint
    // what `paint` paints. Each frame of such a painting passes the same.
    using Patch = std::function<bool(Painter &, const ScreenRect &region, std::vector<PatchShape> &)>;
    using Steps = std::function<bool(Painter &, const ScreenRect &region, std::size_t step)>;
    bool draw(Painter &painter, const ScreenRect &canvas, const RetainedKey &key,
              const std::function<void(Painter &, const ScreenRect &region)> &paint,
              RetainedFrame *frame = nullptr, const Patch &patch = {}, const Steps &steps = {});
    // Seconds without a zoom step after which a scaled layer is painted
    // anew: a wheel turned on sends its steps closer than this.
    static constexpr double kZoomRest = 0.2;
    // Seconds a layer's own inputs that may show late stand unchanged
    // before it is painted anew for them: a painting takes several frames,
    // and one begun while they still change is thrown away unfinished (a
    // client's moves on a club plan with scenery, each bringing another
    // ground, started the terrain's painting on every move and finished
    // none, a fifth of the window's thread).
    static constexpr double kInputsRest = 0.2;
    // Seconds a layer's picture stands unchanged before the texture of its
    // next painting is made ahead: after an open or an edit the user's and
    // a client's next steps come sooner, and the frame that made it (10-14
    // ms on llvmpipe) delayed a client's first answer after an open.
    static constexpr double kSpareRest = 1.0;
    // Whether a change of the key's `inputs` alone may show a few frames
    // late: the old picture stays while the new one is painted off the
    // frame's list as after a rested zoom. The terrain's, for the ground
    // its worker built (painting it at once took a frame of 130 ms).
    void set_inputs_late(bool late) { inputs_late_ = late; }
    // Whether the patch also answers for the key's per-edge inputs
    // (`visible`, `inactive`, `skip`), painting anew the groups of the
    // edges whose entries changed, and those of edges that came or went:
    // the track's, whose groups are signed with them. A delete changes
    // their lengths.
    void set_patch_follows_edges(bool follows) { patch_follows_edges_ = follows; }
    // Forgets the kept geometry.
    void clear() {
        kept_.reset();
        pending_.reset();
        spare_.clear();
        spare_made_ = false;
    }
    // How many times the layer was painted anew, and how many of those
    // were patches.
    std::uint64_t builds() const { return builds_; }
    std::uint64_t patches() const { return patches_; }
    // Whether the last frame showed the layer's picture.
    bool showed_picture() const { return showed_picture_; }
    // Of the squares of the last picture drawn, how many were drawn anew
    // (all of them when it was drawn whole) and how many there are.
    std::pair<std::size_t, std::size_t> squares_drawn() const { return squares_drawn_; }
    // Of the last painting anew for the same picture, how many of its and
    // the old painting's triangles were looked at for the squares that
    // changed, and how many the two hold.
    std::pair<std::size_t, std::size_t> triangles_followed() const { return triangles_followed_; }
    // Layers of fewer vertices are not pictured: the picture's quad over
    // the whole canvas costs the renderer more than they do.
    static constexpr std::size_t kPictureVertices = 5000;

  private:
    struct Piece {
        ImTextureID texture = nullptr;
        std::vector<ImDrawVert> vertices; // screen points of the kept view
        std::vector<ImDrawIdx> indices;   // into `vertices`
        std::vector<ImVec4> blocks;       // `PicturePart::blocks`
        // Where `vertices` and `indices` start in the painting's list, and
        // what was taken off the list's indices to count from `vertices`.
        // `rebase` may pass 16 bits once a patch grew the piece's command
        // and cut it in two (`split`).
        std::uint32_t list_vtx = 0, list_idx = 0;
        std::uint32_t rebase = 0;
    };
    struct Kept {
        RetainedKey key;
        view::Mapping mapping;
        ScreenRect region;
        std::vector<Piece> pieces;
        std::map<std::string, std::map<ImU32, PaintCount>, std::less<>> counts;
        std::vector<std::pair<std::string, std::string>> texts;
        std::vector<PaintCounts::TextBox> text_boxes; // screen points of the kept view
        // The layer drawn into a texture of `picture_area` (the region
        // widened to whole pixels), and how to blend it.
        std::optional<ImTextureID> picture;
        ScreenRect picture_area;
        float pixels_per_point = 1;
        ImDrawCallback blend = nullptr;
        // Per square of `kTile` pixels of the picture, row by row, whether
        // any triangle reaches it: the picture is shown only over those, as
        // blending its transparent pixels changes nothing yet costs the
        // renderer as much as the painted ones.
        int tiles_x = 0, tiles_y = 0;
        std::vector<std::uint8_t> tiles;
        std::vector<std::uint32_t> tile_counts; // how many triangles reach each

        // Squares of `kSquare` pixels, row by row: a painting anew for the
        // same view draws into the picture only the squares that a
        // triangle which changed reaches (the pieces a move reached), the
        // others keep their pixels. With the textures' changes it can see
        // when drawn (`image_changes`).
        int squares_x = 0, squares_y = 0;
        std::uint64_t texture_changes = 0;
        // The picture's texture is the layer's other one: a new picture is
        // drawn beside the one shown.
        bool other_texture = false;
    };
    // A painting anew for a rested zoom, made a step a frame: painted on
    // the scratch list, its vertices kept, its triangles sorted into rows
    // of squares, then its picture drawn a few rows a frame.
    struct Pending {
        enum class Step { painting, painted, kept, sorted } step = Step::painted;
        Kept kept; // its key, view, region and counts from the painting on
        // While painted in `Steps`: the painter on the scratch list, what it
        // counts and its next step.
        std::unique_ptr<PaintCounts> counts;
        std::unique_ptr<Painter> painter;
        std::size_t next_step = 0;
        int keep_from = 0; // the scratch list's first command not yet kept
        // The triangles that reach each row of squares in their order,
        // (piece, first index), row after row: row r's from `row_start[r]`.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> triangles;
        std::vector<std::size_t> row_start;
        // The next piece: its row, its first square in the row, and its
        // first triangle of those of the row that reach its squares
        // (`piece_triangles`, found when its first share is drawn).
        int next_row = 0, next_column = 0;
        std::size_t next_triangle = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> piece_triangles;
        // The columns of squares each triangle of `next_row` reaches
        // (`mark_row`): a row's pieces each read the row's vertices anew
        // took 1-2.5 ms a piece on a club plan's terrain. The row's
        // triangles are marked `kSortTriangles` a step, as a row of a club
        // plan's terrain at once took 3.5 ms (8 on a loaded machine);
        // `row_marked` of them are, and the row's pieces are drawn once
        // `row_ready`.
        std::vector<std::pair<int, int>> row_columns;
        std::size_t row_marked = 0;
        bool row_ready = false;
        // While kept and not yet sorted: whether its picture was planned,
        // the next triangle to be walked, and each walked triangle's rows
        // (`row_start` counts them per row meanwhile).
        struct Reach {
            std::uint32_t piece, first;
            int y0, y1;
        };
        bool planned = false;
        std::size_t walk_piece = 0, walk_index = 0;
        std::vector<Reach> reach;
        // Once all are walked: the next of `reach` to be placed in its rows,
        // and each row's next place in `triangles`.
        bool walked = false;
        std::size_t placed = 0;
        std::vector<std::size_t> place_at;
        // Whether the texture its picture is drawn into is made at its size.
        bool texture_made = false;
        // Painted for a plan just opened (`RetainedFrame::fresh_plan`): what
        // is kept is another plan's, and nothing is shown until it is whole.
        bool first = false;
    };
    // Triangles sorted into rows, and placed in their rows, a step: about
    // a millisecond's worth (65,536 took up to 6 ms on a loaded machine).
    static constexpr std::size_t kSortTriangles = 16384;
    // Places in the rows' array made a step (2 MB).
    static constexpr std::size_t kGrowTriangles = 262144;
    // Vertices of the painting kept a step, in whole commands of the list
    // (up to 65,536 vertices each): the terrain's 590,000 took 6 ms at once.
    static constexpr std::size_t kKeepVertices = 131072;
    // A row of squares is drawn in pieces of this many squares: a row of a
    // canvas three screens wide full of scenery took llvmpipe 25 ms.
    static constexpr int kPieceSquares = 8;
    // And a piece's triangles a share of this many at a time: zoomed out,
    // a big plan's scenery lies in a few squares.
    static constexpr std::size_t kPieceTriangles = 8192;
    static constexpr int kTile = 16, kSquare = 64;
    // A triangle's box in pixels of the picture, widened by a pixel for the
    // edge pixels its coverage and the texture's filter reach, as cells of
    // `cell` pixels clamped to the grid; none when it lies off the picture.
    struct Cells {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // Calls `fn(piece, first index, vertices, cells)` for each triangle of
    // `k`'s pieces that reaches the grid of `cell` pixels, in their order.
    template <class Fn> static void each_triangle(const Kept &k, int cell, int cells_x, int cells_y, Fn &&fn);
    static std::optional<Cells> cells_of(const ImDrawVert *const (&v)[3], const ScreenRect &r, double s, int width,
                                         int height, int cell, int cells_x, int cells_y);
    static void lay_grids(Kept &k);
    // The textures' changes as far as `k`'s pixels can see them: none for a
    // layer drawn with the font atlas alone, which the textures never make
    // or drop (the ground's picture made anew after an edit would else
    // refuse the track's patch and have it painted whole).
    static std::uint64_t image_changes(const Kept &k, const Textures &textures);
    static void mark_tiles(Kept &k);
    static void set_tiles(Kept &k);
    static void count_cells(std::vector<std::uint32_t> &counts, int cells_x, const Cells &c, int by);
    // Per square, a signature of the triangles that reach it, in their order.
    static std::vector<std::uint64_t> sign_squares(const Kept &k);
    // Whether two paintings laid the same number of triangles in each piece.
    static bool same_shape(const std::vector<Piece> &a, const std::vector<Piece> &b);
    // For a painting of the same shape as `old`: the tiles' counts moved by
    // the triangles that differ, and per square whether one reaches it; how
    // many of the two paintings' triangles were looked at goes to `followed`.
    static std::vector<std::uint8_t> follow_changes(const Kept &old, Kept &k, std::size_t &followed);
    // The same for a painting of another shape (a piece deleted or added):
    // the triangles the two share at their start and their end, compared
    // by their vertices, stand; those between, the old and the new, move
    // the tiles' counts and mark their squares. How many of those were
    // looked at goes to `followed`.
    static std::size_t triangle_count(const Kept &k);
    static std::vector<std::uint8_t> follow_reshaped(const Kept &old, Kept &k, std::size_t &followed);
    // The box of `piece`'s run `b` of `PicturePart::kBlockTriangles`.
    static void box_run(Piece &piece, std::size_t b);
    // A triangle of `k` counted into its tiles by `by`, and its squares marked in `changed`.
    static void reach(Kept &k, std::vector<std::uint8_t> &changed, const ImDrawVert *const (&v)[3], int by);
    // The piece of `k` that a shape of another size (`PatchShape::resized`)
    // reaches, and where its base puts it.
    static std::optional<std::size_t> piece_of(const Kept &k, const PatchShape &shape);
    // `old` with `shapes` (those that reach it, in their order) put in their
    // places from the patch's list `own`, as pieces of up to 16-bit indices;
    // false when the shapes or the piece's triangles reach outside their
    // own vertices.
    static bool rebuild(const Piece &old, std::span<const PatchShape *const> shapes, const ImDrawList &own,
                        std::vector<Piece> &parts);
    // `vertices` and `indices` (into them) as pieces of `old`'s texture and
    // places: one, or several cut between triangles; false when no cut fits.
    static bool split(const Piece &old, std::vector<ImDrawVert> &&vertices, std::span<const std::uint32_t> indices,
                      std::vector<Piece> &parts);
    // The kept layer patched by `patch` for `key`, as `draw` tells; false
    // when it cannot be.
    bool patch_kept(Painter &painter, const ScreenRect &canvas, const RetainedKey &key, const Patch &patch);
    // The list's triangles from command `cmd_from` and index `idx_from` on
    // as pieces, in buffers taken from `spare_` where it has some; the
    // commands end once `vertices` are kept. The first command not kept.
    int keep(Kept &into, ImDrawList &list, int cmd_from, int idx_from,
             std::size_t vertices = static_cast<std::size_t>(-1));
    // The pieces' buffers kept for the next painting's pieces.
    void recycle(std::vector<Piece> &&pieces);
    // The scratch list made ready to be painted on as the frame's `shown` stands.
    ImDrawList &scratch_list(const ImDrawList &shown);
    // The layer painted for the region of three canvases by three around
    // `canvas` on its own list, and kept.
    Kept paint_kept(Painter &painter, const ScreenRect &canvas, const RetainedKey &key,
                    const std::function<void(Painter &, const ScreenRect &)> &paint);
    // The first half of `paint_kept`: painted on the scratch list, `into`
    // given all but its pieces, which `keep` takes from the list after.
    void paint_scratch(Kept &into, Painter &painter, const ScreenRect &canvas, const RetainedKey &key,
                       const std::function<void(Painter &, const ScreenRect &)> &paint);
    // The scratch list made ready and `into` given the key, the view and the
    // region a painting for `canvas` is painted for.
    void begin_scratch(Kept &into, Painter &painter, const ScreenRect &canvas, const RetainedKey &key);
    static void take_counts(Kept &into, PaintCounts &counts);
    // The pending painting's next step painted.
    void paint_step(const Steps &steps);
    // The pending painting's picture planned and up to `kSortTriangles` of
    // its triangles walked or placed into its rows of squares; true when
    // all are.
    bool sort_pending(Textures &textures);
    // The picture's area and grids for `k` when it is to be pictured; its
    // tiles are left for `make_picture` or `mark_row`.
    bool plan_picture(Kept &k, Textures &textures) const;
    // The tiles' counts of one row of squares from the triangles that reach
    // it, `count` of them from `from` on, and the columns of squares each of
    // those reaches, added in their order ({INT_MAX, -1}: none): the row's
    // pieces are found from those without reading the vertices again. True
    // once its last triangle is counted and its tiles are marked.
    static bool mark_row(Kept &k, int row, std::span<const std::pair<std::uint32_t, std::uint32_t>> triangles,
                         std::size_t from, std::size_t count, std::vector<std::pair<int, int>> &columns);
    // Paints the layer for the rested zoom off the frame's list into
    // `pending_`; later frames keep, sort and draw it.
    void start_pending(Painter &painter, const ScreenRect &canvas, const RetainedKey &key,
                       const std::function<void(Painter &, const ScreenRect &region)> &paint, const Steps &steps);
    // Starts the pending painting and takes its first step, the kept
    // picture shown meanwhile: true while it is not yet whole.
    bool paint_off_the_frame(Painter &painter, const ScreenRect &canvas, const RetainedKey &key,
                             const std::function<void(Painter &, const ScreenRect &region)> &paint,
                             RetainedFrame &frame, const Steps &steps);
    // The pending painting's next steps, or rows of its picture within the
    // frame's squares; true when it is whole (or cannot be pictured) and
    // has become the kept one.
    bool draw_pending(Textures &textures, RetainedFrame &frame, const Steps &steps);
    void drop_pending();
    // What the next step of painting is expected to take, after one took `took`.
    void expect_step(std::chrono::steady_clock::duration took);
    // The texture the next painting anew draws into made at the kept
    // picture's size, so that no frame of a rested zoom waits for the
    // renderer to allocate it (a picture of three canvases by three took
    // llvmpipe 9-13 ms); on the frame, where the textures cannot make it
    // ahead off the frame (`Textures::make_ahead`).
    void make_spare(Textures &textures);
    // The layer's picture texture `other` made at the size of `area` with
    // nothing drawn, for a picture that draws every part it shows.
    void make_texture(Textures &textures, bool other, const ScreenRect &area, float scale);
    std::string texture_key(bool other) const { return other ? picture_key_ + "-next" : picture_key_; }
    // Draws the picture of the kept layer; `old`, the one it replaces, gives
    // the pixels of the squares that stayed the same.
    void make_picture(Textures &textures, const Kept *old);
    // `k`'s picture drawn into its texture: in the squares `changed` marks,
    // the others keeping the pixels of `before` (none changed: `before` is
    // the picture), or whole without `changed`. With `boxes` (pixels of the
    // picture, x0, y0, x1, y1), which hold every pixel a change reaches,
    // only those are drawn of the squares.
    void draw_picture(Textures &textures, Kept &k, const std::vector<std::uint8_t> *changed,
                      std::optional<ImTextureID> before, std::span<const std::array<int, 4>> boxes = {});
    // The kept layer on the painter's list: its picture where one is kept
    // and `picture` allows, else its triangles.
    void append(Painter &painter, const Kept &k, const ScreenRect &canvas, bool picture = true);
    // `scale` and the offset take the kept view's points to the painter's.
    static void add_counts(PaintCounts *into, const Kept &k, float scale = 1, ImVec2 offset = {});

    std::optional<Kept> kept_;
    std::optional<Pending> pending_;
    float last_zoom_ = 0; // the zoom of the frame before
    double zoom_moved_at_ = 0; // the frame's clock at the last zoom step
    // The key's inputs the frame before, and the frame's clock when they
    // last changed.
    std::uint64_t last_inputs_ = 0;
    double inputs_moved_at_ = 0;
    bool waited_ = false;      // for settling panels, the frame before
    bool inputs_late_ = false;
    bool patch_follows_edges_ = false;
    std::uint64_t builds_ = 0, patches_ = 0;
    bool showed_picture_ = false;
    std::pair<std::size_t, std::size_t> squares_drawn_{};
    std::pair<std::size_t, std::size_t> triangles_followed_{};
    // How long the last of each step of a rested painting took (painting,
    // keeping, sorting), and the last piece of a row: what the next is
    // expected to take.
    std::array<std::chrono::steady_clock::duration, 3> step_took_{};
    std::chrono::steady_clock::duration piece_took_{};
    std::chrono::steady_clock::duration mark_took_{}; // a step of a row's marking
    // Whether the texture beside the kept picture's (the one a painting
    // anew draws into while the kept one shows) is made at its size, and
    // how long making it took (before any was made, what llvmpipe took for
    // three canvases by three).
    bool spare_made_ = false;
    std::chrono::steady_clock::duration spare_took_ = std::chrono::milliseconds(10);
    // The frame's clock when the kept picture last changed.
    double pictured_at_ = 0;
    // The texture key of this layer's picture.
    std::string picture_key_;
    // The list a painting anew is laid on, kept for its buffers.
    std::unique_ptr<ImDrawList> scratch_;
    // The pieces of the painting before the kept one, emptied: a painting
    // anew after an edit fills their buffers instead of allocating and
    // faulting in megabytes of fresh ones.
    std::vector<Piece> spare_;
};

// A kept layer's own inputs (what it shows besides the plan) as the last
// frame saw them, and a serial that grows whenever they change: the
// layer's `RetainedKey::inputs`.
template <typename T> class InputsSerial {
  public:
    std::uint64_t of(T now) {
        if (!last_ || !(*last_ == now)) {
            last_ = std::move(now);
            ++serial_;
        }
        return serial_;
    }

  private:
    std::optional<T> last_;
    std::uint64_t serial_ = 0;
};

// What the kept electrical overlay shows from the simulator and the
// inspector's selection; `sim` false when no simulator runs the plan as it
// stands. The occupied sections and the active sensors change with every
// train's move and are painted over the kept overlay in every frame
// (`run_layers::electrical_live`), so they are no inputs of it.
struct ElectricalInputs {
    bool sim = false;
    Selection selection;
    bool operator==(const ElectricalInputs &) const = default;
};
struct TurnoutInputs {
    const void *sim = nullptr;
    std::vector<std::size_t> legs; // each turnout's set leg
    std::set<std::size_t> moving;
    std::vector<std::uint8_t> inactive; // per edge, the turnout state layer's
    Selection selection;
    bool operator==(const TurnoutInputs &) const = default;
};

// The kept layers of the plan canvas, beside the UI context.
struct RetainedPlan {
    RetainedPlan() { track.set_patch_follows_edges(true); }
    RetainedLayer boards, track, end_marks, joints, part_numbers;
    // The end marks' own shapes, for the end marks layer painted anew.
    track_draw::EndMarkCache end_mark_cache;
    // The track layer's painting, group by group, for the patch after an edit.
    PatchLog track_log;
    // Its painting for a plan just read or a rested zoom, between its steps.
    track_draw::TrackSteps track_steps;
    // The tools' near gaps' marks in track mode, and their painting gap by
    // gap for the patch after an edit.
    RetainedLayer near_gaps;
    PatchLog near_gaps_log;
    // The terrain under the track; the road bridges and bridge track's
    // parapets above it.
    RetainedLayer terrain, bridges;
    // Run mode's and developer mode's: the blocks' marks, the set legs of
    // the turnouts, the electrical overlay and the turnout markers. The
    // trains move every frame and are painted anew.
    RetainedLayer blocks, set_legs, electrical, turnout_markers;
    InputsSerial<Selection> blocks_inputs;
    InputsSerial<TurnoutInputs> set_legs_inputs, turnout_inputs;
    InputsSerial<ElectricalInputs> electrical_inputs;
    // The print window's page grid, for the grid's plan revision and options.
    RetainedLayer print_pages;
    InputsSerial<std::pair<std::uint64_t, edit::PrintOptions>> print_pages_inputs;
    RetainedFrame frame;
    // The layout revision a plan read off the frame was put in place at.
    std::optional<std::uint64_t> opened_revision;
    // Each layer with its name ("track"), in the order above.
    std::vector<std::pair<std::string_view, const RetainedLayer *>> layers() const;
};

// The key of the app's plan as it stands, for layers painted on `list`;
// the per-edge `inactive` and `skip` and the blades are left empty.
RetainedKey retained_key(const Editor &ed, const ImDrawList &list);
// The key of a layer that depends on nothing of the plan: only the theme,
// the font atlas and `list`'s flags.
RetainedKey list_key(const ImDrawList &list, bool dark);

} // namespace cv::gui::ui
