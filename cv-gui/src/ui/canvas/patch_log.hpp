#pragma once
// What a kept layer's painting laid on its list, object by object: each
// object of the plan it paints (an edge, a turnout) lays a group of shapes
// one after another, noted with a signature of everything they depend on
// besides the view. A painting anew for the same view then paints only the
// groups whose signature changed, on a list of its own, and when each laid
// as many vertices and indices as the group it replaces and every other
// group stands, they are patched in where those stood (`RetainedLayer::draw`'s
// `patch`). After a move of one piece of thousands, the track layer paints
// the one piece.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <imgui.h>

#include "app/canvas/view/view.hpp"

namespace cv::gui::ui {

class Painter;
struct PatchShape;

// Everything the vertices of a painting depend on besides what it paints:
// the mapping, the canvas, the theme and the draw list's shared data.
struct PaintView {
    double pan_x = 0, pan_y = 0; // the mapping's
    float zoom = 0, origin_x = 0, origin_y = 0;
    ScreenRect canvas;
    bool dark = false;
    int list_flags = 0;
    float fringe = 0, circle_error = 0;
    const void *shared = nullptr, *atlas = nullptr, *uv_lines = nullptr;
    float white_u = 0, white_v = 0;
    bool operator==(const PaintView &) const = default;

    static PaintView of(Painter &painter, const ScreenRect &canvas, bool dark);
};

// A running signature of 64-bit words and of arrays of plain values.
class Signature {
  public:
    Signature &add(std::uint64_t word);
    Signature &add(double v);
    Signature &add(bool v) { return add(static_cast<std::uint64_t>(v)); }
    template <class T> Signature &add_bytes(std::span<const T> values) {
        return add_raw(values.data(), values.size_bytes());
    }
    std::uint64_t value() const;

  private:
    Signature &add_raw(const void *data, std::size_t bytes);
    std::uint64_t h_ = 0x6a09e667f3bcc908ull;
};

class PatchLog {
  public:
    // A painting on `painter`'s list of `canvas` begins. Without `patch`
    // the log is noted anew from it; with it, the painting is a patch of
    // the one the log holds, the shapes painted anew listed there; false
    // when the log holds no painting of this view (nothing is to be painted).
    bool begin(Painter &painter, const ScreenRect &canvas, bool dark, std::vector<PatchShape> *patch);
    // The next group, of `owner` (a number of the caller's: an object's
    // index and kind) with `signature`; the shapes painted until the next
    // call or `end` are its own. Whether to paint them: always while the
    // log is noted; in a patch only when the group's signature changed
    // (the old shapes stand), and never once the patch has failed.
    bool paints(std::uint64_t owner, std::uint64_t signature);
    // The painting ends. For a patch, whether it stands: every group in the
    // old one's order, those painted anew of the old ones' sizes, nothing
    // painted outside them; the log then holds the painting patched.
    // False, and the log as it was, when the painting changed otherwise.
    bool end();
    void clear() { *this = PatchLog{}; }
    // Whether the patch under way can no longer stand: the rest of the
    // painting may stop.
    bool failed() const { return patch_ && failed_; }
    // Of the last painting: the groups, and of a patch those painted anew.
    std::size_t groups() const { return groups_.size(); }
    std::size_t painted() const { return painted_; }

  private:
    struct Group {
        std::uint64_t owner = 0, signature = 0;
        std::uint32_t vtx_from = 0, vtx_count = 0, idx_from = 0, idx_count = 0;
        // Its texts among those the painter counted (`PaintCounts::texts`).
        std::uint32_t text_from = 0, text_count = 0;
        // The vertex number its indices count from, in its command; none
        // when the list started a new vertex offset within it.
        std::optional<std::uint32_t> base;
    };
    // The group open on the list closed: noted, or checked and listed.
    void close();
    // How many texts the painting's painter has counted.
    std::size_t texts() const;

    std::optional<PaintView> view_;
    std::vector<Group> groups_;
    // The painting under way: its list and where it started on it.
    ImDrawList *list_ = nullptr;
    const Painter *painter_ = nullptr;
    std::vector<PatchShape> *patch_ = nullptr;
    int vtx_start_ = 0, idx_start_ = 0;
    std::size_t text_start_ = 0, open_text_ = 0;
    int closed_vtx_ = 0, closed_idx_ = 0; // the list's sizes when the last group closed
    // The open group: where it starts on the list, and its owner and
    // signature; in a patch, the old group it stands for and whether it is
    // painted anew.
    bool open_ = false, repaint_ = false, failed_ = false;
    int open_vtx_ = 0, open_idx_ = 0;
    std::uint64_t open_owner_ = 0, open_signature_ = 0;
    std::size_t next_ = 0; // the old group at the patch's place
    std::vector<std::pair<std::size_t, std::uint64_t>> signed_; // old groups painted anew, their new signatures
    std::size_t painted_ = 0;
};

} // namespace cv::gui::ui
