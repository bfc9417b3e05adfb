#include "ui/canvas/painter.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <imgui_internal.h>

namespace cv::gui::ui {
namespace {

// Points per ImGui polyline call: a thick anti-aliased line takes up to
// four vertices a point, which keeps every call below 65,536 vertices.
constexpr std::size_t kChunk = 8000;
constexpr float kThin = 0.5f; // points on screen

bool finite(ImVec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
float dist(ImVec2 a, ImVec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// ImGui 1.86 picks the segments of a circle or a rounded corner of radius
// `r` (its own radius: a ring's is half a point less than ours) from a
// 64-entry table at (int)(r + 0.999999f), checking only that the index is
// below 64. Below about 1.2e-6 points the index is 0, whose entry is 0, and
// `_PathArcToFastEx` divides by it: a zoom run died there painting a tree's
// crown of 0.5000008 points. From 2^31 points up (or infinite) the index
// is INT_MIN and the read lands far outside the table.
bool auto_segments_fit(float r) {
    const float index = r + 0.999999f;
    return index >= 1.0f && index < 2147483648.0f;
}

// The segments to ask for where ImGui cannot choose them: below the table,
// what it draws a radius of 1 with; above it, its most, which its own
// formula gives every radius this large.
int explicit_segments(const ImDrawList &list, float r) {
    return r < 1 ? list._Data->CircleSegmentCounts[1] : IM_DRAWLIST_CIRCLE_AUTO_SEGMENT_MAX;
}

// The corner radius ImGui's `PathRect` draws between `a` and `b` (all
// corners rounded): at most half the shorter side less a point.
float corner_radius(ImVec2 a, ImVec2 b, float rounding) {
    rounding = std::min(rounding, std::abs(b.x - a.x) * 0.5f - 1.0f);
    return std::min(rounding, std::abs(b.y - a.y) * 0.5f - 1.0f);
}

// `PathRect`'s path with its corners' segments given, for corners too
// large for the table; a quarter of a circle's segments a corner.
void rounded_box_path(ImDrawList &list, ImVec2 a, ImVec2 b, float r) {
    const int n = IM_DRAWLIST_CIRCLE_AUTO_SEGMENT_MAX / 4;
    list.PathArcTo({a.x + r, a.y + r}, r, IM_PI, IM_PI * 1.5f, n);
    list.PathArcTo({b.x - r, a.y + r}, r, IM_PI * 1.5f, IM_PI * 2.0f, n);
    list.PathArcTo({b.x - r, b.y - r}, r, 0.0f, IM_PI * 0.5f, n);
    list.PathArcTo({a.x + r, b.y - r}, r, IM_PI * 0.5f, IM_PI, n);
}

} // namespace

ImU32 faded(ImU32 c, float f) {
    auto ch = [&](int shift) {
        float v = static_cast<float>((c >> shift) & 0xFF) * f;
        return static_cast<ImU32>(std::clamp(v, 0.0f, 255.0f)) << shift;
    };
    return ch(IM_COL32_R_SHIFT) | ch(IM_COL32_G_SHIFT) | ch(IM_COL32_B_SHIFT) |
           ch(IM_COL32_A_SHIFT);
}

ImU32 with_opacity(ImU32 c, float f) {
    float a = static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xFF) * f;
    return (c & ~IM_COL32_A_MASK) |
           (static_cast<ImU32>(std::clamp(a + 0.5f, 0.0f, 255.0f)) << IM_COL32_A_SHIFT);
}

PaintCount PaintCounts::of(std::string_view layer, ImU32 colour) const {
    auto l = layers.find(layer);
    if (l == layers.end())
        return {};
    auto c = l->second.find(colour);
    return c == l->second.end() ? PaintCount{} : c->second;
}

PaintCount PaintCounts::total(std::string_view layer) const {
    PaintCount sum;
    if (auto *cs = colours(layer))
        for (const auto &[c, n] : *cs) {
            sum.shapes += n.shapes;
            sum.vertices += n.vertices;
        }
    return sum;
}

const std::map<ImU32, PaintCount> *PaintCounts::colours(std::string_view layer) const {
    auto l = layers.find(layer);
    return l == layers.end() ? nullptr : &l->second;
}

std::vector<std::string> PaintCounts::texts_of(std::string_view layer) const {
    std::vector<std::string> out;
    for (const auto &[l, t] : texts)
        if (l == layer)
            out.push_back(t);
    return out;
}

std::size_t PaintCounts::vertices() const {
    std::size_t n = 0;
    for (const auto &[name, cs] : layers)
        for (const auto &[c, k] : cs)
            n += k.vertices;
    return n;
}

Painter::Painter(ImDrawList &list, const view::Mapping &mapping, PaintCounts *counts,
                 Textures *textures)
    : list_(&list), map_(mapping), counts_(counts), textures_(textures) {}

void Painter::to_screen(std::span<const Vec2> plan, std::vector<ImVec2> &out) const {
    out.clear();
    out.reserve(plan.size());
    for (Vec2 p : plan)
        out.push_back(to_screen(p));
}

void Painter::set_layer(std::string_view layer) {
    layer_ = layer;
    layer_counts_ = nullptr;
    last_count_ = nullptr;
    run_ends_ = true;
}

void Painter::count(ImU32 colour, int vtx_before) {
    ++tally_.shapes;
    tally_.vertices += static_cast<std::size_t>(list_->VtxBuffer.Size - vtx_before);
    if (run_ends_ || tally_.colour != colour) {
        tally_.run_from = tally_.shapes;
        tally_.colour = colour;
        run_ends_ = false;
    }
    if (!counts_)
        return;
    if (!layer_counts_)
        layer_counts_ = &counts_->layers[layer_];
    if (!last_count_ || last_colour_ != colour) {
        last_count_ = &(*layer_counts_)[colour];
        last_colour_ = colour;
    }
    last_count_->shapes += 1;
    last_count_->vertices += static_cast<std::size_t>(list_->VtxBuffer.Size - vtx_before);
}

void Painter::line(ImVec2 a, ImVec2 b, Stroke s) {
    if (!finite(a) || !finite(b))
        return;
    int before = list_->VtxBuffer.Size;
    list_->AddLine(a, b, s.colour, s.width);
    count(s.colour, before);
}

void thin_path(std::span<const ImVec2> in, float tolerance, std::vector<ImVec2> &out) {
    out.clear();
    if (in.empty())
        return;
    // Sleeve fitting: from each kept point, the directions that pass within
    // `tolerance` of every point since narrow to a wedge (lo to hi,
    // counter-clockwise); the first point outside it starts a new sleeve at
    // the point before.
    auto cross = [](ImVec2 a, ImVec2 b) { return a.x * b.y - a.y * b.x; };
    const float tol2 = tolerance * tolerance;
    ImVec2 anchor = in.front(), last = anchor, lo{}, hi{};
    bool wedge = false;
    float far = 0; // the farthest distance from the anchor in this sleeve
    out.push_back(anchor);
    for (std::size_t i = 1; i < in.size(); ++i) {
        ImVec2 d{in[i].x - anchor.x, in[i].y - anchor.y};
        float len2 = d.x * d.x + d.y * d.y;
        float len = std::sqrt(len2);
        if (wedge && len < far - tolerance) {
            // Turning back towards the anchor: the sleeve ends.
            out.push_back(last);
            anchor = last;
            wedge = false;
            --i;
            continue;
        }
        if (len2 <= tol2) {
            last = in[i];
            continue;
        }
        ImVec2 u{d.x / len, d.y / len};
        float sn = tolerance / len, cs = std::sqrt(1 - sn * sn);
        ImVec2 c_lo{u.x * cs + u.y * sn, -u.x * sn + u.y * cs}; // u turned by -δ
        ImVec2 c_hi{u.x * cs - u.y * sn, u.x * sn + u.y * cs};  // u turned by +δ
        if (!wedge) {
            lo = c_lo;
            hi = c_hi;
            wedge = true;
            far = 0;
        } else if (cross(lo, u) >= 0 && cross(u, hi) >= 0 &&
                   u.x * (lo.x + hi.x) + u.y * (lo.y + hi.y) > 0) {
            if (cross(lo, c_lo) > 0)
                lo = c_lo;
            if (cross(c_hi, hi) > 0)
                hi = c_hi;
        } else {
            out.push_back(last);
            anchor = last;
            wedge = false;
            --i; // measured again from the new anchor
            continue;
        }
        far = std::max(far, len);
        last = in[i];
    }
    ImVec2 end = in.back();
    if (in.size() > 1 && (out.size() < 2 || out.back().x != end.x || out.back().y != end.y))
        out.push_back(end);
}

void Painter::path(std::span<const ImVec2> points, Stroke s, bool closed) {
    // Thinned, and broken where a point is not finite.
    auto &kept = scratch_;
    int before = list_->VtxBuffer.Size;
    auto flush = [&](bool close) {
        if (kept.size() >= 2) {
            if (close && kept.size() <= kChunk && kept.size() >= 3) {
                list_->AddPolyline(kept.data(), static_cast<int>(kept.size()), s.colour,
                                   ImDrawFlags_Closed, s.width);
            } else {
                if (close)
                    kept.push_back(kept.front());
                for (std::size_t i = 0; i + 1 < kept.size(); i += kChunk - 1) {
                    std::size_t n = std::min(kChunk, kept.size() - i);
                    list_->AddPolyline(kept.data() + i, static_cast<int>(n), s.colour,
                                       ImDrawFlags_None, s.width);
                }
            }
        }
        kept.clear();
    };
    bool whole = true;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= points.size(); ++i) {
        if (i < points.size() && finite(points[i]))
            continue;
        whole = whole && i == points.size();
        if (i > from) {
            thin_path(points.subspan(from, i - from), kThin, kept);
            flush(closed && whole);
        }
        from = i + 1;
    }
    if (list_->VtxBuffer.Size != before)
        count(s.colour, before);
}

std::vector<std::vector<ImVec2>> dash_pieces(std::span<const ImVec2> points, float on, float off) {
    std::vector<std::vector<ImVec2>> out;
    std::vector<ImVec2> dash;
    bool drawing = true;
    float left = on; // what remains of the current dash or gap
    auto emit = [&] {
        if (dash.size() >= 2)
            out.push_back(dash);
        dash.clear();
    };
    for (std::size_t i = 1; i < points.size(); ++i) {
        ImVec2 a = points[i - 1], b = points[i];
        if (!finite(a) || !finite(b)) {
            emit();
            continue;
        }
        float len = dist(a, b), done = 0;
        if (drawing && dash.empty())
            dash.push_back(a);
        while (len - done > left) {
            done += left;
            float t = done / len;
            dash.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
            if (drawing)
                emit();
            drawing = !drawing;
            left = drawing ? on : off;
        }
        left -= len - done;
        if (drawing)
            dash.push_back(b);
    }
    if (drawing)
        emit();
    return out;
}

void Painter::dashed(std::span<const ImVec2> points, Stroke s, float on, float off) {
    if (points.size() < 2)
        return;
    if (!(on > 0) || !(off >= 0)) {
        path(points, s);
        return;
    }
    int before = list_->VtxBuffer.Size;
    // Each dash thinned as a path is: a dash along a finely sampled curve
    // otherwise keeps every sample, even where the whole dash is a point
    // or two long on the screen.
    auto &kept = scratch_;
    for (const auto &dash : dash_pieces(points, on, off)) {
        thin_path(dash, kThin, kept);
        if (kept.size() >= 2)
            list_->AddPolyline(kept.data(), static_cast<int>(kept.size()), s.colour,
                               ImDrawFlags_None, s.width);
    }
    kept.clear();
    if (list_->VtxBuffer.Size != before)
        count(s.colour, before);
}

void Painter::ring(ImVec2 centre, float radius, Stroke s) {
    if (!finite(centre) || !(radius > 0) || !std::isfinite(radius))
        return;
    int before = list_->VtxBuffer.Size;
    // ImGui strokes the ring half a point inside the radius; at or inside
    // half a point it draws nothing.
    const float inner = radius - 0.5f;
    const int segments = inner <= 0 || auto_segments_fit(inner) ? 0 : explicit_segments(*list_, inner);
    list_->AddCircle(centre, radius, s.colour, segments, s.width);
    count(s.colour, before);
}

void Painter::replay(ImU32 colour, std::span<const ImDrawVert> vertices, std::span<const ImDrawIdx> indices,
                     unsigned base) {
    const int before = list_->VtxBuffer.Size;
    if (!vertices.empty()) {
        const auto n_vtx = static_cast<int>(vertices.size());
        list_->PrimReserve(static_cast<int>(indices.size()), n_vtx);
        const auto shift = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx - base);
        std::memcpy(list_->_VtxWritePtr, vertices.data(), vertices.size_bytes());
        list_->_VtxWritePtr += n_vtx;
        ImDrawIdx *idx = list_->_IdxWritePtr;
        for (ImDrawIdx i : indices)
            *idx++ = static_cast<ImDrawIdx>(i + shift);
        list_->_IdxWritePtr = idx;
        list_->_VtxCurrentIdx += static_cast<unsigned>(n_vtx);
    }
    count(colour, before);
}

void Painter::disc(ImVec2 centre, float radius, ImU32 fill) {
    if (!finite(centre) || !(radius > 0) || !std::isfinite(radius))
        return;
    int before = list_->VtxBuffer.Size;
    const int segments = auto_segments_fit(radius) ? 0 : explicit_segments(*list_, radius);
    list_->AddCircleFilled(centre, radius, fill, segments);
    count(fill, before);
}

void Painter::arrow(ImVec2 from, ImVec2 to, Stroke s, float head) {
    if (!finite(from) || !finite(to))
        return;
    float len = dist(from, to);
    int before = list_->VtxBuffer.Size;
    list_->AddLine(from, to, s.colour, s.width);
    if (len > 0 && head > 0) {
        ImVec2 d{(to.x - from.x) / len, (to.y - from.y) / len};
        // The head's sides 25° off the shaft.
        const float c = std::cos(0.436f), sn = std::sin(0.436f);
        ImVec2 l{-(d.x * c - d.y * sn), -(d.x * sn + d.y * c)};
        ImVec2 r{-(d.x * c + d.y * sn), -(-d.x * sn + d.y * c)};
        ImVec2 side[3] = {
            {to.x + l.x * head, to.y + l.y * head}, to, {to.x + r.x * head, to.y + r.y * head}};
        list_->AddPolyline(side, 3, s.colour, ImDrawFlags_None, s.width);
    }
    count(s.colour, before);
}

void Painter::box(ImVec2 min, ImVec2 max, float rounding, std::optional<ImU32> fill,
                  std::optional<Stroke> border) {
    if (!finite(min) || !finite(max) || !std::isfinite(rounding))
        return;
    // Corners rounded by less than the table's least radius are drawn square
    // (they would be within a millionth of a point of it); those above it
    // with segments given.
    if (fill) {
        int before = list_->VtxBuffer.Size;
        const float r = corner_radius(min, max, rounding);
        if (r <= 0 || auto_segments_fit(r)) {
            list_->AddRectFilled(min, max, *fill, rounding);
        } else if (r < 1) {
            list_->AddRectFilled(min, max, *fill, 0.0f);
        } else {
            rounded_box_path(*list_, min, max, r);
            list_->PathFillConvex(*fill);
        }
        count(*fill, before);
    }
    if (border) {
        int before = list_->VtxBuffer.Size;
        // ImGui strokes a box's outline half a point inside its corners.
        const ImVec2 a{min.x + 0.5f, min.y + 0.5f}, b{max.x - 0.5f, max.y - 0.5f};
        const float r = corner_radius(a, b, rounding);
        if (r <= 0 || auto_segments_fit(r)) {
            list_->AddRect(min, max, border->colour, rounding, ImDrawFlags_None, border->width);
        } else if (r < 1) {
            list_->AddRect(min, max, border->colour, 0.0f, ImDrawFlags_None, border->width);
        } else {
            rounded_box_path(*list_, a, b, r);
            list_->PathStroke(border->colour, ImDrawFlags_Closed, border->width);
        }
        count(border->colour, before);
    }
}

void Painter::convex(std::span<const ImVec2> points, ImU32 fill) {
    if (points.size() < 3 || !std::all_of(points.begin(), points.end(), finite))
        return;
    int before = list_->VtxBuffer.Size;
    list_->AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), fill);
    count(fill, before);
}

void Painter::mesh(std::span<const ImVec2> points, std::span<const std::uint32_t> triangles,
                   ImU32 fill) {
    std::size_t n_tri = triangles.size() / 3;
    if (n_tri == 0)
        return;
    const ImVec2 uv = list_->_Data->TexUvWhitePixel;
    int before = list_->VtxBuffer.Size;
    constexpr std::size_t kMaxVtx = 65535;
    if (points.size() <= kMaxVtx) {
        for (std::size_t i = 0; i < n_tri * 3; ++i)
            if (triangles[i] >= points.size())
                return;
        list_->PrimReserve(static_cast<int>(n_tri * 3), static_cast<int>(points.size()));
        auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
        for (ImVec2 p : points)
            *list_->_VtxWritePtr++ = ImDrawVert{p, uv, fill};
        for (std::size_t i = 0; i < n_tri * 3; ++i)
            *list_->_IdxWritePtr++ = static_cast<ImDrawIdx>(base + triangles[i]);
        list_->_VtxCurrentIdx += static_cast<unsigned int>(points.size());
    } else {
        // In parts of at most 65,535 vertices, each part's triangles
        // indexing its own copy of the vertices they use.
        std::vector<std::uint32_t> local(points.size(), UINT32_MAX);
        std::vector<std::uint32_t> used, idx;
        auto flush = [&] {
            if (idx.empty())
                return;
            list_->PrimReserve(static_cast<int>(idx.size()), static_cast<int>(used.size()));
            auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
            for (std::uint32_t v : used) {
                *list_->_VtxWritePtr++ = ImDrawVert{points[v], uv, fill};
                local[v] = UINT32_MAX;
            }
            for (std::uint32_t i : idx)
                *list_->_IdxWritePtr++ = static_cast<ImDrawIdx>(base + i);
            list_->_VtxCurrentIdx += static_cast<unsigned int>(used.size());
            used.clear();
            idx.clear();
        };
        for (std::size_t t = 0; t < n_tri; ++t) {
            if (used.size() + 3 > kMaxVtx)
                flush();
            bool ok = true;
            for (int k = 0; k < 3; ++k)
                ok = ok && triangles[t * 3 + k] < points.size();
            if (!ok)
                continue;
            for (int k = 0; k < 3; ++k) {
                std::uint32_t v = triangles[t * 3 + k];
                if (local[v] == UINT32_MAX) {
                    local[v] = static_cast<std::uint32_t>(used.size());
                    used.push_back(v);
                }
                idx.push_back(local[v]);
            }
        }
        flush();
    }
    count(fill, before);
}

ImVec2 Painter::text_size(std::string_view text, const TextStyle &style) const {
    ImFont *font = style.font ? style.font : ImGui::GetFont();
    return font->CalcTextSizeA(style.size, FLT_MAX, 0, text.data(), text.data() + text.size());
}

void Painter::text(ImVec2 at, std::string_view text, const TextStyle &style) {
    if (text.empty() || !finite(at))
        return;
    ImFont *font = style.font ? style.font : ImGui::GetFont();
    ImVec2 size = text_size(text, style);
    ImVec2 top_left{at.x - style.anchor.x * size.x, at.y - style.anchor.y * size.y};
    int before = list_->VtxBuffer.Size;
    // No clipping here: a turned text may reach where the upright one would not.
    const ImVec4 clip{-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX};
    font->RenderText(list_, style.size, top_left, style.colour, clip, text.data(),
                     text.data() + text.size());
    ImDrawVert *v = list_->VtxBuffer.Data + before;
    ImDrawVert *end = list_->VtxBuffer.Data + list_->VtxBuffer.Size;
    if (style.italic) {
        // A slant of about 12°, leaning right from the baseline.
        float base = top_left.y + size.y;
        for (ImDrawVert *p = v; p != end; ++p)
            p->pos.x += (base - p->pos.y) * 0.21f;
    }
    if (style.angle_deg != 0 && std::isfinite(style.angle_deg)) {
        float a = style.angle_deg * 3.14159265358979f / 180.0f;
        float c = std::cos(a), s = std::sin(a);
        for (ImDrawVert *p = v; p != end; ++p) {
            float x = p->pos.x - at.x, y = p->pos.y - at.y;
            p->pos = {at.x + x * c - y * s, at.y + x * s + y * c};
        }
    }
    if (list_->VtxBuffer.Size != before)
        count(style.colour, before);
    if (counts_ && counts_->with_texts) {
        counts_->texts.emplace_back(layer_, text);
        counts_->text_boxes.push_back(
            {top_left, ImVec2{top_left.x + size.x, top_left.y + size.y}});
    }
}

bool Painter::image(std::string_view key, const TextureImage &img,
                    const std::array<ImVec2, 4> &quad, ImU32 tint) {
    if (!textures_ || !std::all_of(quad.begin(), quad.end(), finite))
        return false;
    auto tex = textures_->get(key, img);
    if (!tex)
        return false;
    int before = list_->VtxBuffer.Size;
    list_->AddImageQuad(*tex, quad[0], quad[1], quad[2], quad[3], {0, 0}, {1, 0}, {1, 1}, {0, 1},
                        tint);
    count(tint, before);
    return true;
}

void Painter::split(int channels) {
    splitter_.Split(list_, channels);
}
void Painter::channel(int k) {
    splitter_.SetCurrentChannel(list_, k);
}
void Painter::merge() {
    splitter_.Merge(list_);
}

} // namespace cv::gui::ui

namespace cv::gui::shapes {
namespace {

float cross(ImVec2 a, ImVec2 b, ImVec2 c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

} // namespace

std::vector<std::uint32_t> ear_clip(std::span<const ImVec2> pts) {
    std::vector<std::uint32_t> tris;
    const std::size_t n = pts.size();
    if (n < 3)
        return tris;
    float s = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ImVec2 a = pts[i], b = pts[(i + 1) % n];
        s += a.x * b.y - b.x * a.y;
    }
    std::vector<std::uint32_t> L(n);
    for (std::size_t i = 0; i < n; ++i)
        L[i] = static_cast<std::uint32_t>(i);
    if (s < 0)
        std::reverse(L.begin(), L.end());
    int ears = 0;
    while (L.size() > 3 && ears < 10000) {
        bool cut = false;
        for (std::size_t m = 0; m < L.size(); ++m) {
            std::uint32_t prev = L[(m + L.size() - 1) % L.size()], cur = L[m],
                          next = L[(m + 1) % L.size()];
            ImVec2 a = pts[prev], b = pts[cur], c = pts[next];
            if (!(cross(a, b, c) > 0))
                continue;
            bool blocked = false;
            for (std::uint32_t w : L) {
                if (w == prev || w == cur || w == next)
                    continue;
                ImVec2 p = pts[w];
                if (cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0) {
                    blocked = true;
                    break;
                }
            }
            if (blocked)
                continue;
            tris.insert(tris.end(), {prev, cur, next});
            L.erase(L.begin() + static_cast<std::ptrdiff_t>(m));
            ++ears;
            cut = true;
            break;
        }
        if (!cut)
            break;
    }
    if (L.size() == 3)
        tris.insert(tris.end(), {L[0], L[1], L[2]});
    return tris;
}

void fill_polygon(ui::Painter &painter, std::span<const ImVec2> points, ImU32 colour) {
    if (points.size() < 3 || !std::all_of(points.begin(), points.end(), [](ImVec2 p) {
            return std::isfinite(p.x) && std::isfinite(p.y);
        }))
        return;
    auto tris = ear_clip(points);
    painter.mesh(points, tris, colour);
}

} // namespace cv::gui::shapes
