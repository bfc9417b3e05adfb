#pragma once
// The editor's panels kept as one picture of the window between frames.
// Most frames leave most panels as they were: a panel whose draw lists
// (its window's and its child windows') are the same as the last frame's
// is drawn as one quad of a window-sized texture that holds its last
// drawing, instead of its shapes. A software renderer shades a panel's
// thin triangles (text, borders, the palette's cards) block by block and
// pays for each vertex on the frame's thread; the quad costs a texture
// read per pixel.
//
// The texture has the window's size and is drawn with the frame's own
// projection, over the ground the window is cleared to, so each kept pixel
// is the one the panel's shapes give on the screen. A panel is kept only
// where nothing drawn before it reaches into its rectangle, its lists have
// no callbacks and draw only inside it, and no texture it may show has
// changed since.
//
// A list that changes every frame above a part that does not (the canvas
// in run mode: the kept plan layers under the trains) marks where the
// changing part begins (`kept_below_mark`). The part below the mark is kept
// the same way, into the same texture at its rectangle, and shown as one
// copy of its pixels, the rest of the list drawn over it: a frame then
// copies the canvas once instead of blending each kept layer's picture
// over its opaque fill.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include <imgui.h>

namespace cv::gui {

// A rectangle of the framebuffer in whole pixels; x0, y0 inclusive.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const PixelRect &) const = default;
};

class PanelPictures {
  public:
    PanelPictures() = default;
    ~PanelPictures();
    PanelPictures(const PanelPictures &) = delete;
    PanelPictures &operator=(const PanelPictures &) = delete;

    // Renders `frame` into the bound framebuffer (of `frame`'s size, cleared
    // to `ground` by the caller), each kept panel of `panels` (window ids)
    // as its picture. `drawn_at` gives, per texture, a count that changes
    // whenever the texture got other pixels (made, dropped, or drawn anew
    // under the same id): a kept panel or a marked list's part below its
    // mark holds while each texture it shows keeps its count. Without it,
    // `textures_serial`, which changes whenever a texture the panels may
    // show got other pixels, drops every kept panel when it moves.
    // With `only`, only the pixels within it (framebuffer pixels, rows
    // from the top) are drawn, each as the whole frame's drawing gives it.
    using DrawnAt = std::function<std::uint64_t(ImTextureID)>;
    void render(const ImDrawData &frame, std::span<const ImGuiID> panels, ImU32 ground,
                std::uint64_t textures_serial, const DrawnAt &drawn_at = {},
                const PixelRect *only = nullptr);

    // The pixels (rows from the top) where `frame` may draw other pixels
    // than the frame this last saw, over `ground` with each shown texture
    // at its `drawn_at` (without one, the painted images at
    // `textures_serial`): the union of what the lists' commands that
    // differ reach, the old ones' and the new ones'. Empty when the window
    // shows `frame` already; the whole framebuffer for the first call and
    // after `forget`, and when the size, the scale, the ground, the font,
    // a callback or (without `drawn_at`) the serial changed.
    PixelRect changed(const ImDrawData &frame, ImU32 ground, std::uint64_t textures_serial,
                      const DrawnAt &drawn_at);

    // Whether `frame` draws, byte for byte, what the frame rendered last
    // drew, over the same ground, at the same size and with no texture
    // changed since (`textures_serial`): the window shows it already. The
    // first call after `forget` is false.
    bool unchanged(const ImDrawData &frame, ImU32 ground, std::uint64_t textures_serial);

    // Draws into the picture the panels `render` found unchanged for a
    // second frame and showed by their shapes once more: called once the
    // frame is shown, before ImGui's next frame. A software renderer
    // (llvmpipe) draws a picture's pixels on its threads and holds a frame
    // that shows the picture until they are whole; drawn after the frame
    // it showed by its shapes, the picture's pixels come while the next
    // frame is made. A frame that calls no `render` leaves none to draw.
    void draw_pending();

    // Forgets every picture (the font's texture was made again, and may
    // have the old one's id).
    void forget() {
        kept_.clear();
        last_frame_.reset();
        last_drawn_.reset();
        pending_.clear();
    }
    // How many panels the last frame drew as their picture.
    int pictured() const { return pictured_; }
    // Whether the last frame drew a marked list's part below its mark as
    // its picture.
    bool showed_below() const { return showed_below_; }

  private:
    // A panel's lists as last drawn: their bytes, and whether the picture
    // holds them.
    struct Kept {
        std::vector<ImDrawVert> vertices;
        std::vector<ImDrawIdx> indices;
        std::vector<ImDrawCmd> commands;
        std::vector<int> sizes; // per list: vertices, indices, commands
        // Per command, its texture's `drawn_at` then (a panel's only).
        std::vector<std::uint64_t> at;
        ImVec4 rect{};
        bool pictured = false;
    };
    // Whether `k` holds `lists` byte for byte, in their order; and `lists`
    // added to what `k` holds.
    static bool same_lists(const Kept &k, std::span<ImDrawList *const> lists);
    static void keep_lists(Kept &k, std::span<ImDrawList *const> lists);
    // Each command's texture's `drawn_at`, in the lists' order.
    static std::vector<std::uint64_t> textures_at(std::span<ImDrawList *const> lists, const DrawnAt &drawn_at);
    std::map<ImGuiID, Kept> kept_;
    // The panels to draw into the picture after this frame shows: their
    // lists (this frame's, valid until ImGui's next frame, which
    // `pending_frame_` tells) and rectangle.
    struct Pending {
        ImGuiID id = 0;
        std::vector<ImDrawList *> lists;
        ImVec4 rect{};
    };
    std::vector<Pending> pending_;
    int pending_frame_ = -1;
    ImVec2 pending_pos_{}, pending_size_{}, pending_scale_{};
    // The last frame `unchanged` saw, all its lists in one.
    struct Frame {
        Kept lists;
        ImVec2 size{}, scale{};
        ImU32 ground = 0;
        std::uint64_t serial = 0;
        ImTextureID font = nullptr;
    };
    std::optional<Frame> last_frame_;
    // The last frame `changed` saw: its lists, and per command the
    // `drawn_at` of its texture then.
    struct Drawn {
        Frame frame;
        ImVec2 pos{};
        std::vector<std::uint64_t> at;
        // The callbacks that set the renderer's state (blending), by list
        // and command: a command's pixels depend on those before it.
        std::vector<std::tuple<int, int, ImDrawCallback, void *>> callbacks;
    };
    std::optional<Drawn> last_drawn_;
    unsigned texture_ = 0, framebuffer_ = 0;
    int width_ = 0, height_ = 0;
    ImU32 ground_ = 0;
    std::uint64_t serial_ = 0;
    ImTextureID font_ = nullptr;
    // The quads shown in place of kept panels, made once and drawn anew
    // each frame.
    std::vector<std::unique_ptr<ImDrawList>> quads_;
    int pictured_ = 0;
    // The marked list's part below its mark as the last frame drew it, its
    // commands and the bytes they draw; `rect` the union of their clips.
    // `drawn` holds the textures those commands show with their `drawn_at`
    // then: a layer drawing its next picture into a texture not shown
    // leaves the picture as it is.
    // `rested`: the last frame drew it as the frame before had, so a change
    // now is likely a lone one (an edit, a selection), after which it rests
    // again: drawn into the picture at once, it is composed once, not once
    // on the screen and again into the picture on the next frame.
    struct Below {
        const ImDrawList *list = nullptr;
        Kept kept;
        std::vector<std::pair<ImTextureID, std::uint64_t>> drawn;
        bool rested = false;
    };
    std::optional<Below> below_;
    bool showed_below_ = false;
    // The lists cut at their mark for this frame's drawing, with the
    // commands they are given back afterwards.
    std::vector<std::pair<ImDrawList *, ImVector<ImDrawCmd>>> cut_;

    bool target(int width, int height);
    void release();
    void draw_into_picture(const ImDrawData &frame, std::span<ImDrawList *const> lists,
                           const ImVec4 &rect, ImU32 ground);
    // The quad that shows the texture over `rect`, on a list of `quads_`.
    ImDrawList *quad(const ImDrawData &frame, const ImVec4 &rect, std::size_t &quads);
    // `list` onto `shown`: when it holds a mark and its part below the mark
    // drew the same in the last frame and lies where nothing `before` drew,
    // as that part's picture and the list's commands after the mark.
    void show_list(const ImDrawData &frame, ImDrawList *list, std::span<const ImVec4> before, ImU32 ground,
                   std::vector<ImDrawList *> &shown, std::size_t &quads, const DrawnAt &drawn_at);
};

class GlTextures;

// The frame ImGui rendered last, drawn into the bound framebuffer of
// `width` × `height` pixels over the window's ground, its panels kept.
// With `skip_unchanged`, a frame that draws what the last one drew is not
// drawn (the window shows it already, and needs no swap): false then.
//
// With `kept`, the bound framebuffer holds what the last frame drew here
// (the window shows its frames by copying a rectangle of its back buffer,
// never by swapping it): only the pixels where this frame differs are
// cleared and drawn, each as the whole frame gives it, and `kept` is set
// to them (rows from the top); the whole framebuffer unless
// `skip_unchanged`. A software renderer pays per pixel for each picture
// composed over the window and per pixel to show it: a frame where only
// the pointer's marks moved draws and shows their rectangle.
bool render_frame(PanelPictures &pictures, const GlTextures &textures, int width, int height,
                  bool skip_unchanged = false, PixelRect *kept = nullptr);

} // namespace cv::gui
