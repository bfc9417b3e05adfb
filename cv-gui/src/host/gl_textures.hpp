#pragma once
// The painter's textures as OpenGL textures of the window's context, and
// the pictures of kept plan layers drawn into textures by ImGui's renderer.

#include <cstdint>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/texture_maker.hpp"
#include "ui/canvas/painter.hpp"

namespace cv::gui {

// One draw list through ImGui's renderer into the bound framebuffer, as
// the area at `pos` of `size` points at `scale` pixels per point.
void render_list(ImDrawList &list, ImVec2 pos, ImVec2 size, float scale);

// Gives `texture` empty RGBA pixels of `width` × `height`, sampled with
// `filter` (GL_LINEAR or GL_NEAREST) and clamped at its edges, for a
// framebuffer to draw into. Its size is then fixed (another size takes a
// texture made anew), and it may be made on another thread's shared
// context without holding the window's drawing.
void allocate_target(unsigned texture, int width, int height, int filter);

// The callback `GlTextures::kept_below` gives: a mark that draws nothing.
void kept_below_mark(const ImDrawList *, const ImDrawCmd *);

// The callback `GlTextures::opaque_fill` gives: its command's clip
// rectangle set to the opaque colour of its data. It leaves the renderer's
// state as it found it but for the scissor, which each drawing command sets.
void fill_opaque(const ImDrawList *, const ImDrawCmd *cmd);

class GlTextures final : public ui::Textures {
  public:
    GlTextures() = default;
    ~GlTextures() override;
    GlTextures(const GlTextures &) = delete;
    GlTextures &operator=(const GlTextures &) = delete;

    std::optional<ImTextureID> get(std::string_view key, const ui::TextureImage &image) override;
    void drop(std::string_view key) override;
    std::optional<ImTextureID> render(std::string_view key, const ui::Picture &picture) override;
    // With `waits`, `finish_pictures` waits for the renderer. A software
    // renderer (llvmpipe) only queues a picture's pixels and draws them on
    // its threads while the frame goes on, so the frame's budget for kept
    // pictures saw only the queueing (a frame after an open queued 40-odd
    // pieces in its 4 ms) and the frame's own render and copy then waited
    // for their pixels. The window sets it there.
    void set_pictures_wait(bool waits) { pictures_wait_ = waits; }
    void finish_pictures() override;
    // Textures made ahead on `maker`'s thread, one at a time; without one
    // `make_ahead` makes none.
    void set_maker(std::unique_ptr<TextureMaker> maker) { maker_ = std::move(maker); }
    std::optional<bool> make_ahead(std::string_view key, int width, int height) override;
    ImDrawCallback premultiplied_blend() const override;
    ImDrawCallback opaque_fill() const override;
    ImDrawCallback kept_below() const override;
    // Counts the painted images made and dropped (whose ids the renderer
    // may give again to other pixels); the pictures `render` draws are the
    // canvas's.
    std::uint64_t changes() const override { return changes_; }
    // Counts the pictures `render` drew (into a texture that may have shown
    // other pixels under the same id).
    std::uint64_t pictures_drawn() const { return pictures_drawn_; }
    // A count that grows whenever a texture gets other pixels (a painted
    // image made or dropped, a picture drawn into, made or deleted: a
    // deleted id may come back with other pixels), as it stood when
    // `texture` last got them; 0 for one never made here (the font's). A
    // kept copy of what shows these textures holds while each keeps its
    // count: a layer drawing its next picture into a texture not shown, or
    // the ground's image of a new plan, leaves the copy as it is.
    std::uint64_t drawn_at(ImTextureID texture) const;
    // Shown pixel for texel at whole-pixel offsets, nearest sampling costs
    // the renderer less than linear and gives the same pixels.
    void set_sampling(ImTextureID texture, bool nearest) override;

  private:
    std::map<std::string, unsigned, std::less<>> ids_;
    std::uint64_t changes_ = 0, pictures_drawn_ = 0;
    bool pictures_wait_ = false;
    // Per texture made here (and deleted ones), `drawn_at`'s count.
    std::map<unsigned, std::uint64_t> drawn_at_;
    std::uint64_t touches_ = 0;
    void touched(unsigned texture);
    // A rendered picture: its texture and the framebuffer that draws into it.
    struct Target {
        unsigned texture = 0, framebuffer = 0;
        int width = 0, height = 0;
    };
    std::map<std::string, Target, std::less<>> targets_;
    // The list a picture is drawn from and the triangles found for its
    // rectangles, kept for their buffers.
    std::unique_ptr<ImDrawList> list_;
    std::vector<std::array<std::uint32_t, 3>> reached_;
    void release(Target &t);
    // The texture being made ahead, for `key` unless it was dropped meanwhile.
    struct Ahead {
        std::string key;
        int width = 0, height = 0;
        bool dropped = false;
    };
    std::unique_ptr<TextureMaker> maker_;
    std::optional<Ahead> ahead_;
    // The maker's texture, once made, kept as its key's target.
    void take_ahead();
};

} // namespace cv::gui
