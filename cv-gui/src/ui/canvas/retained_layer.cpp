#include "ui/canvas/retained_layer.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "app/app.hpp"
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

} // namespace

int zoom_band(float zoom) {
    // The joints show from 0.15.
    constexpr float kJointZoom = 0.15f;
    return zoom < kJointZoom               ? 0
           : zoom < track_draw::kBedZoom     ? 1
           : zoom < track_draw::kSleeperZoom ? 2
                                             : 3;
}

RetainedKey retained_key(const App &app, const ImDrawList &list) {
    RetainedKey k;
    k.layout = &app.layout();
    k.layout_revision = app.layout_revision;
    k.drawn_serial = app.drawn.serial;
    k.filters = app.view_filters;
    k.visible = app.drawn.visible;
    k.dark = app.dark_mode();
    k.faint_hidden = app.faint_hidden;
    k.joints = app.show_joints;
    k.part_numbers = app.show_part_numbers;
    k.selected_edges = app.selected_edges;
    if (app.edited_shape)
        k.edited_shape.emplace(static_cast<int>(app.edited_shape->first),
                               app.edited_shape->second);
    k.blades = app.blades;
    k.atlas = ImGui::GetIO().Fonts->TexID;
    k.white_u = list._Data->TexUvWhitePixel.x;
    k.white_v = list._Data->TexUvWhitePixel.y;
    k.list_flags = list.Flags;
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
            append(painter, *kept_);
            return scaled;
        }
    }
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
    kept_.emplace(Kept{.key = key, .mapping = now, .canvas = canvas, .region = region,
                       .pieces = {}, .counts = std::move(counts.layers),
                       .texts = std::move(counts.texts)});
    keep(list, cmd_from, idx_from);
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

void RetainedLayer::append(Painter &painter, const Kept &k) const {
    ImDrawList &list = painter.list();
    const Affine a = between(k.mapping, painter.mapping());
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
    add_counts(painter.counts(), k);
}

void RetainedLayer::add_counts(PaintCounts *into, const Kept &k) {
    if (!into)
        return;
    for (const auto &[layer, colours] : k.counts)
        for (const auto &[colour, n] : colours) {
            PaintCount &c = into->layers[layer][colour];
            c.shapes += n.shapes;
            c.vertices += n.vertices;
        }
    into->texts.insert(into->texts.end(), k.texts.begin(), k.texts.end());
}

} // namespace cv::gui::ui
