#include "ui/canvas/retained_layer.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <span>

#include <imgui_internal.h>

#include "app/canvas/view/selection_facts.hpp"
#include "app/core/editor.hpp"
#include "cv/i18n/language.hpp"
#include "ui/canvas/painters/track_draw.hpp"
#include "ui/canvas/retained_pixels.hpp"

namespace cv::gui::ui {
namespace {

// The plan point under screen point `s` of view `from`, on the screen of
// view `to`; in 64-bit floats as the mapping is.
struct Affine {
    double scale = 1, tx = 0, ty = 0;
};
Affine between(const view::Mapping &from, const view::Mapping &to) {
    // s_to = o_to + z_to (p − pan_to), p = pan_from + (s_from − o_from) / z_from
    const double s = static_cast<double>(to.zoom) / static_cast<double>(from.zoom);
    return {s, to.origin.x + to.zoom * (from.pan.x - to.pan.x) - s * from.origin.x,
            to.origin.y + to.zoom * (from.pan.y - to.pan.y) - s * from.origin.y};
}

// Whether `inner`, a rectangle of the `now` view, lies inside `outer`, one
// of the kept view.
bool holds(const ScreenRect &outer, const view::Mapping &kept, const ScreenRect &inner,
           const view::Mapping &now) {
    const Affine a = between(now, kept);
    const double x0 = a.scale * inner.x + a.tx, y0 = a.scale * inner.y + a.ty;
    const double x1 = a.scale * (inner.x + inner.w) + a.tx;
    const double y1 = a.scale * (inner.y + inner.h) + a.ty;
    return x0 >= outer.x && y0 >= outer.y && x1 <= outer.x + outer.w && y1 <= outer.y + outer.h;
}

// The box of a run of triangles whose indices reach from `first` to `last`
// of `vertices`. A shape's triangles reach only its own vertices, laid after
// those of the shapes before, so the runs' spans hardly overlap; a run that
// spans far more (a filled polygon's fan) is boxed as reaching everywhere,
// so no painting costs more than its indices.
ImVec4 run_box(const std::vector<ImDrawVert> &vertices, std::size_t first, std::size_t last) {
    // Vertices: what a run of 256 triangles reached when runs were that long.
    constexpr std::size_t kFarSpan = 3072;
    if (last - first > kFarSpan || last >= vertices.size())
        return {-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX};
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    for (const ImDrawVert *v = vertices.data() + first, *end = vertices.data() + last + 1; v != end; ++v) {
        x0 = std::min(x0, v->pos.x);
        y0 = std::min(y0, v->pos.y);
        x1 = std::max(x1, v->pos.x);
        y1 = std::max(y1, v->pos.y);
    }
    return {x0, y0, x1, y1};
}

} // namespace

RetainedLayer::RetainedLayer() {
    static std::atomic<unsigned> next{0};
    picture_key_ = "kept-layer-" + std::to_string(next++);
}

bool RetainedFrame::take_rest_step(std::chrono::steady_clock::duration expected, bool pieces) {
    if (!pieces && rested_paints <= 0)
        return false;
    if (rest_ran && rest_until && std::chrono::steady_clock::now() + expected > *rest_until)
        return false;
    if (!pieces)
        --rested_paints;
    rest_ran = true;
    return true;
}

int zoom_band(float zoom) {
    // The joints show from 0.15.
    constexpr float kJointZoom = 0.15f;
    return zoom < kJointZoom               ? 0
           : zoom < track_draw::kBedZoom     ? 1
           : zoom < track_draw::kSleeperZoom ? 2
                                             : 3;
}

RetainedKey list_key(const ImDrawList &list, bool dark) {
    RetainedKey k;
    k.dark = dark;
    k.language = i18n::language().index();
    k.atlas = ImGui::GetIO().Fonts->TexID;
    k.white_u = list._Data->TexUvWhitePixel.x;
    k.white_v = list._Data->TexUvWhitePixel.y;
    k.list_flags = list.Flags;
    return k;
}

RetainedKey retained_key(const Editor &ed, const ImDrawList &list) {
    const CanvasState &canvas = ed.canvas_state();
    const DrawnPlan &drawn = ed.drawn_plan();
    const auto &edited_shape = ed.plan_objects_state().edited_shape;
    RetainedKey k = list_key(list, ed.dark_mode());
    k.layout = &ed.layout();
    k.layout_revision = ed.core_state().layout_revision;
    k.drawn_serial = drawn.serial;
    k.filters = canvas.view_filters;
    k.visible = drawn.visible;
    k.faint_hidden = canvas.faint_hidden;
    k.joints = canvas.show_joints;
    k.part_numbers = canvas.show_part_numbers;
    k.selection = ed.selection_facts().serial;
    if (edited_shape)
        k.edited_shape.emplace(static_cast<int>(edited_shape->first), edited_shape->second);
    return k;
}

bool RetainedLayer::draw(Painter &painter, const ScreenRect &canvas, const RetainedKey &key,
                         const std::function<void(Painter &, const ScreenRect &)> &paint,
                         RetainedFrame *frame, const Patch &patch, const Steps &steps) {
    const view::Mapping &now = painter.mapping();
    const float previous = std::exchange(last_zoom_, now.zoom);
    if (frame && previous != now.zoom)
        zoom_moved_at_ = frame->now;
    if (frame && std::exchange(last_inputs_, key.inputs) != key.inputs)
        inputs_moved_at_ = frame->now;
    // The picture for the rested zoom, drawn a few rows a frame, while the
    // view stays at its zoom and the layer's inputs stay; else dropped.
    if (pending_) {
        const Kept &p = pending_->kept;
        if (frame && painter.textures() && (kept_ || pending_->first) && p.key == key &&
            p.mapping.zoom == now.zoom && holds(p.region, p.mapping, canvas, now) &&
            (steps || pending_->step != Pending::Step::painting)) {
            const bool first = pending_->first;
            const bool whole = draw_pending(*painter.textures(), *frame, steps);
            if (whole || !first)
                append(painter, *kept_, canvas);
            else
                showed_picture_ = false;
            return !whole;
        }
        drop_pending();
    }
    // The layer's own inputs changed, and it may show them late: painted
    // anew off the frame's list as for a rested zoom (not while the zoom
    // moves, nor until the inputs have stood `kInputsRest`), the old
    // picture shown until the new one is whole.
    if (frame && inputs_late_ && kept_ && kept_->picture && kept_->key.inputs != key.inputs && painter.textures() &&
        (ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset) &&
        holds(kept_->region, kept_->mapping, canvas, now)) {
        RetainedKey same = kept_->key;
        same.inputs = key.inputs;
        if (same == key) {
            if (frame->now - zoom_moved_at_ >= kZoomRest && frame->now - inputs_moved_at_ >= kInputsRest &&
                frame->take_rest_step(step_took_[0]))
                return paint_off_the_frame(painter, canvas, key, paint, *frame, steps);
            append(painter, *kept_, canvas);
            return true;
        }
    }
    // A zoom out may reach past the painted region: the scaled layer is
    // shown all the same while the zoom moves, nothing beyond its edge,
    // as painting it anew at once took a frame of a quarter second.
    const bool scaled = kept_ && kept_->mapping.zoom != now.zoom;
    if (kept_ && kept_->key == key &&
        (holds(kept_->region, kept_->mapping, canvas, now) || (frame && scaled))) {
        if (!scaled) {
            // Shown at the zoom it was painted for: no zoom moves. The
            // texture of the next painting made ahead, off the frame's
            // thread where the renderer can, else on it once no one waits.
            if (frame && kept_->picture && !spare_made_ && !pending_ && painter.textures() &&
                (ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset)) {
                const auto [width, height] = kept_px::pixel_size(kept_->picture_area, kept_->pixels_per_point);
                if (const std::optional<bool> made =
                        painter.textures()->make_ahead(texture_key(!kept_->other_texture), width, height))
                    spare_made_ = *made;
                else if (frame->now - pictured_at_ >= kSpareRest && !frame->others_wait &&
                         frame->take_rest_step(spare_took_))
                    make_spare(*painter.textures());
            }
            append(painter, *kept_, canvas);
            return false;
        }
        // Scaled: kept while the zoom moves; painted anew once it rests.
        // A pictured layer keeps its scaled picture on the screen while the
        // new one is drawn: painted off this frame's list, so this frame
        // neither rasterises the new vertices nor draws the whole picture,
        // and made whole in this frame only when the frame's time allows.
        const bool off_the_frame = frame && kept_->picture && painter.textures() &&
                                   (ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset);
        bool stays = false;
        if (!frame)
            stays = previous != now.zoom &&
                    zoom_band(kept_->mapping.zoom) == zoom_band(now.zoom);
        else
            stays = frame->now - zoom_moved_at_ < kZoomRest || !frame->take_rest_step(step_took_[0]);
        if (stays) {
            append(painter, *kept_, canvas);
            return true;
        }
        if (off_the_frame)
            return paint_off_the_frame(painter, canvas, key, paint, *frame, steps);
    }
    // The first painting for a plan just read: off the frame's list a step
    // a frame, the layer left out until whole (what is kept is the plan
    // before's, or nothing).
    if (frame && frame->fresh_plan && (!kept_ || kept_->key.layout_revision != key.layout_revision) &&
        painter.textures() && (ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset)) {
        showed_picture_ = false;
        if (!frame->take_rest_step(step_took_[0]))
            return true;
        const auto t0 = std::chrono::steady_clock::now();
        start_pending(painter, canvas, key, paint, steps);
        pending_->first = true;
        expect_step(std::chrono::steady_clock::now() - t0);
        if (!draw_pending(*painter.textures(), *frame, steps))
            return true;
        append(painter, *kept_, canvas);
        return false;
    }
    if (!kept_ && frame && frame->opening) {
        showed_picture_ = false;
        return false;
    }
    // Once: panels that never settle must not keep the plan away.
    if (!kept_ && frame && frame->settling && !waited_) {
        waited_ = true;
        showed_picture_ = false;
        return true;
    }
    waited_ = false;
    showed_picture_ = false;
    if (patch_kept(painter, canvas, key, patch)) {
        if (frame)
            pictured_at_ = frame->now;
        append(painter, *kept_, canvas, squares_drawn_.first < squares_drawn_.second);
        return false;
    }
    // Painted on a list of its own, kept, and then put on the frame's list
    // from what was kept, as a later frame puts it.
    Kept painted = paint_kept(painter, canvas, key, paint);
    std::optional<Kept> old = std::move(kept_);
    kept_ = std::move(painted);
    if (Textures *t = painter.textures())
        make_picture(*t, old ? &*old : nullptr);
    if (old)
        recycle(std::move(old->pieces));
    ++builds_;
    if (frame)
        pictured_at_ = frame->now;
    // A picture drawn whole shows its triangles' pixels only within a
    // rounding: the frame that painted it draws the triangles. One that
    // kept the old picture's pixels but for the squares a change reached
    // is what the next frames show, and shows from this one on.
    const bool kept_pixels = kept_->picture && squares_drawn_.first < squares_drawn_.second;
    append(painter, *kept_, canvas, kept_pixels);
    return false;
}

RetainedLayer::Kept RetainedLayer::paint_kept(Painter &painter, const ScreenRect &canvas, const RetainedKey &key,
                                              const std::function<void(Painter &, const ScreenRect &)> &paint) {
    Kept k;
    paint_scratch(k, painter, canvas, key, paint);
    keep(k, *scratch_, 0, 0);
    return k;
}

void RetainedLayer::paint_scratch(Kept &into, Painter &painter, const ScreenRect &canvas, const RetainedKey &key,
                                  const std::function<void(Painter &, const ScreenRect &)> &paint) {
    begin_scratch(into, painter, canvas, key);
    PaintCounts counts;
    Painter fresh(*scratch_, into.mapping, &counts, painter.textures());
    fresh.set_layer(painter.layer());
    paint(fresh, into.region);
    take_counts(into, counts);
}

void RetainedLayer::begin_scratch(Kept &into, Painter &painter, const ScreenRect &canvas, const RetainedKey &key) {
    (void)scratch_list(painter.list());
    into.key = key;
    into.mapping = painter.mapping();
    into.region = ScreenRect{canvas.x - canvas.w, canvas.y - canvas.h, 3 * canvas.w, 3 * canvas.h};
}

void RetainedLayer::take_counts(Kept &into, PaintCounts &counts) {
    into.counts = std::move(counts.layers);
    into.texts = std::move(counts.texts);
    into.text_boxes = std::move(counts.text_boxes);
}

ImDrawList &RetainedLayer::scratch_list(const ImDrawList &shown) {
    // It starts as the frame's list stands: its flags, clip rectangle
    // (texts outside it are left out) and texture.
    if (!scratch_ || scratch_->_Data != shown._Data)
        scratch_ = std::make_unique<ImDrawList>(shown._Data);
    ImDrawList &own = *scratch_;
    own._ResetForNewFrame();
    own.Flags = shown.Flags;
    own._FringeScale = shown._FringeScale;
    own.PushClipRect(ImVec2(shown._CmdHeader.ClipRect.x, shown._CmdHeader.ClipRect.y),
                     ImVec2(shown._CmdHeader.ClipRect.z, shown._CmdHeader.ClipRect.w));
    own.PushTextureID(shown._CmdHeader.TextureId);
    return own;
}

int RetainedLayer::keep(Kept &into, ImDrawList &list, int cmd_from, int idx_from, std::size_t vertices) {
    // Each command's indices count from its vertex offset; a piece keeps
    // the vertices its indices reach, counted from its first.
    std::size_t kept = 0;
    for (int c = cmd_from; c < list.CmdBuffer.Size; ++c) {
        if (kept >= vertices)
            return c;
        const ImDrawCmd &cmd = list.CmdBuffer[c];
        if (cmd.UserCallback)
            continue;
        const auto end = static_cast<int>(cmd.IdxOffset + cmd.ElemCount);
        const int begin = std::max(static_cast<int>(cmd.IdxOffset), idx_from);
        if (begin >= end)
            continue;
        const ImDrawIdx *from = list.IdxBuffer.Data + begin, *to = list.IdxBuffer.Data + end;
        // The buffers of a painting before, whose room is this one's.
        Piece piece;
        if (!spare_.empty()) {
            piece = std::move(spare_.back());
            spare_.pop_back();
        }
        // Each run's lowest and highest index first, in its box's place.
        constexpr std::size_t kRun = 3 * PicturePart::kBlockTriangles;
        const auto count = static_cast<std::size_t>(end - begin);
        piece.blocks.resize((count + kRun - 1) / kRun);
        unsigned lo_idx = 0xffffffffu, hi_idx = 0;
        for (std::size_t b = 0; b < piece.blocks.size(); ++b) {
            const ImDrawIdx *run = from + b * kRun;
            const std::size_t n = std::min(kRun, count - b * kRun);
            unsigned lo = 0xffffffffu, hi = 0;
            const auto reach = [&](std::size_t k) {
                const unsigned i = run[k];
                lo = i < lo ? i : lo;
                hi = i > hi ? i : hi;
            };
            // Whole runs in a loop of a known count, which the compiler
            // turns into vector steps.
            if (n == kRun)
                for (std::size_t k = 0; k < kRun; ++k)
                    reach(k);
            else
                for (std::size_t k = 0; k < n; ++k)
                    reach(k);
            piece.blocks[b] = ImVec4(static_cast<float>(lo), static_cast<float>(hi), 0, 0);
            lo_idx = std::min(lo_idx, lo);
            hi_idx = std::max(hi_idx, hi);
        }
        const unsigned lo = cmd.VtxOffset + lo_idx, hi = cmd.VtxOffset + hi_idx;
        piece.texture = cmd.TextureId;
        piece.list_vtx = lo;
        piece.list_idx = static_cast<std::uint32_t>(begin);
        piece.rebase = lo_idx;
        piece.vertices.assign(list.VtxBuffer.Data + lo, list.VtxBuffer.Data + hi + 1);
        piece.indices.resize(count);
        if (lo_idx == 0)
            std::memcpy(piece.indices.data(), from, piece.indices.size() * sizeof(ImDrawIdx));
        else
            std::transform(from, to, piece.indices.begin(),
                           [lo_idx](ImDrawIdx i) { return static_cast<ImDrawIdx>(i - lo_idx); });
        for (ImVec4 &box : piece.blocks)
            box = run_box(piece.vertices, static_cast<std::size_t>(box.x) - lo_idx,
                          static_cast<std::size_t>(box.y) - lo_idx);
        kept += piece.vertices.size();
        into.pieces.push_back(std::move(piece));
    }
    return list.CmdBuffer.Size;
}

void RetainedLayer::recycle(std::vector<Piece> &&pieces) {
    // Kept in the reverse order, so a painting like the last takes each
    // piece's buffers back for the same piece.
    spare_.clear();
    for (auto p = pieces.rbegin(); p != pieces.rend(); ++p)
        spare_.push_back(std::move(*p));
    pieces.clear();
}

std::uint64_t RetainedLayer::image_changes(const Kept &k, const Textures &textures) {
    for (const Piece &piece : k.pieces)
        if (piece.texture && piece.texture != k.key.atlas)
            return textures.changes();
    return 0;
}

bool RetainedLayer::plan_picture(Kept &k, Textures &textures) const {
    std::size_t vertices = 0;
    for (const Piece &piece : k.pieces)
        vertices += piece.vertices.size();
    if (vertices < kPictureVertices || !textures.premultiplied_blend())
        return false;
    // The texture's pixels are the screen's pixels of the kept view: the
    // region widened to whole pixels on every side.
    const float scale = std::max(ImGui::GetIO().DisplayFramebufferScale.x, 1e-3f);
    const double x0 = std::floor(k.region.x * scale), y0 = std::floor(k.region.y * scale);
    const double x1 = std::ceil((k.region.x + k.region.w) * scale);
    const double y1 = std::ceil((k.region.y + k.region.h) * scale);
    k.picture_area = ScreenRect{static_cast<float>(x0 / scale), static_cast<float>(y0 / scale),
                                static_cast<float>((x1 - x0) / scale),
                                static_cast<float>((y1 - y0) / scale)};
    k.pixels_per_point = scale;
    k.blend = textures.premultiplied_blend();
    k.texture_changes = image_changes(k, textures);
    lay_grids(k);
    return true;
}

void RetainedLayer::make_picture(Textures &textures, const Kept *old) {
    Kept &k = *kept_;
    if (!plan_picture(k, textures)) {
        // A picture of the plan before (a big one) would stay in the
        // renderer's memory for nothing.
        textures.drop(texture_key(false));
        textures.drop(texture_key(true));
        spare_made_ = false;
        return;
    }
    // Drawn into the texture of the picture it replaces, whose squares it may keep.
    k.other_texture = old && old->picture && old->other_texture;
    const ScreenRect area = k.picture_area;
    const float scale = k.pixels_per_point;
    const bool same_area = old && old->picture_area == area && old->pixels_per_point == scale;
    if (!same_area)
        spare_made_ = false;
    // A painting anew of the same view mostly lays the same triangles in
    // the same order (a move changes a piece's points, not their count):
    // then only the triangles that differ are looked at, the old ones and
    // the new, and the rest of the layer costs a compare of its bytes.
    // One of another shape (a piece deleted, added or made of more
    // triangles) mostly shares its start and its end with the old one:
    // only the triangles between are looked at. Signing every square of
    // both paintings instead took a third of the window's thread after a
    // client's move of one piece among 10,000 loose ones.
    std::optional<std::vector<std::uint8_t>> differing;
    const std::size_t both = (old ? triangle_count(*old) : 0) + triangle_count(k);
    std::size_t followed = both;
    if (same_area && !old->tile_counts.empty())
        differing = same_shape(old->pieces, k.pieces) ? follow_changes(*old, k, followed)
                                                       : follow_reshaped(*old, k, followed);
    else
        mark_tiles(k);
    triangles_followed_ = {followed, both};
    const bool same_pixels = same_area && old->picture && old->texture_changes == k.texture_changes;
    if (!same_pixels)
        return draw_picture(textures, k, nullptr, std::nullopt);
    // Otherwise each square's signature, of the triangles that reach it in
    // their order, tells whether it changed.
    std::vector<std::uint8_t> changed_square;
    if (differing) {
        changed_square = std::move(*differing);
    } else {
        const std::size_t squares = static_cast<std::size_t>(std::max(k.squares_x, 0)) *
                                    static_cast<std::size_t>(std::max(k.squares_y, 0));
        const std::vector<std::uint64_t> before = sign_squares(*old), now = sign_squares(k);
        changed_square.assign(squares, 0);
        for (std::size_t i = 0; i < squares && i < before.size() && i < now.size(); ++i)
            changed_square[i] = before[i] != now[i];
    }
    draw_picture(textures, k, &changed_square, old->picture);
}

void RetainedLayer::draw_picture(Textures &textures, Kept &k, const std::vector<std::uint8_t> *changed_square,
                                 std::optional<ImTextureID> before, std::span<const std::array<int, 4>> boxes) {
    const ScreenRect area = k.picture_area;
    const float scale = k.pixels_per_point;
    const std::size_t squares = static_cast<std::size_t>(std::max(k.squares_x, 0)) *
                                static_cast<std::size_t>(std::max(k.squares_y, 0));
    squares_drawn_ = {squares, squares};
    // The squares to draw anew: runs along each row, and a run below one of
    // the same columns joins it.
    std::vector<std::array<int, 4>> redraw;
    if (changed_square) {
        const int width = static_cast<int>(std::lround(area.w * scale));
        const int height = static_cast<int>(std::lround(area.h * scale));
        std::size_t changed = 0;
        std::map<std::pair<int, int>, std::size_t> open; // columns -> the rectangle reaching the row above
        for (int sy = 0; sy < k.squares_y; ++sy) {
            std::map<std::pair<int, int>, std::size_t> next;
            const std::uint8_t *row = changed_square->data() + static_cast<std::ptrdiff_t>(sy) * k.squares_x;
            for (int sx = 0; sx < k.squares_x;) {
                if (!row[sx]) {
                    ++sx;
                    continue;
                }
                const int from = sx;
                while (sx < k.squares_x && row[sx])
                    ++sx;
                changed += static_cast<std::size_t>(sx - from);
                const std::pair<int, int> columns{from, sx};
                const int y1 = std::min((sy + 1) * kSquare, height);
                if (auto it = open.find(columns); it != open.end()) {
                    redraw[it->second][3] = y1;
                    next[columns] = it->second;
                } else {
                    next[columns] = redraw.size();
                    redraw.push_back({from * kSquare, sy * kSquare, std::min(sx * kSquare, width), y1});
                }
            }
            open = std::move(next);
        }
        if (changed == 0) {
            // Nothing the picture shows changed: its pixels stand.
            k.picture = before;
            squares_drawn_ = {0, squares};
            return;
        }
        // Past half the squares, drawing the whole costs no more.
        if (2 * changed > squares) {
            redraw.clear();
        } else {
            squares_drawn_ = {changed, squares};
            if (!boxes.empty())
                redraw.assign(boxes.begin(), boxes.end());
        }
    }
    std::vector<PicturePart> parts;
    parts.reserve(k.pieces.size());
    for (const Piece &piece : k.pieces)
        parts.push_back(PicturePart{piece.texture, piece.vertices, piece.indices, piece.blocks});
    k.picture = textures.render(texture_key(k.other_texture), Picture{.x = area.x,
                                                                      .y = area.y,
                                                                      .w = area.w,
                                                                      .h = area.h,
                                                                      .scale = scale,
                                                                      .parts = parts,
                                                                      .redraw = redraw});
}

namespace {

// One step of a signature in the order of its steps.
std::uint64_t mix(std::uint64_t seed, std::uint64_t v) {
    return seed ^ (v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

// FNV-1a of a triangle's three vertices and its texture.
std::uint64_t triangle_hash(const ImDrawVert *const (&v)[3], ImTextureID texture) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto add = [&h](const void *data, std::size_t n) {
        const auto *b = static_cast<const unsigned char *>(data);
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 0x100000001b3ull;
    };
    for (const ImDrawVert *p : v)
        add(p, sizeof(ImDrawVert));
    add(&texture, sizeof(texture));
    return h;
}

// The elements [from, to) outside which two arrays of one size are the
// same bytes; from == to when they are the same throughout. Compared in
// blocks, as a layer's arrays are megabytes and a move changes a few
// elements of them.
template <class T> std::pair<std::size_t, std::size_t> differing_range(const std::vector<T> &a, const std::vector<T> &b) {
    constexpr std::size_t kBlock = 1024;
    const std::size_t n = std::min(a.size(), b.size());
    const auto same = [&](std::size_t at, std::size_t count) {
        return std::memcmp(a.data() + at, b.data() + at, count * sizeof(T)) == 0;
    };
    std::size_t from = 0;
    while (from < n && same(from, std::min(kBlock, n - from)))
        from += std::min(kBlock, n - from);
    if (from == n)
        return {n, n};
    while (same(from, 1))
        ++from;
    std::size_t to = n;
    while (to - from > kBlock && same(to - kBlock, kBlock))
        to -= kBlock;
    while (to > from && same(to - 1, 1))
        --to;
    return {from, to};
}

// Boxes of pixels (x0, y0, x1, y1) joined while two overlap or touch, so no
// pixel is drawn twice; a few hundred at most are kept apart, as beyond
// that the squares they lie in cost less to draw than the joins.
std::vector<std::array<int, 4>> merge_boxes(std::vector<std::array<int, 4>> boxes) {
    constexpr std::size_t kMost = 256;
    if (boxes.size() > kMost)
        return {};
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t a = 0; a < boxes.size(); ++a)
            for (std::size_t b = a + 1; b < boxes.size();) {
                const std::array<int, 4> &p = boxes[a], &q = boxes[b];
                if (p[0] <= q[2] && q[0] <= p[2] && p[1] <= q[3] && q[1] <= p[3]) {
                    boxes[a] = {std::min(p[0], q[0]), std::min(p[1], q[1]), std::max(p[2], q[2]), std::max(p[3], q[3])};
                    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(b));
                    joined = true;
                } else {
                    ++b;
                }
            }
    }
    return boxes;
}

} // namespace

std::optional<RetainedLayer::Cells> RetainedLayer::cells_of(const ImDrawVert *const (&v)[3], const ScreenRect &r, double s, int width,
                              int height, int cell, int cells_x, int cells_y) {
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
    for (const ImDrawVert *p : v) {
        const double px = (p->pos.x - r.x) * s, py = (p->pos.y - r.y) * s;
        x0 = std::min(x0, px), x1 = std::max(x1, px);
        y0 = std::min(y0, py), y1 = std::max(y1, py);
    }
    if (!(x1 >= -1 && y1 >= -1 && x0 <= width + 1 && y0 <= height + 1))
        return std::nullopt;
    // Clamped before it is made a cell's number: a point far off the
    // picture at a high zoom lies beyond what an int holds.
    const auto cell_of = [cell](double pixel, int cells) {
        return static_cast<int>(std::clamp(std::floor(pixel / cell), 0.0, cells - 1.0));
    };
    return Cells{cell_of(x0 - 1, cells_x), cell_of(y0 - 1, cells_y), cell_of(x1 + 1, cells_x),
                 cell_of(y1 + 1, cells_y)};
}

template <class Fn>
void RetainedLayer::each_triangle(const Kept &k, int cell, int cells_x, int cells_y, Fn &&fn) {
    const auto [width, height] = kept_px::pixel_size(k.picture_area, k.pixels_per_point);
    for (std::size_t p = 0; p < k.pieces.size(); ++p) {
        const Piece &piece = k.pieces[p];
        for (std::size_t i = 0; i + 2 < piece.indices.size(); i += 3) {
            const ImDrawVert *const v[3] = {&piece.vertices[piece.indices[i]],
                                            &piece.vertices[piece.indices[i + 1]],
                                            &piece.vertices[piece.indices[i + 2]]};
            if (const std::optional<Cells> c =
                    cells_of(v, k.picture_area, k.pixels_per_point, width, height, cell, cells_x, cells_y))
                fn(p, i, v, *c);
        }
    }
}

void RetainedLayer::lay_grids(Kept &k) {
    const auto [width, height] = kept_px::pixel_size(k.picture_area, k.pixels_per_point);
    k.tiles_x = (width + kTile - 1) / kTile;
    k.tiles_y = (height + kTile - 1) / kTile;
    k.squares_x = (width + kSquare - 1) / kSquare;
    k.squares_y = (height + kSquare - 1) / kSquare;
}

bool RetainedLayer::same_shape(const std::vector<Piece> &a, const std::vector<Piece> &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Piece &x, const Piece &y) {
               return x.texture == y.texture && x.vertices.size() == y.vertices.size() &&
                      x.indices.size() == y.indices.size();
           });
}

std::vector<std::uint64_t> RetainedLayer::sign_squares(const Kept &k) {
    std::vector<std::uint64_t> signatures;
    if (k.squares_x <= 0 || k.squares_y <= 0)
        return signatures;
    signatures.assign(static_cast<std::size_t>(k.squares_x) * static_cast<std::size_t>(k.squares_y), 0);
    each_triangle(k, kSquare, k.squares_x, k.squares_y,
                  [&](std::size_t p, std::size_t, const ImDrawVert *const (&v)[3], const Cells &c) {
                      const std::uint64_t h = triangle_hash(v, k.pieces[p].texture);
                      for (int sy = c.y0; sy <= c.y1; ++sy)
                          for (int sx = c.x0; sx <= c.x1; ++sx) {
                              std::uint64_t &sig =
                                  signatures[static_cast<std::size_t>(sy) * static_cast<std::size_t>(k.squares_x) +
                                             static_cast<std::size_t>(sx)];
                              sig = mix(sig, h);
                          }
                  });
    return signatures;
}

void RetainedLayer::mark_tiles(Kept &k) {
    k.tile_counts.clear();
    k.tiles.clear();
    if (k.tiles_x <= 0 || k.tiles_y <= 0)
        return;
    k.tile_counts.assign(static_cast<std::size_t>(k.tiles_x) * static_cast<std::size_t>(k.tiles_y), 0);
    each_triangle(k, kTile, k.tiles_x, k.tiles_y,
                  [&](std::size_t, std::size_t, const ImDrawVert *const(&)[3], const Cells &c) {
                      count_cells(k.tile_counts, k.tiles_x, c, 1);
                  });
    set_tiles(k);
}

void RetainedLayer::count_cells(std::vector<std::uint32_t> &counts, int cells_x, const Cells &c, int by) {
    for (int y = c.y0; y <= c.y1; ++y)
        for (int x = c.x0; x <= c.x1; ++x)
            counts[static_cast<std::size_t>(y) * static_cast<std::size_t>(cells_x) + static_cast<std::size_t>(x)] +=
                static_cast<std::uint32_t>(by);
}

void RetainedLayer::set_tiles(Kept &k) {
    k.tiles.resize(k.tile_counts.size());
    for (std::size_t i = 0; i < k.tile_counts.size(); ++i)
        k.tiles[i] = k.tile_counts[i] > 0 ? 1 : 0;
}

std::vector<std::uint8_t> RetainedLayer::follow_changes(const Kept &old, Kept &k, std::size_t &followed) {
    std::vector<std::uint8_t> changed(
        static_cast<std::size_t>(std::max(k.squares_x, 0)) * static_cast<std::size_t>(std::max(k.squares_y, 0)), 0);
    k.tile_counts = old.tile_counts;
    followed = 0;
    for (std::size_t p = 0; p < k.pieces.size(); ++p) {
        const Piece &a = old.pieces[p], &b = k.pieces[p];
        // Where the two differ at all: a triangle of the same indices whose
        // vertices all lie outside the vertices that differ is the same.
        const auto [vtx_from, vtx_to] = differing_range(a.vertices, b.vertices);
        const auto [idx_from, idx_to] = differing_range(a.indices, b.indices);
        if (vtx_from == vtx_to && idx_from == idx_to)
            continue;
        const auto outside = [&, vtx_from = vtx_from, vtx_to = vtx_to](ImDrawIdx v) {
            return v < vtx_from || v >= vtx_to;
        };
        for (std::size_t i = 0; i + 2 < b.indices.size(); i += 3) {
            if ((i + 3 <= idx_from || i >= idx_to) && outside(b.indices[i]) && outside(b.indices[i + 1]) &&
                outside(b.indices[i + 2]))
                continue;
            const ImDrawVert *const va[3] = {&a.vertices[a.indices[i]], &a.vertices[a.indices[i + 1]],
                                             &a.vertices[a.indices[i + 2]]};
            const ImDrawVert *const vb[3] = {&b.vertices[b.indices[i]], &b.vertices[b.indices[i + 1]],
                                             &b.vertices[b.indices[i + 2]]};
            if (std::memcmp(va[0], vb[0], sizeof(ImDrawVert)) == 0 &&
                std::memcmp(va[1], vb[1], sizeof(ImDrawVert)) == 0 &&
                std::memcmp(va[2], vb[2], sizeof(ImDrawVert)) == 0)
                continue;
            reach(k, changed, va, -1);
            reach(k, changed, vb, 1);
            followed += 2;
        }
    }
    set_tiles(k);
    return changed;
}

namespace {

// How many elements two arrays share at their start, and at their end;
// compared in blocks, as a layer's arrays are megabytes.
template <class T> std::size_t shared_start(const std::vector<T> &a, const std::vector<T> &b) {
    constexpr std::size_t kBlock = 1024;
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t at = 0;
    while (at + kBlock <= n && std::memcmp(a.data() + at, b.data() + at, kBlock * sizeof(T)) == 0)
        at += kBlock;
    while (at < n && std::memcmp(a.data() + at, b.data() + at, sizeof(T)) == 0)
        ++at;
    return at;
}
template <class T> std::size_t shared_end(const std::vector<T> &a, const std::vector<T> &b) {
    constexpr std::size_t kBlock = 1024;
    const std::size_t n = std::min(a.size(), b.size());
    const auto same = [&](std::size_t back, std::size_t count) {
        return std::memcmp(a.data() + a.size() - back - count, b.data() + b.size() - back - count,
                           count * sizeof(T)) == 0;
    };
    std::size_t at = 0;
    while (at + kBlock <= n && same(at, kBlock))
        at += kBlock;
    while (at < n && same(at, 1))
        ++at;
    return at;
}

} // namespace

std::size_t RetainedLayer::triangle_count(const Kept &k) {
    std::size_t n = 0;
    for (const Piece &piece : k.pieces)
        n += piece.indices.size() / 3;
    return n;
}

std::vector<std::uint8_t> RetainedLayer::follow_reshaped(const Kept &old, Kept &k, std::size_t &followed) {
    const std::size_t most = std::min(triangle_count(old), triangle_count(k));
    // A triangle's place: its piece and its first index there; from the
    // end, the index after it.
    struct At {
        std::size_t piece = 0, index = 0;
    };
    const auto whole = [](const Piece &p) { return p.indices.size() - p.indices.size() % 3; };
    const auto same = [](const Piece &pa, std::size_t ia, const Piece &pb, std::size_t ib) {
        if (pa.texture != pb.texture)
            return false;
        for (std::size_t c = 0; c < 3; ++c)
            if (std::memcmp(&pa.vertices[pa.indices[ia + c]], &pb.vertices[pb.indices[ib + c]], sizeof(ImDrawVert)) != 0)
                return false;
        return true;
    };
    // From the start: pieces that begin alike are compared as their bytes
    // (a triangle of the indices both share, reaching only vertices both
    // share, is the same), the rest triangle by triangle.
    std::size_t front = 0;
    {
        At a, b;
        const auto settle = [&](const Kept &of, At &at) {
            while (at.piece < of.pieces.size() && at.index >= whole(of.pieces[at.piece])) {
                ++at.piece;
                at.index = 0;
            }
        };
        for (;;) {
            settle(old, a);
            settle(k, b);
            if (a.piece == old.pieces.size() || b.piece == k.pieces.size() || front == most)
                break;
            const Piece &pa = old.pieces[a.piece], &pb = k.pieces[b.piece];
            if (a.index == 0 && b.index == 0 && pa.texture == pb.texture) {
                const std::size_t v = shared_start(pa.vertices, pb.vertices);
                const std::size_t i = std::min(shared_start(pa.indices, pb.indices), whole(pa));
                std::size_t t = 0;
                while (t + 3 <= i && front < most && pa.indices[t] < v && pa.indices[t + 1] < v &&
                       pa.indices[t + 2] < v) {
                    t += 3;
                    ++front;
                }
                if (t > 0) {
                    a.index = b.index = t;
                    continue;
                }
            }
            if (!same(pa, a.index, pb, b.index))
                break;
            a.index += 3;
            b.index += 3;
            ++front;
        }
    }
    // From the end likewise, within what the start left: in a piece that
    // lost or gained vertices before its end, the end's indices count from
    // where their vertices moved, so they are compared as places from the
    // piece's end.
    std::size_t back = 0;
    {
        At a{old.pieces.size(), 0}, b{k.pieces.size(), 0};
        const auto settle = [&](const Kept &of, At &at, bool &fresh) {
            while (at.piece > 0 && at.index == 0) {
                --at.piece;
                at.index = whole(of.pieces[at.piece]);
                fresh = true;
            }
        };
        bool a_end = false, b_end = false; // the place is its piece's end
        for (;;) {
            settle(old, a, a_end);
            settle(k, b, b_end);
            if (a.index == 0 || b.index == 0 || front + back == most)
                break;
            const Piece &pa = old.pieces[a.piece], &pb = k.pieces[b.piece];
            if (a_end && b_end && pa.texture == pb.texture && a.index == whole(pa) && b.index == whole(pb) &&
                pa.indices.size() == a.index && pb.indices.size() == b.index) {
                a_end = b_end = false;
                const std::size_t v = shared_end(pa.vertices, pb.vertices);
                const std::size_t na = pa.vertices.size(), nb = pb.vertices.size();
                const auto alike = [&](std::size_t j) {
                    const std::size_t ia = pa.indices[a.index - 1 - j], ib = pb.indices[b.index - 1 - j];
                    return na - ia == nb - ib && na - ia <= v;
                };
                std::size_t t = 0;
                while (t + 3 <= std::min(a.index, b.index) && front + back < most && alike(t) && alike(t + 1) &&
                       alike(t + 2)) {
                    t += 3;
                    ++back;
                }
                if (t > 0) {
                    a.index -= t;
                    b.index -= t;
                    continue;
                }
            }
            a_end = b_end = false;
            if (!same(pa, a.index - 3, pb, b.index - 3))
                break;
            a.index -= 3;
            b.index -= 3;
            ++back;
        }
    }
    // The old triangles between out of the tiles, the new ones into them.
    std::vector<std::uint8_t> changed(
        static_cast<std::size_t>(std::max(k.squares_x, 0)) * static_cast<std::size_t>(std::max(k.squares_y, 0)), 0);
    k.tile_counts = old.tile_counts;
    followed = 0;
    const auto between = [&](const Kept &of, int by) {
        const std::size_t to = triangle_count(of) - back;
        std::size_t first = 0; // of the piece
        for (const Piece &piece : of.pieces) {
            const std::size_t n = piece.indices.size() / 3;
            for (std::size_t t = std::max(front, first); t < std::min(to, first + n); ++t) {
                const std::size_t i = 3 * (t - first);
                const ImDrawVert *const v[3] = {&piece.vertices[piece.indices[i]], &piece.vertices[piece.indices[i + 1]],
                                                &piece.vertices[piece.indices[i + 2]]};
                reach(k, changed, v, by);
                ++followed;
            }
            first += n;
            if (first >= to)
                break;
        }
    };
    between(old, -1);
    between(k, 1);
    set_tiles(k);
    return changed;
}

void RetainedLayer::reach(Kept &k, std::vector<std::uint8_t> &changed, const ImDrawVert *const (&v)[3], int by) {
    const auto [width, height] = kept_px::pixel_size(k.picture_area, k.pixels_per_point);
    if (const std::optional<Cells> t =
            cells_of(v, k.picture_area, k.pixels_per_point, width, height, kTile, k.tiles_x, k.tiles_y))
        count_cells(k.tile_counts, k.tiles_x, *t, by);
    if (const std::optional<Cells> c =
            cells_of(v, k.picture_area, k.pixels_per_point, width, height, kSquare, k.squares_x, k.squares_y))
        for (int sy = c->y0; sy <= c->y1; ++sy)
            std::fill_n(changed.begin() + static_cast<std::ptrdiff_t>(sy) * k.squares_x + c->x0, c->x1 - c->x0 + 1,
                        std::uint8_t{1});
}

void RetainedLayer::box_run(Piece &piece, std::size_t b) {
    constexpr std::size_t kRun = 3 * PicturePart::kBlockTriangles;
    const std::size_t from = b * kRun, to = std::min(from + kRun, piece.indices.size());
    if (from >= to)
        return;
    const auto [lo, hi] = std::minmax_element(piece.indices.begin() + static_cast<std::ptrdiff_t>(from),
                                              piece.indices.begin() + static_cast<std::ptrdiff_t>(to));
    piece.blocks[b] = run_box(piece.vertices, *lo, *hi);
}

namespace {

// The texture of the command of `list` that holds indices [from, from + count).
std::optional<ImTextureID> texture_of(const ImDrawList &list, std::uint32_t from, std::uint32_t count) {
    for (const ImDrawCmd &cmd : list.CmdBuffer)
        if (!cmd.UserCallback && cmd.IdxOffset <= from && from + count <= cmd.IdxOffset + cmd.ElemCount)
            return cmd.TextureId;
    return std::nullopt;
}

} // namespace

std::optional<std::size_t> RetainedLayer::piece_of(const Kept &k, const PatchShape &sh) {
    const std::uint32_t vtx = sh.resized ? sh.was_vtx : sh.vtx_count, idx = sh.resized ? sh.was_idx : sh.idx_count;
    for (std::size_t p = 0; p < k.pieces.size(); ++p) {
        const Piece &piece = k.pieces[p];
        // Its place in the piece is the one its indices count from: a
        // shape that came between two commands goes in the one its base
        // names.
        if (piece.list_vtx <= sh.vtx_at && sh.vtx_at + vtx <= piece.list_vtx + piece.vertices.size() &&
            piece.list_idx <= sh.idx_at && sh.idx_at + idx <= piece.list_idx + piece.indices.size() &&
            (sh.idx_at - piece.list_idx) % 3 == 0 && idx % 3 == 0 && sh.idx_count % 3 == 0 &&
            static_cast<std::int64_t>(sh.vtx_at) - piece.list_vtx ==
                static_cast<std::int64_t>(sh.base) - piece.rebase)
            return p;
    }
    return std::nullopt;
}

bool RetainedLayer::rebuild(const Piece &old, std::span<const PatchShape *const> shapes, const ImDrawList &own,
                            std::vector<Piece> &parts) {
    // The piece as the shapes leave it, in its order: each stretch between
    // them copied, its indices moved with its vertices, and each shape's
    // own in its place. A stretch's or an old shape's indices reaching
    // outside their vertices are a painting this cannot follow.
    std::vector<ImDrawVert> vertices;
    std::vector<std::uint32_t> indices;
    vertices.reserve(old.vertices.size() + 256);
    indices.reserve(old.indices.size() + 384);
    std::size_t vc = 0, ic = 0;
    const auto stretch = [&](std::size_t to_v, std::size_t to_i) {
        const auto shift = static_cast<std::int64_t>(vertices.size()) - static_cast<std::int64_t>(vc);
        for (std::size_t i = ic; i < to_i; ++i) {
            const std::size_t v = old.indices[i];
            if (v < vc || v >= to_v)
                return false;
            indices.push_back(static_cast<std::uint32_t>(static_cast<std::int64_t>(v) + shift));
        }
        vertices.insert(vertices.end(), old.vertices.begin() + static_cast<std::ptrdiff_t>(vc),
                        old.vertices.begin() + static_cast<std::ptrdiff_t>(to_v));
        return true;
    };
    for (const PatchShape *sh : shapes) {
        const std::size_t at_v = sh->vtx_at - old.list_vtx, at_i = sh->idx_at - old.list_idx;
        const std::size_t was_v = sh->resized ? sh->was_vtx : sh->vtx_count;
        const std::size_t was_i = sh->resized ? sh->was_idx : sh->idx_count;
        if (at_v < vc || at_i < ic || !stretch(at_v, at_i))
            return false;
        for (std::size_t i = at_i; i < at_i + was_i; ++i)
            if (old.indices[i] < at_v || old.indices[i] >= at_v + was_v)
                return false;
        const std::size_t pos = vertices.size();
        vertices.insert(vertices.end(), own.VtxBuffer.Data + sh->vtx_from,
                        own.VtxBuffer.Data + sh->vtx_from + sh->vtx_count);
        for (std::uint32_t i = sh->idx_from; i < sh->idx_from + sh->idx_count; ++i)
            indices.push_back(static_cast<std::uint32_t>(own.IdxBuffer.Data[i] - sh->list_base + pos));
        vc = at_v + was_v;
        ic = at_i + was_i;
    }
    if (!stretch(old.vertices.size(), old.indices.size()))
        return false;
    return split(old, std::move(vertices), indices, parts);
}

bool RetainedLayer::split(const Piece &old, std::vector<ImDrawVert> &&vertices, std::span<const std::uint32_t> indices,
                          std::vector<Piece> &parts) {
    // A piece's indices are 16-bit: one grown past that is cut where the
    // triangles before reach only vertices before those the triangles after
    // reach, as the list cuts its commands.
    constexpr std::size_t kMost = std::size_t{std::numeric_limits<ImDrawIdx>::max()} + 1;
    const std::size_t triangles = indices.size() / 3;
    const auto part = [&](std::size_t v0, std::size_t v1, std::size_t t0, std::size_t t1) {
        if (t0 == t1 && v0 == v1)
            return;
        Piece p;
        p.texture = old.texture;
        p.list_vtx = old.list_vtx + static_cast<std::uint32_t>(v0);
        p.list_idx = old.list_idx + static_cast<std::uint32_t>(3 * t0);
        p.rebase = old.rebase + static_cast<std::uint32_t>(v0);
        p.vertices.assign(vertices.begin() + static_cast<std::ptrdiff_t>(v0),
                          vertices.begin() + static_cast<std::ptrdiff_t>(v1));
        p.indices.resize(3 * (t1 - t0));
        for (std::size_t i = 0; i < p.indices.size(); ++i)
            p.indices[i] = static_cast<ImDrawIdx>(indices[3 * t0 + i] - v0);
        constexpr std::size_t kRun = 3 * PicturePart::kBlockTriangles;
        p.blocks.resize((p.indices.size() + kRun - 1) / kRun);
        for (std::size_t b = 0; b < p.blocks.size(); ++b)
            box_run(p, b);
        parts.push_back(std::move(p));
    };
    if (vertices.size() <= kMost) {
        part(0, vertices.size(), 0, triangles);
        return true;
    }
    // Before triangle t: the highest vertex reached (`high`); from it on,
    // the lowest (`low`).
    std::vector<std::int64_t> high(triangles + 1, -1), low(triangles + 1, static_cast<std::int64_t>(vertices.size()));
    for (std::size_t t = 0; t < triangles; ++t)
        high[t + 1] = std::max<std::int64_t>(
            high[t], std::max({indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]}));
    for (std::size_t t = triangles; t-- > 0;)
        low[t] = std::min<std::int64_t>(low[t + 1], std::min({indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]}));
    std::size_t v0 = 0, t0 = 0;
    while (vertices.size() - v0 > kMost) {
        std::optional<std::size_t> cut;
        for (std::size_t t = t0 + 1; t < triangles && static_cast<std::size_t>(high[t] + 1) - v0 <= kMost; ++t)
            if (high[t] < low[t])
                cut = t;
        if (!cut)
            return false;
        const auto v1 = static_cast<std::size_t>(high[*cut] + 1);
        part(v0, v1, t0, *cut);
        v0 = v1;
        t0 = *cut;
    }
    part(v0, vertices.size(), t0, triangles);
    return true;
}

bool RetainedLayer::patch_kept(Painter &painter, const ScreenRect &canvas, const RetainedKey &key,
                               const Patch &patch) {
    Textures *textures = painter.textures();
    if (!patch || !kept_ || !textures || !kept_->picture ||
        image_changes(*kept_, *textures) != kept_->texture_changes || kept_->tile_counts.empty() ||
        kept_->squares_x <= 0 || kept_->squares_y <= 0)
        return false;
    // The same view, the same region and pixels, and the same inputs but
    // for the plan's revision.
    Kept &k = *kept_;
    const view::Mapping &now = painter.mapping();
    const ScreenRect region{canvas.x - canvas.w, canvas.y - canvas.h, 3 * canvas.w, 3 * canvas.h};
    const float scale = std::max(ImGui::GetIO().DisplayFramebufferScale.x, 1e-3f);
    if (!(k.mapping.pan == now.pan && k.mapping.zoom == now.zoom && k.mapping.origin.x == now.origin.x &&
          k.mapping.origin.y == now.origin.y) ||
        !(k.region == region) || k.pixels_per_point != scale)
        return false;
    RetainedKey same = key;
    same.layout_revision = k.key.layout_revision;
    same.drawn_serial = k.key.drawn_serial;
    same.selection = k.key.selection;
    same.moving = k.key.moving;
    if (patch_follows_edges_) {
        same.visible = k.key.visible;
        same.inactive = k.key.inactive;
        same.skip = k.key.skip;
    }
    if (!(same == k.key))
        return false;

    ImDrawList &own = scratch_list(painter.list());
    PaintCounts counts; // the patch's own: the layer's stand, but for the texts of the shapes patched
    Painter fresh(own, now, &counts, textures);
    fresh.set_layer(painter.layer());
    std::vector<PatchShape> shapes;
    if (!patch(fresh, region, shapes))
        return false;
    // Each shape within one piece, its indices within the piece's vertices;
    // else the layer is painted whole (from what the patch left, which is
    // the painting as it stands). A piece that a shape of another size
    // reaches is made anew with all its shapes (`rebuild`).
    std::vector<std::size_t> in(shapes.size());
    std::vector<std::uint8_t> rebuilt(k.pieces.size(), 0);
    bool resized = false;
    for (std::size_t n = 0; n < shapes.size(); ++n) {
        const PatchShape &sh = shapes[n];
        if (sh.vtx_from + sh.vtx_count > static_cast<std::uint32_t>(own.VtxBuffer.Size) ||
            sh.idx_from + sh.idx_count > static_cast<std::uint32_t>(own.IdxBuffer.Size) ||
            sh.text_from + std::size_t{sh.text_count} > counts.texts.size() ||
            sh.text_from + std::size_t{sh.text_count} > counts.text_boxes.size())
            return false;
        if (sh.resized) {
            const std::optional<std::size_t> p = piece_of(k, sh);
            if (!p || sh.text_at + std::size_t{sh.was_text} > k.texts.size() ||
                sh.text_at + std::size_t{sh.was_text} > k.text_boxes.size() ||
                (sh.idx_count > 0 && texture_of(own, sh.idx_from, sh.idx_count) != k.pieces[*p].texture))
                return false;
            in[n] = *p;
            rebuilt[*p] = 1;
            resized = true;
            continue;
        }
        const auto p = std::find_if(k.pieces.begin(), k.pieces.end(), [&](const Piece &piece) {
            return piece.list_vtx <= sh.vtx_at && sh.vtx_at + sh.vtx_count <= piece.list_vtx + piece.vertices.size() &&
                   piece.list_idx <= sh.idx_at && sh.idx_at + sh.idx_count <= piece.list_idx + piece.indices.size() &&
                   (sh.idx_at - piece.list_idx) % 3 == 0 && sh.idx_count % 3 == 0;
        });
        if (p == k.pieces.end())
            return false;
        for (std::uint32_t i = sh.idx_from; i < sh.idx_from + sh.idx_count; ++i) {
            const long at = static_cast<long>(own.IdxBuffer[static_cast<int>(i)]) - sh.list_base + sh.base - p->rebase;
            if (at < static_cast<long>(sh.vtx_at - p->list_vtx) ||
                at >= static_cast<long>(sh.vtx_at - p->list_vtx + sh.vtx_count))
                return false;
        }
        if (sh.text_at + std::size_t{sh.text_count} > k.texts.size() ||
            sh.text_at + std::size_t{sh.text_count} > k.text_boxes.size())
            return false;
        in[n] = static_cast<std::size_t>(p - k.pieces.begin());
    }
    // The shapes of the pieces made anew: in their order, each with its
    // own vertices alone, and those of the same size where they stand
    // (their base names the place `rebuild` gives them).
    std::vector<std::vector<const PatchShape *>> of_piece(k.pieces.size());
    for (std::size_t n = 0; n < shapes.size(); ++n) {
        const PatchShape &sh = shapes[n];
        if (!rebuilt[in[n]])
            continue;
        const Piece &piece = k.pieces[in[n]];
        if (static_cast<std::int64_t>(sh.vtx_at) - piece.list_vtx != static_cast<std::int64_t>(sh.base) - piece.rebase)
            return false;
        for (std::uint32_t i = sh.idx_from; i < sh.idx_from + sh.idx_count; ++i)
            if (own.IdxBuffer.Data[i] < sh.list_base || own.IdxBuffer.Data[i] - sh.list_base >= sh.vtx_count)
                return false;
        of_piece[in[n]].push_back(&sh);
    }
    std::vector<std::vector<Piece>> parts(k.pieces.size());
    for (std::size_t p = 0; p < k.pieces.size(); ++p)
        if (rebuilt[p] && !rebuild(k.pieces[p], of_piece[p], own, parts[p]))
            return false;
    // The texts of a painting reshaped in their order too, and its counts
    // by layer and colour less what the shapes replaced and with theirs.
    if (resized) {
        std::size_t at = 0;
        for (const PatchShape &sh : shapes) {
            if (sh.text_at < at)
                return false;
            at = sh.text_at + (sh.resized ? sh.was_text : sh.text_count);
        }
    }
    auto layer_counts = k.counts;
    for (const PatchShape &sh : shapes) {
        if (sh.was) {
            const auto layer = layer_counts.find(sh.was->layer);
            if (layer == layer_counts.end())
                return false;
            const auto c = layer->second.find(sh.was->colour);
            if (c == layer->second.end() || c->second.shapes < sh.was->shapes || c->second.vertices < sh.was->vertices)
                return false;
            c->second.shapes -= sh.was->shapes;
            c->second.vertices -= sh.was->vertices;
            if (c->second.shapes == 0 && c->second.vertices == 0)
                layer->second.erase(c);
            if (layer->second.empty())
                layer_counts.erase(layer);
        }
        if (sh.now) {
            auto layer = layer_counts.find(sh.now->layer);
            if (layer == layer_counts.end())
                layer = layer_counts.emplace(std::string(sh.now->layer), std::map<ImU32, PaintCount>{}).first;
            PaintCount &c = layer->second[sh.now->colour];
            c.shapes += sh.now->shapes;
            c.vertices += sh.now->vertices;
        }
    }

    // The old triangles and the new counted out of and into the tiles, and
    // the squares either reaches marked.
    std::vector<std::uint8_t> changed(static_cast<std::size_t>(k.squares_x) * static_cast<std::size_t>(k.squares_y), 0);
    // And the pixels they reach, a box for each shape's old and new
    // triangles: a moved piece's few pixels are drawn anew, not the squares
    // around them, so far fewer of the triangles near it are drawn again.
    std::vector<std::array<int, 4>> boxes;
    const std::pair<int, int> size = kept_px::pixel_size(k.picture_area, k.pixels_per_point);
    const int width = size.first, height = size.second;
    constexpr std::size_t kRun = 3 * PicturePart::kBlockTriangles;
    for (std::size_t n = 0; n < shapes.size(); ++n) {
        const PatchShape &sh = shapes[n];
        Piece &piece = k.pieces[in[n]];
        std::array<int, 4> box{width, height, 0, 0};
        const auto counted = [&](const ImDrawVert *const (&v)[3], int by) {
            reach(k, changed, v, by);
            if (const std::optional<Cells> c =
                    cells_of(v, k.picture_area, k.pixels_per_point, width, height, 1, width, height))
                box = {std::min(box[0], c->x0), std::min(box[1], c->y0), std::max(box[2], c->x1 + 1),
                       std::max(box[3], c->y1 + 1)};
        };
        const std::size_t first = sh.idx_at - piece.list_idx;
        const auto each = [&](std::size_t from, std::size_t to, int by) {
            for (std::size_t i = from; i + 2 < to; i += 3) {
                const ImDrawVert *const v[3] = {&piece.vertices[piece.indices[i]], &piece.vertices[piece.indices[i + 1]],
                                                &piece.vertices[piece.indices[i + 2]]};
                counted(v, by);
            }
        };
        if (rebuilt[in[n]]) {
            // The old triangles where they stand, the new on the patch's list.
            each(first, first + (sh.resized ? sh.was_idx : sh.idx_count), -1);
            const ImDrawVert *shape = own.VtxBuffer.Data + sh.vtx_from;
            for (std::uint32_t i = sh.idx_from; i + 2 < sh.idx_from + sh.idx_count; i += 3) {
                const ImDrawIdx *t = own.IdxBuffer.Data + i;
                const ImDrawVert *const v[3] = {shape + (t[0] - sh.list_base), shape + (t[1] - sh.list_base),
                                                shape + (t[2] - sh.list_base)};
                counted(v, 1);
            }
        } else {
            const std::size_t last = first + sh.idx_count;
            each(first, last, -1);
            std::copy_n(own.VtxBuffer.Data + sh.vtx_from, sh.vtx_count,
                        piece.vertices.begin() + static_cast<std::ptrdiff_t>(sh.vtx_at - piece.list_vtx));
            std::transform(own.IdxBuffer.Data + sh.idx_from, own.IdxBuffer.Data + sh.idx_from + sh.idx_count,
                           piece.indices.begin() + static_cast<std::ptrdiff_t>(first), [&](ImDrawIdx i) {
                               return static_cast<ImDrawIdx>(i - sh.list_base + sh.base - piece.rebase);
                           });
            each(first, last, 1);
            if (sh.idx_count > 0)
                for (std::size_t b = first / kRun; b <= (last - 1) / kRun; ++b)
                    box_run(piece, b);
        }
        if (box[0] < box[2] && box[1] < box[3])
            boxes.push_back(box);
    }
    if (resized) {
        // The pieces made anew in the places of theirs; those after move by
        // what they grew, and a command's pieces after one that grew count
        // their indices from where it moved them (as `PatchLog` counts its
        // groups' bases).
        std::vector<Piece> pieces;
        pieces.reserve(k.pieces.size() + 4);
        std::int64_t moved_vtx = 0, moved_idx = 0, command_moved = 0;
        std::optional<std::int64_t> command;
        for (std::size_t p = 0; p < k.pieces.size(); ++p) {
            Piece &piece = k.pieces[p];
            const std::int64_t c = static_cast<std::int64_t>(piece.list_vtx) - piece.rebase;
            if (command != c) {
                command = c;
                command_moved = 0;
            }
            const auto place = [&](Piece &&at) {
                at.list_vtx = static_cast<std::uint32_t>(at.list_vtx + moved_vtx);
                at.list_idx = static_cast<std::uint32_t>(at.list_idx + moved_idx);
                at.rebase = static_cast<std::uint32_t>(at.rebase + command_moved);
                pieces.push_back(std::move(at));
            };
            if (!rebuilt[p]) {
                place(std::move(piece));
                continue;
            }
            std::size_t vtx = 0, idx = 0;
            for (Piece &at : parts[p]) {
                vtx += at.vertices.size();
                idx += at.indices.size();
                place(std::move(at));
            }
            const std::int64_t grew = static_cast<std::int64_t>(vtx) - static_cast<std::int64_t>(piece.vertices.size());
            moved_vtx += grew;
            command_moved += grew;
            moved_idx += static_cast<std::int64_t>(idx) - static_cast<std::int64_t>(piece.indices.size());
        }
        k.pieces = std::move(pieces);
        std::vector<std::pair<std::string, std::string>> texts;
        std::vector<PaintCounts::TextBox> text_boxes;
        texts.reserve(k.texts.size() + 16);
        text_boxes.reserve(k.texts.size() + 16);
        std::size_t at = 0;
        const auto keep_texts = [&](std::size_t to) {
            std::move(k.texts.begin() + static_cast<std::ptrdiff_t>(at),
                      k.texts.begin() + static_cast<std::ptrdiff_t>(to), std::back_inserter(texts));
            text_boxes.insert(text_boxes.end(), k.text_boxes.begin() + static_cast<std::ptrdiff_t>(at),
                              k.text_boxes.begin() + static_cast<std::ptrdiff_t>(to));
        };
        for (const PatchShape &sh : shapes) {
            keep_texts(sh.text_at);
            for (std::uint32_t t = 0; t < sh.text_count; ++t) {
                texts.push_back(std::move(counts.texts[sh.text_from + t]));
                text_boxes.push_back(counts.text_boxes[sh.text_from + t]);
            }
            at = sh.text_at + (sh.resized ? sh.was_text : sh.text_count);
        }
        keep_texts(k.texts.size());
        k.texts = std::move(texts);
        k.text_boxes = std::move(text_boxes);
    } else {
        // A shape's texts (a gap's label after a move): the probe's readers see
        // what the picture shows.
        for (const PatchShape &sh : shapes)
            for (std::uint32_t t = 0; t < sh.text_count; ++t) {
                k.texts[sh.text_at + t] = std::move(counts.texts[sh.text_from + t]);
                k.text_boxes[sh.text_at + t] = counts.text_boxes[sh.text_from + t];
            }
    }
    k.counts = std::move(layer_counts);
    set_tiles(k);
    k.key = key;
    draw_picture(*textures, k, &changed, k.picture, merge_boxes(std::move(boxes)));
    ++builds_;
    ++patches_;
    return true;
}

void RetainedLayer::append(Painter &painter, const Kept &k, const ScreenRect &canvas, bool picture) {
    ImDrawList &list = painter.list();
    const Affine a = between(k.mapping, painter.mapping());
    // The picture, where its pixels land on the screen's: at a whole-pixel
    // offset, or scaled for the frames of a moving zoom (the zoom at rest
    // paints anew). Elsewhere the vertices moved by a fraction of a pixel
    // show the plan exactly where it is.
    showed_picture_ = picture && k.picture && k.blend &&
                      (a.scale != 1.0 || (kept_px::whole(a.tx * k.pixels_per_point) &&
                                          kept_px::whole(a.ty * k.pixels_per_point)));
    if (showed_picture_) {
        // The canvas in the kept view's points, then in the texture, whose
        // rows run from the area's bottom up.
        const ScreenRect &r = k.picture_area;
        auto u = [&](double x) { return static_cast<float>(((x - a.tx) / a.scale - r.x) / r.w); };
        auto v = [&](double y) {
            return static_cast<float>(1 - ((y - a.ty) / a.scale - r.y) / r.h);
        };
        const double cx0 = canvas.x, cy0 = canvas.y;
        const double cx1 = cx0 + canvas.w, cy1 = cy0 + canvas.h;
        // Texel for pixel unscaled; smoothed while a zoom moves.
        if (Textures *t = painter.textures())
            t->set_sampling(*k.picture, a.scale == 1.0);
        list.AddCallback(k.blend, nullptr);
        // The painted squares' runs along each row of squares, cut to the
        // canvas; the edges of squares between runs are the same numbers
        // for both, so no pixel is blended twice or left out.
        const double tile = kTile / static_cast<double>(k.pixels_per_point);
        const auto screen_x = [&](int t) { return (r.x + t * tile) * a.scale + a.tx; };
        const auto screen_y = [&](int t) { return (r.y + t * tile) * a.scale + a.ty; };
        for (int ty = 0; ty < k.tiles_y; ++ty) {
            const double y0 = std::max(screen_y(ty), cy0), y1 = std::min(screen_y(ty + 1), cy1);
            if (!(y0 < y1))
                continue;
            const std::uint8_t *row = k.tiles.data() + static_cast<std::ptrdiff_t>(ty) * k.tiles_x;
            for (int tx = 0; tx < k.tiles_x;) {
                if (!row[tx]) {
                    ++tx;
                    continue;
                }
                const int from = tx;
                while (tx < k.tiles_x && row[tx])
                    ++tx;
                const double x0 = std::max(screen_x(from), cx0), x1 = std::min(screen_x(tx), cx1);
                if (!(x0 < x1))
                    continue;
                list.AddImage(*k.picture, ImVec2(static_cast<float>(x0), static_cast<float>(y0)),
                              ImVec2(static_cast<float>(x1), static_cast<float>(y1)),
                              ImVec2(u(x0), v(y0)), ImVec2(u(x1), v(y1)));
            }
        }
        list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        add_counts(painter.counts(), k, static_cast<float>(a.scale),
                   ImVec2(static_cast<float>(a.tx), static_cast<float>(a.ty)));
        return;
    }
    const auto s = static_cast<float>(a.scale), tx = static_cast<float>(a.tx),
               ty = static_cast<float>(a.ty);
    for (const Piece &piece : k.pieces) {
        const bool other = piece.texture != list._CmdHeader.TextureId;
        if (other)
            list.PushTextureID(piece.texture);
        const auto n_vtx = static_cast<int>(piece.vertices.size());
        list.PrimReserve(static_cast<int>(piece.indices.size()), n_vtx);
        const auto base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
        ImDrawVert *out = list._VtxWritePtr;
        if (s == 1.0f) {
            for (const ImDrawVert &v : piece.vertices)
                *out++ = ImDrawVert{{v.pos.x + tx, v.pos.y + ty}, v.uv, v.col};
        } else {
            for (const ImDrawVert &v : piece.vertices)
                *out++ = ImDrawVert{{v.pos.x * s + tx, v.pos.y * s + ty}, v.uv, v.col};
        }
        list._VtxWritePtr = out;
        ImDrawIdx *idx = list._IdxWritePtr;
        for (ImDrawIdx i : piece.indices)
            *idx++ = static_cast<ImDrawIdx>(base + i);
        list._IdxWritePtr = idx;
        list._VtxCurrentIdx += static_cast<unsigned>(n_vtx);
        if (other)
            list.PopTextureID();
    }
    add_counts(painter.counts(), k, s, ImVec2(tx, ty));
}

std::vector<std::pair<std::string_view, const RetainedLayer *>> RetainedPlan::layers() const {
    return {{"boards", &boards},         {"track", &track},
            {"end-marks", &end_marks},   {"joints", &joints},
            {"part-numbers", &part_numbers}, {"terrain", &terrain},
            {"bridges", &bridges},       {"blocks", &blocks},
            {"set-legs", &set_legs},     {"electrical", &electrical},
            {"turnout-markers", &turnout_markers}, {"print-pages", &print_pages},
            {"near-gaps", &near_gaps}};
}

void RetainedLayer::add_counts(PaintCounts *into, const Kept &k, float scale, ImVec2 offset) {
    if (!into)
        return;
    for (const auto &[layer, colours] : k.counts)
        for (const auto &[colour, n] : colours) {
            PaintCount &c = into->layers[layer][colour];
            c.shapes += n.shapes;
            c.vertices += n.vertices;
        }
    // The kept texts stay with the layer: a reader that comes later finds
    // them as they stand.
    if (!into->with_texts)
        return;
    into->texts.insert(into->texts.end(), k.texts.begin(), k.texts.end());
    // The texts' boxes stay paired with the texts of the layers after.
    for (const PaintCounts::TextBox &b : k.text_boxes)
        into->text_boxes.push_back({ImVec2(b.min.x * scale + offset.x, b.min.y * scale + offset.y),
                                    ImVec2(b.max.x * scale + offset.x, b.max.y * scale + offset.y)});
}

} // namespace cv::gui::ui
