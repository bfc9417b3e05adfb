#include "ui/canvas/retained_layer.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>

#include <imgui_internal.h>

#include "app/canvas/view/selection_facts.hpp"
#include "app/core/editor.hpp"
#include "cv/i18n/language.hpp"
#include "ui/canvas/painters/track_draw.hpp"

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

// Whether `v` lies within a thousandth of a whole number.
bool whole(double v) {
    return std::abs(v - std::round(v)) < 1e-3;
}

} // namespace

RetainedLayer::RetainedLayer() {
    static std::atomic<unsigned> next{0};
    picture_key_ = "kept-layer-" + std::to_string(next++);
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

RetainedKey retained_key(const Editor &app, const ImDrawList &list) {
    const CanvasState &canvas = app.canvas_state();
    const DrawnPlan &drawn = app.drawn_plan();
    const auto &edited_shape = app.plan_objects_state().edited_shape;
    RetainedKey k = list_key(list, app.dark_mode());
    k.layout = &app.layout();
    k.layout_revision = app.core_state().layout_revision;
    k.drawn_serial = drawn.serial;
    k.filters = canvas.view_filters;
    k.visible = drawn.visible;
    k.faint_hidden = canvas.faint_hidden;
    k.joints = canvas.show_joints;
    k.part_numbers = canvas.show_part_numbers;
    k.selection = app.selection_facts().serial;
    if (edited_shape)
        k.edited_shape.emplace(static_cast<int>(edited_shape->first), edited_shape->second);
    return k;
}

bool RetainedLayer::draw(Painter &painter, const ScreenRect &canvas, const RetainedKey &key,
                         const std::function<void(Painter &, const ScreenRect &)> &paint) {
    const view::Mapping &now = painter.mapping();
    const float previous = std::exchange(last_zoom_, now.zoom);
    bool scaled = false;
    if (kept_ && kept_->key == key && zoom_band(kept_->mapping.zoom) == zoom_band(now.zoom) &&
        kept_->canvas.w == canvas.w && kept_->canvas.h == canvas.h &&
        holds(kept_->region, kept_->mapping, canvas, now)) {
        // A zoom that has rested since the last frame gets its own picture.
        scaled = kept_->mapping.zoom != now.zoom;
        if (!scaled || previous != now.zoom) {
            append(painter, *kept_, canvas);
            return scaled;
        }
    }
    showed_picture_ = false;
    ImDrawList &list = painter.list();
    // The command before the current one too: a painter's texture change
    // may fold an empty current command into it.
    const int cmd_from = std::max(list.CmdBuffer.Size - 2, 0);
    const int idx_from = list.IdxBuffer.Size;
    const ScreenRect region{canvas.x - canvas.w, canvas.y - canvas.h, 3 * canvas.w, 3 * canvas.h};
    PaintCounts counts;
    Painter fresh(list, now, &counts, painter.textures());
    fresh.set_layer(painter.layer());
    paint(fresh, region);
    kept_.emplace();
    kept_->key = key;
    kept_->mapping = now;
    kept_->canvas = canvas;
    kept_->region = region;
    kept_->counts = std::move(counts.layers);
    kept_->texts = std::move(counts.texts);
    kept_->text_boxes = std::move(counts.text_boxes);
    keep(list, cmd_from, idx_from);
    if (Textures *t = painter.textures())
        make_picture(*t);
    ++builds_;
    add_counts(painter.counts(), *kept_);
    return false;
}

void RetainedLayer::keep(ImDrawList &list, int cmd_from, int idx_from) {
    // Each command's indices count from its vertex offset; a piece keeps
    // the vertices its indices reach, counted from its first.
    for (int c = cmd_from; c < list.CmdBuffer.Size; ++c) {
        const ImDrawCmd &cmd = list.CmdBuffer[c];
        if (cmd.UserCallback)
            continue;
        const auto end = static_cast<int>(cmd.IdxOffset + cmd.ElemCount);
        const int begin = std::max(static_cast<int>(cmd.IdxOffset), idx_from);
        if (begin >= end)
            continue;
        unsigned lo = UINT32_MAX, hi = 0;
        for (int i = begin; i < end; ++i) {
            const unsigned v = cmd.VtxOffset + list.IdxBuffer[i];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        Piece piece;
        piece.texture = cmd.TextureId;
        piece.vertices.assign(list.VtxBuffer.Data + lo, list.VtxBuffer.Data + hi + 1);
        piece.indices.reserve(static_cast<std::size_t>(end - begin));
        for (int i = begin; i < end; ++i)
            piece.indices.push_back(static_cast<ImDrawIdx>(cmd.VtxOffset + list.IdxBuffer[i] - lo));
        kept_->pieces.push_back(std::move(piece));
    }
}

void RetainedLayer::make_picture(Textures &textures) {
    Kept &k = *kept_;
    std::size_t vertices = 0;
    for (const Piece &piece : k.pieces)
        vertices += piece.vertices.size();
    if (vertices < kPictureVertices || !textures.premultiplied_blend()) {
        // A picture of the plan before (a big one) would stay in the
        // renderer's memory for nothing.
        textures.drop(picture_key_);
        return;
    }
    // The texture's pixels are the screen's pixels of the kept view: the
    // region widened to whole pixels on every side.
    const float scale = std::max(ImGui::GetIO().DisplayFramebufferScale.x, 1e-3f);
    const double x0 = std::floor(k.region.x * scale), y0 = std::floor(k.region.y * scale);
    const double x1 = std::ceil((k.region.x + k.region.w) * scale);
    const double y1 = std::ceil((k.region.y + k.region.h) * scale);
    const ScreenRect area{static_cast<float>(x0 / scale), static_cast<float>(y0 / scale),
                          static_cast<float>((x1 - x0) / scale),
                          static_cast<float>((y1 - y0) / scale)};
    std::vector<PicturePart> parts;
    parts.reserve(k.pieces.size());
    for (const Piece &piece : k.pieces)
        parts.push_back(PicturePart{piece.texture, piece.vertices, piece.indices});
    k.picture = textures.render(picture_key_, Picture{.x = area.x,
                                                      .y = area.y,
                                                      .w = area.w,
                                                      .h = area.h,
                                                      .scale = scale,
                                                      .parts = parts});
    k.picture_area = area;
    k.pixels_per_point = scale;
    k.blend = textures.premultiplied_blend();
    mark_tiles(k);
}

void RetainedLayer::mark_tiles(Kept &k) const {
    const ScreenRect &r = k.picture_area;
    const double s = k.pixels_per_point;
    const auto width = static_cast<int>(std::lround(r.w * s)), height = static_cast<int>(std::lround(r.h * s));
    k.tiles_x = (width + kTile - 1) / kTile;
    k.tiles_y = (height + kTile - 1) / kTile;
    if (k.tiles_x <= 0 || k.tiles_y <= 0) {
        k.tiles.clear();
        return;
    }
    k.tiles.assign(static_cast<std::size_t>(k.tiles_x) * static_cast<std::size_t>(k.tiles_y), 0);
    // Clamped before it is made a square's number: a point far off the
    // picture at a high zoom lies beyond what an int holds.
    const auto tile_of = [&](double pixel, int tiles) {
        return static_cast<int>(std::clamp(std::floor(pixel / kTile), 0.0, tiles - 1.0));
    };
    // A triangle's box in pixels, widened by a pixel for the edge pixels
    // its coverage and the texture's filter reach.
    for (const Piece &piece : k.pieces)
        for (std::size_t i = 0; i + 2 < piece.indices.size(); i += 3) {
            double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
            for (std::size_t j = i; j < i + 3; ++j) {
                const ImVec2 &p = piece.vertices[piece.indices[j]].pos;
                const double px = (p.x - r.x) * s, py = (p.y - r.y) * s;
                x0 = std::min(x0, px), x1 = std::max(x1, px);
                y0 = std::min(y0, py), y1 = std::max(y1, py);
            }
            if (!(x1 >= -1 && y1 >= -1 && x0 <= width + 1 && y0 <= height + 1))
                continue;
            const int tx0 = tile_of(x0 - 1, k.tiles_x), tx1 = tile_of(x1 + 1, k.tiles_x);
            const int ty0 = tile_of(y0 - 1, k.tiles_y), ty1 = tile_of(y1 + 1, k.tiles_y);
            for (int ty = ty0; ty <= ty1; ++ty)
                std::fill_n(k.tiles.begin() + static_cast<std::ptrdiff_t>(ty) * k.tiles_x + tx0,
                            tx1 - tx0 + 1, std::uint8_t{1});
        }
}

void RetainedLayer::append(Painter &painter, const Kept &k, const ScreenRect &canvas) {
    ImDrawList &list = painter.list();
    const Affine a = between(k.mapping, painter.mapping());
    // The picture, where its pixels land on the screen's: at a whole-pixel
    // offset, or scaled for the frames of a moving zoom (the zoom at rest
    // paints anew). Elsewhere the vertices moved by a fraction of a pixel
    // show the plan exactly where it is.
    showed_picture_ = k.picture && k.blend &&
                      (a.scale != 1.0 || (whole(a.tx * k.pixels_per_point) &&
                                          whole(a.ty * k.pixels_per_point)));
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
            {"turnout-markers", &turnout_markers}};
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
    into->texts.insert(into->texts.end(), k.texts.begin(), k.texts.end());
    // The texts' boxes stay paired with the texts of the layers after.
    for (const PaintCounts::TextBox &b : k.text_boxes)
        into->text_boxes.push_back({ImVec2(b.min.x * scale + offset.x, b.min.y * scale + offset.y),
                                    ImVec2(b.max.x * scale + offset.x, b.max.y * scale + offset.y)});
}

} // namespace cv::gui::ui
