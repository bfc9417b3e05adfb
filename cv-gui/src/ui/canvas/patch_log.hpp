#pragma once
// What a kept layer's painting laid on its list, object by object: each
// object of the plan it paints (an edge, a turnout) lays a group of shapes
// one after another, noted with a signature of everything they depend on
// besides the view. A painting anew for the same view then paints only the
// groups whose signature changed, on a list of its own, and when each laid
// as many vertices and indices as the group it replaces and every other
// group stands, they are patched in where those stood (`RetainedLayer::draw`'s
// `patch`). After a move of one piece of thousands, the track layer paints
// the one piece. A log that allows it (`begin`'s `reshapes`) also patches
// a painting whose groups came, went or changed their sizes, as long as
// those that stay keep their order: a move that closes one near gap of
// ten thousand and opens another paints the two.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include <imgui.h>

#include "app/canvas/view/view.hpp"
#include "ui/canvas/painter.hpp"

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
    // With `reshapes`, the patch may also list groups that came, went or
    // changed their sizes (`PatchShape::resized`), each group's owner
    // telling which of the old ones it is: the groups that stay come in
    // the old painting's order.
    bool begin(Painter &painter, const ScreenRect &canvas, bool dark, std::vector<PatchShape> *patch,
               bool reshapes = false);
    // The next group, of `owner` (a number of the caller's: an object's
    // index and kind) with `signature`; the shapes painted until the next
    // call or `end` are its own. Whether to paint them: always while the
    // log is noted; in a patch only when the group's signature changed
    // (the old shapes stand), and never once the patch has failed.
    bool paints(std::uint64_t owner, std::uint64_t signature);
    // The painting ends. For a patch, whether it stands: every group in the
    // old one's order, those painted anew of the old ones' sizes (or, with
    // `reshapes`, at most `kMostReshaped` groups that came, went or changed
    // their sizes), nothing painted outside them; the log then holds the
    // painting patched. False when the painting changed otherwise, and then
    // the log is to be noted anew (the layer is painted whole).
    bool end();
    void clear() { *this = PatchLog{}; }
    // Whether a group's owner also names its colours (the track's style
    // byte): then a reshaping patch takes a group painted anew at its old
    // size without knowing its counts, as a patch that does not reshape
    // does, and only the groups that came, went or changed their sizes need
    // theirs (a piece of bed and sleepers is of two colours).
    void set_owners_name_colours(bool named) { owners_name_colours_ = named; }
    // Whether the patch under way can no longer stand: the rest of the
    // painting may stop.
    bool failed() const { return patch_ && failed_; }
    // Of the last painting: the groups, and of a patch those painted anew.
    std::size_t groups() const { return groups_.size(); }
    std::size_t painted() const { return painted_; }
    // Groups a patch may add, drop or resize: each is a box of pixels drawn
    // anew, and past a few dozen the layer painted whole costs no more.
    static constexpr std::size_t kMostReshaped = 64;

  private:
    struct Group {
        std::uint64_t owner = 0, signature = 0;
        std::uint32_t vtx_from = 0, vtx_count = 0, idx_from = 0, idx_count = 0;
        // Its texts among those the painter counted (`PaintCounts::texts`).
        std::uint32_t text_from = 0, text_count = 0;
        // The vertex number its indices count from, in its command; none
        // when the list started a new vertex offset within it.
        std::optional<std::uint32_t> base;
        // What the painter counted of it: `shapes`, all under `layers_[layer]`
        // and `colour` (-1: under several, or vertices it did not count).
        std::uint32_t shapes = 0;
        ImU32 colour = 0;
        std::int32_t layer = -1;
    };
    // The group open on the list closed: noted, or checked and listed.
    void close();
    // How many texts the painting's painter has counted.
    std::size_t texts() const;
    // What the painter counted of the group open since `open_tally_`, into `g`.
    void note_counts(Group &g);
    // `g`'s counts for a patch: none for an empty group; false when the
    // painter's counts of it are not known.
    bool counts_of(const Group &g, std::optional<PatchCount> &out) const;
    // For a reshaping patch: `g`, the group that stands for the old one
    // `was` (the same place, base and command) or one that came in
    // `command` with its base where it was put, noted in the patched
    // painting's order with its place there.
    void follow(Group g, const Group *was, std::int64_t command = 0);
    // The old group `at` gone from the patched painting.
    bool drop(std::size_t at);
    // Where a group that comes before the old group `next_` stands in the
    // painting before: its vertex, index and text, and its base and command.
    bool insertion_place(std::uint32_t &vtx, std::uint32_t &idx, std::uint32_t &text, std::uint32_t &base,
                         std::int64_t &command) const;
    static std::int64_t command_of(const Group &g) {
        return static_cast<std::int64_t>(g.vtx_from) - static_cast<std::int64_t>(*g.base);
    }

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
    Painter::Tally open_tally_{}; // the painter's when the open group began
    // The layers the groups were counted under; a deque, as the patches
    // name them by view.
    std::deque<std::string> layers_;
    // A reshaping patch: the open group came (none of the old ones stands
    // for it); the patched painting's groups so far with their places in
    // it; how many groups came, went or changed their sizes; and, of the
    // last command a group of the painting before stood in, how far the
    // patch moved the groups after in it.
    bool reshapes_ = false, came_ = false, owners_name_colours_ = false;
    std::vector<Group> next_groups_;
    std::uint32_t next_vtx_ = 0, next_idx_ = 0, next_text_ = 0;
    std::size_t reshaped_ = 0;
    std::optional<std::int64_t> command_;
    std::int64_t command_shift_ = 0;
};

} // namespace cv::gui::ui
