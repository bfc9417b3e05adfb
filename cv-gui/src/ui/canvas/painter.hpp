#pragma once
// The plan's painter: strokes, fills, marks and text on one ImDrawList, in
// screen points, with the canvas's plan-to-screen mapping at hand. Every
// shape is counted by the layer it is painted for and its colour (shapes
// and vertices), which is how tests without a renderer see what a frame
// painted. Long polylines are thinned to 0.5 points on screen and cut into
// pieces that each fit 16-bit vertex indices.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/canvas/view/mapping.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui::ui {

// An 8-bit colour with its opacity out of 255, as the canvas Parts give them.
constexpr ImU32 rgba(int r, int g, int b, int a = 255) {
    return IM_COL32(r, g, b, a);
}
// f × c on all four components (a faded colour).
ImU32 faded(ImU32 c, float f);
// The colour at f × its opacity. ImGui blends colours that are not
// premultiplied, so this is how "c at 85 % opacity" looks as meant.
ImU32 with_opacity(ImU32 c, float f);

struct Stroke {
    float width = 1;
    ImU32 colour = IM_COL32_WHITE;
};

// Textures uploaded to the renderer, by key. The host gives GL textures;
// without a renderer there are none and images are not painted.
struct TextureImage {
    int width = 0, height = 0;
    std::span<const std::uint8_t> rgba; // width × height × 4 bytes
};
// Draw-list geometry to keep as a picture: triangles in screen points,
// each part with the texture it samples.
struct PicturePart {
    ImTextureID texture = nullptr;
    std::span<const ImDrawVert> vertices;
    std::span<const ImDrawIdx> indices; // into `vertices`
    // Per run of `kBlockTriangles` triangles of `indices`, a box (x0, y0,
    // x1, y1, points) that holds their vertices: a redraw of a few squares
    // passes over the runs that lie elsewhere. Empty: not known.
    std::span<const ImVec4> blocks{};
    static constexpr std::size_t kBlockTriangles = 16;
};
// What one group of shapes counted, all under one layer and colour.
struct PatchCount {
    std::string_view layer;
    ImU32 colour = 0;
    std::uint32_t shapes = 0, vertices = 0;
};
// A shape of a kept layer's painting painted anew where it stands: the same
// counts of vertices and indices at the same places, its bytes on another list.
struct PatchShape {
    std::uint32_t vtx_at = 0, idx_at = 0; // in the layer's painting, from its first vertex and index
    std::uint32_t vtx_from = 0, vtx_count = 0, idx_from = 0, idx_count = 0; // on the patch's list
    // The vertex numbers its indices count from, in the layer's painting
    // (its command's) and on the patch's list.
    std::uint32_t base = 0, list_base = 0;
    // Its texts: those the layer's painting counted from `text_at` on are
    // replaced by the patch painter's from `text_from` on (`PaintCounts::texts`).
    std::uint32_t text_at = 0, text_from = 0, text_count = 0;
    // Or it takes the place of `was_vtx` vertices, `was_idx` indices and
    // `was_text` texts of the painting, as many or not (none: a shape that
    // came; none of its own: one that went), the shapes after it moving up
    // or down; the painting's counts lose `was` and gain `now`. Such
    // shapes come in the painting's order, each where the shapes before it
    // in the painting before put it, and the painting keeps the order of
    // its triangles, so its pixels are a fresh painting's.
    bool resized = false;
    std::uint32_t was_vtx = 0, was_idx = 0, was_text = 0;
    std::optional<PatchCount> was{}, now{};
};
struct Picture {
    // The area pictured, in points, and the pixels per point; the texture
    // is `w` × `scale` by `h` × `scale` pixels.
    float x = 0, y = 0, w = 0, h = 0, scale = 1;
    std::span<const PicturePart> parts;
    // When not empty: only these rectangles of the texture's pixels (x0,
    // y0, x1, y1 from the area's top left) are drawn anew, from the parts'
    // triangles that reach them; the others keep theirs, or are
    // transparent in a texture made anew (none of this size was kept).
    std::span<const std::array<int, 4>> redraw{};
    // With `redraw`: the parts drawn over the rectangles' pixels as they
    // stand, not into them cleared (a rectangle of many triangles drawn a
    // share of them at a time, in their order).
    bool over = false;
    // A texture made anew is cleared whole first; false when the caller
    // clears or draws every rectangle of it before it is shown (a picture
    // drawn a row at a time over several frames clears each row as it
    // comes, as clearing a texture of three canvases by three at once took
    // llvmpipe most of a frame).
    bool clear_made = true;
};
class Textures {
  public:
    virtual ~Textures() = default;
    // The texture for `key`, made from `image` the first time it is asked
    // for; none when it cannot be made.
    virtual std::optional<ImTextureID> get(std::string_view key, const TextureImage &image) = 0;
    // Forgets the texture of `key` (the image behind it changed).
    virtual void drop(std::string_view key) = 0;
    // `picture` drawn by the renderer into the texture kept for `key` (made
    // or remade at its size) over a transparent ground, each pixel's colour
    // premultiplied by its opacity and the rows from the area's bottom up;
    // none without a renderer or when the area is too big for a texture.
    virtual std::optional<ImTextureID> render(std::string_view key, const Picture &picture) {
        (void)key;
        (void)picture;
        return std::nullopt;
    }
    // Returns once the pictures `render` drew are in their textures. A
    // renderer that draws them on threads of its own (llvmpipe) returns
    // from `render` first; a frame that draws one more piece of a picture
    // waits here for the last, so that its budget counts their pixels.
    virtual void finish_pictures() {}
    // The texture `render` draws `key`'s picture of `width` × `height`
    // pixels into, made ahead off the frame's thread: true once it is kept
    // for `key` at that size, false while it is made; none where textures
    // are made on the frame's thread only (`render` makes it then).
    virtual std::optional<bool> make_ahead(std::string_view key, int width, int height) {
        (void)key;
        (void)width;
        (void)height;
        return std::nullopt;
    }
    // A draw-list callback after which the renderer blends premultiplied
    // colours (a rendered picture's), until ImDrawCallback_ResetRenderState.
    virtual ImDrawCallback premultiplied_blend() const { return nullptr; }
    // A draw-list callback that sets every pixel of its command's clip
    // rectangle to the opaque colour in its callback data (an ImU32), as an
    // opaque filled rectangle there would, without shading each pixel.
    virtual ImDrawCallback opaque_fill() const { return nullptr; }
    // A draw-list callback that draws nothing and marks where what the
    // list drew so far stays as it is from frame to frame while its
    // vertices stay the same (the kept layers under the moving trains and
    // the pointer's marks): the renderer may then show it from a picture of
    // the last frame's, one copy of its pixels in place of its layers
    // blended anew. Its callback data is the list's vertex count at the
    // mark.
    virtual ImDrawCallback kept_below() const { return nullptr; }
    // Grows whenever a texture `get` made is made or dropped (another
    // image may come under a texture's id).
    virtual std::uint64_t changes() const { return 0; }
    // How the frames after this call sample a texture `render` made:
    // nearest texel, or blended between the four nearest.
    virtual void set_sampling(ImTextureID texture, bool nearest) {
        (void)texture;
        (void)nearest;
    }
};
class NoTextures final : public Textures {
  public:
    std::optional<ImTextureID> get(std::string_view, const TextureImage &) override {
        return std::nullopt;
    }
    void drop(std::string_view) override {}
};

struct PaintCount {
    std::size_t shapes = 0;
    std::size_t vertices = 0;
    bool operator==(const PaintCount &) const = default;
};
// Per layer name, per colour.
struct PaintCounts {
    std::map<std::string, std::map<ImU32, PaintCount>, std::less<>> layers;
    std::vector<std::pair<std::string, std::string>> texts; // (layer, text) as painted
    // Where each text of `texts` stood upright (screen points), in the same
    // order: what a reader finds on top of another.
    struct TextBox {
        ImVec2 min, max;
    };
    std::vector<TextBox> text_boxes;
    // Whether `texts` and `text_boxes` are taken down: a frame's counts
    // that nothing reads past the frame leave them out, as a plan of loose
    // pieces shows ten thousand gap labels that each frame would copy.
    bool with_texts = true;
    PaintCount of(std::string_view layer, ImU32 colour) const;
    PaintCount total(std::string_view layer) const;
    // The colours the layer painted, each with its count.
    const std::map<ImU32, PaintCount> *colours(std::string_view layer) const;
    std::size_t vertices() const;
    // The texts the layer painted, in order.
    std::vector<std::string> texts_of(std::string_view layer) const;
    void clear() {
        layers.clear();
        texts.clear();
        text_boxes.clear();
    }
};

// Where a text stands relative to its point: 0 left/top, 0.5 centre, 1
// right/bottom.
struct Anchor {
    float x = 0, y = 0;
};
inline constexpr Anchor kCentre{0.5f, 0.5f};

struct TextStyle {
    float size = 13; // points
    ImU32 colour = IM_COL32_WHITE;
    Anchor anchor{};
    float angle_deg = 0; // turned about the anchor point, screen angle
    bool italic = false;
    ImFont *font = nullptr; // none: ImGui's current font
};

// The polyline with the points left out that lie within `tolerance` of the
// line through their neighbours kept: its first and last point stay.
void thin_path(std::span<const ImVec2> in, float tolerance, std::vector<ImVec2> &out);

// The dashes along a polyline: `on` points drawn, `off` left out, the
// pattern carried on across corners; a dash that bends keeps its corner.
std::vector<std::vector<ImVec2>> dash_pieces(std::span<const ImVec2> points, float on, float off);

class Painter {
  public:
    Painter(ImDrawList &list, const view::Mapping &mapping, PaintCounts *counts = nullptr,
            Textures *textures = nullptr);

    ImDrawList &list() { return *list_; }
    PaintCounts *counts() const { return counts_; }
    Textures *textures() const { return textures_; }
    const view::Mapping &mapping() const { return map_; }
    float zoom() const { return map_.zoom; }
    ImVec2 to_screen(Vec2 p) const {
        auto s = view::to_screen(map_, p);
        return {s.x, s.y};
    }
    void to_screen(std::span<const Vec2> plan, std::vector<ImVec2> &out) const;
    // The layer the following shapes are counted under.
    void set_layer(std::string_view layer);
    const std::string &layer() const { return layer_; }

    void line(ImVec2 a, ImVec2 b, Stroke s);
    // An open (or closed) polyline, thinned to 0.5 points on screen.
    void path(std::span<const ImVec2> points, Stroke s, bool closed = false);
    // Dashes of `on` points with gaps of `off` along the polyline, the
    // pattern running on across its corners.
    void dashed(std::span<const ImVec2> points, Stroke s, float on, float off);
    void ring(ImVec2 centre, float radius, Stroke s);
    // A shape another painting of the same view appended to a list of the
    // same flags: its vertices as they were, and its indices, which counted
    // from vertex number `base` of their command. Reserved and counted as
    // the shape's own call would: the list splits its commands at the same
    // vertex, so the result is that call's, byte for byte.
    void replay(ImU32 colour, std::span<const ImDrawVert> vertices, std::span<const ImDrawIdx> indices,
                unsigned base);
    void disc(ImVec2 centre, float radius, ImU32 fill);
    // A line with an open head of `head` points at `to`.
    void arrow(ImVec2 from, ImVec2 to, Stroke s, float head);
    void box(ImVec2 min, ImVec2 max, float rounding, std::optional<ImU32> fill,
             std::optional<Stroke> border = std::nullopt);
    void convex(std::span<const ImVec2> points, ImU32 fill);
    // One triangle mesh: one vertex per point, triangles by 32-bit index
    // triples. Meshes above 65,535 vertices go in parts, each with its own
    // vertex offset.
    void mesh(std::span<const ImVec2> points, std::span<const std::uint32_t> triangles, ImU32 fill);

    ImVec2 text_size(std::string_view text, const TextStyle &style) const;
    // The text placed by its anchor at `at`, turned and slanted as asked.
    void text(ImVec2 at, std::string_view text, const TextStyle &style);
    // A textured quad (corners in order, uv (0,0) (1,0) (1,1) (0,1)); false
    // when there is no such texture.
    bool image(std::string_view key, const TextureImage &img, const std::array<ImVec2, 4> &quad,
               ImU32 tint = IM_COL32_WHITE);

    // Overlay channels: shapes painted into channel k show above those of
    // lower channels once merged.
    void split(int channels);
    void channel(int k);
    void merge();

    // What the painter has counted since it was made, with or without
    // `counts`: its shapes and their vertices, and the shapes' ordinal
    // (from 1) at which the run of the last shape's layer and colour began.
    // A kept layer's log notes from these what each of its groups counted.
    struct Tally {
        std::size_t shapes = 0, vertices = 0, run_from = 0;
        ImU32 colour = 0;
    };
    const Tally &tally() const { return tally_; }

  private:
    void count(ImU32 colour, int vtx_before);
    ImDrawList *list_;
    view::Mapping map_;
    PaintCounts *counts_;
    Textures *textures_;
    std::string layer_;
    // The counts of the current layer and of its last colour, kept at hand:
    // a frame counts tens of thousands of shapes.
    std::map<ImU32, PaintCount> *layer_counts_ = nullptr;
    ImU32 last_colour_ = 0;
    PaintCount *last_count_ = nullptr;
    Tally tally_;
    bool run_ends_ = true; // the next shape begins a run (the layer was set)
    ImDrawListSplitter splitter_;
    std::vector<ImVec2> scratch_;
};

} // namespace cv::gui::ui

namespace cv::gui::shapes {

// Fills a simple polygon (screen points, closing edge implied) by ear
// clipping; fewer than three points paint nothing. A polygon with no ear
// left (self-crossing, repeated corners) is filled only in part.
void fill_polygon(ui::Painter &painter, std::span<const ImVec2> points, ImU32 colour);
// The triangles that fill_polygon paints, as index triples.
std::vector<std::uint32_t> ear_clip(std::span<const ImVec2> points);

} // namespace cv::gui::shapes
