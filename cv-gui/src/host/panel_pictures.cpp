#include "host/panel_pictures.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#define GL_GLEXT_PROTOTYPES
#include <GLFW/glfw3.h>
#include <GL/glext.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include "host/gl_textures.hpp"
#include "ui/core/context.hpp"

namespace cv::gui {
namespace {

// Rectangles as ImGui's clip rectangles: x0, y0, x1, y1.
bool holds(const ImVec4 &outer, const ImVec4 &inner) {
    constexpr float kSlack = 0.5f;
    return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
           inner.z <= outer.z + kSlack && inner.w <= outer.w + kSlack;
}

bool overlap(const ImVec4 &a, const ImVec4 &b) {
    return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w;
}

bool empty(const ImVec4 &r) {
    return r.z <= r.x || r.w <= r.y;
}

// What a list draws on: the union of its commands' clip rectangles, of
// its first `commands` ones when given.
ImVec4 reach(const ImDrawList &list, int commands = -1) {
    ImVec4 r(1e30f, 1e30f, -1e30f, -1e30f);
    const int end = commands < 0 ? list.CmdBuffer.Size : std::min(commands, list.CmdBuffer.Size);
    for (int i = 0; i < end; ++i) {
        const ImDrawCmd &cmd = list.CmdBuffer[i];
        if (cmd.ElemCount == 0 && !cmd.UserCallback)
            continue;
        r.x = std::min(r.x, cmd.ClipRect.x);
        r.y = std::min(r.y, cmd.ClipRect.y);
        r.z = std::max(r.z, cmd.ClipRect.z);
        r.w = std::max(r.w, cmd.ClipRect.w);
    }
    return r;
}

bool same_command(const ImDrawCmd &a, const ImDrawCmd &b) {
    return a.ClipRect.x == b.ClipRect.x && a.ClipRect.y == b.ClipRect.y &&
           a.ClipRect.z == b.ClipRect.z && a.ClipRect.w == b.ClipRect.w &&
           a.TextureId == b.TextureId && a.VtxOffset == b.VtxOffset &&
           a.IdxOffset == b.IdxOffset && a.ElemCount == b.ElemCount &&
           a.UserCallback == b.UserCallback && a.UserCallbackData == b.UserCallbackData;
}

// All the lists of a frame.
std::span<ImDrawList *const> all_lists(const ImDrawData &frame) {
    return {frame.CmdLists, static_cast<std::size_t>(std::max(frame.CmdListsCount, 0))};
}

// Edges between pixels would leave a pixel to two panels.
bool on_pixels(const ImVec4 &r, ImVec2 scale) {
    const auto whole = [](float v) { return std::abs(v - std::round(v)) < 1e-3f; };
    return whole(r.x * scale.x) && whole(r.z * scale.x) && whole(r.y * scale.y) &&
           whole(r.w * scale.y);
}

// Past this many vertices below its mark a list is drawn as it is: its
// kept layers show their vertices (a pan between whole pixels, a zoom
// under way), which change every frame, and keeping them to compare would
// cost more than it saves.
constexpr int kMostBelowVertices = 1 << 17;

// A panel's window with its child windows, as consecutive lists of the frame.
struct Group {
    ImGuiID id = 0;
    ImVec4 rect{};
    int first = 0, count = 0;
    bool split = false; // its lists are not consecutive: never kept
};

// ImGui's OpenGL 3 renderer's scissor for `clip` in a framebuffer `fb_h`
// pixels high, with its arithmetic (float, truncated toward zero); rows
// from the top.
PixelRect scissor_of(const ImVec4 &clip, ImVec2 pos, ImVec2 scale, int fb_h) {
    const ImVec2 lo((clip.x - pos.x) * scale.x, (clip.y - pos.y) * scale.y);
    const ImVec2 hi((clip.z - pos.x) * scale.x, (clip.w - pos.y) * scale.y);
    if (hi.x <= lo.x || hi.y <= lo.y)
        return {};
    const auto x = static_cast<int>(lo.x), y = static_cast<int>(static_cast<float>(fb_h) - hi.y);
    const auto w = static_cast<int>(hi.x - lo.x), h = static_cast<int>(hi.y - lo.y);
    return {x, fb_h - y - h, x + w, fb_h - y};
}

PixelRect meet(const PixelRect &a, const PixelRect &b) {
    const PixelRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return r.empty() ? PixelRect{} : r;
}

PixelRect unite(const PixelRect &a, const PixelRect &b) {
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The pixels `cmd`'s triangles may cover: the bounds of the vertices it
// draws, a pixel wider on each side, within its scissor.
PixelRect covered(const ImDrawCmd &cmd, const ImDrawVert *vertices, const ImDrawIdx *indices, ImVec2 pos,
                  ImVec2 scale, int fb_h) {
    if (cmd.ElemCount == 0 || cmd.UserCallback)
        return {};
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    const ImDrawVert *v = vertices + cmd.VtxOffset;
    const ImDrawIdx *x = indices + cmd.IdxOffset;
    for (unsigned k = 0; k < cmd.ElemCount; ++k) {
        const ImVec2 p = v[x[k]].pos;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    const auto px = [](float f) { return static_cast<int>(std::clamp(f, -1e6f, 1e6f)); };
    const PixelRect bounds{px(std::floor((x0 - pos.x) * scale.x)) - 1, px(std::floor((y0 - pos.y) * scale.y)) - 1,
                           px(std::ceil((x1 - pos.x) * scale.x)) + 1, px(std::ceil((y1 - pos.y) * scale.y)) + 1};
    return meet(bounds, scissor_of(cmd.ClipRect, pos, scale, fb_h));
}

// Whether two commands draw the same triangles (their vertices compared
// through their indices, which shift when an earlier command of the list
// grew) with the same clip, texture and callback. A mark below a kept part
// draws nothing: its count of the vertices before it does not matter.
bool same_drawing(const ImDrawCmd &a, const ImDrawVert *av, const ImDrawIdx *ax, const ImDrawCmd &b,
                  const ImDrawVert *bv, const ImDrawIdx *bx) {
    if (a.ClipRect.x != b.ClipRect.x || a.ClipRect.y != b.ClipRect.y || a.ClipRect.z != b.ClipRect.z ||
        a.ClipRect.w != b.ClipRect.w || a.TextureId != b.TextureId || a.ElemCount != b.ElemCount ||
        a.UserCallback != b.UserCallback)
        return false;
    if (a.UserCallback)
        return a.UserCallback == kept_below_mark || a.UserCallbackData == b.UserCallbackData;
    const ImDrawVert *va = av + a.VtxOffset, *vb = bv + b.VtxOffset;
    const ImDrawIdx *xa = ax + a.IdxOffset, *xb = bx + b.IdxOffset;
    for (unsigned k = 0; k < a.ElemCount; ++k)
        if (std::memcmp(va + xa[k], vb + xb[k], sizeof(ImDrawVert)) != 0)
            return false;
    return true;
}

// The rectangles a part of the framebuffer can be drawn in exactly as the
// whole: a clip rectangle given in whole pixels comes out of the
// renderer's float arithmetic as those pixels.
bool clips_exactly(const ImDrawData &frame) {
    const ImVec2 pos = frame.DisplayPos, scale = frame.FramebufferScale;
    const auto power = [](float s) { return s == 1.0f || s == 2.0f || s == 4.0f; };
    return power(scale.x) && power(scale.y) && pos.x == std::round(pos.x) && pos.y == std::round(pos.y);
}

// Each command of `lists` clipped to `only` (the renderer's own scissor
// met with it, given back in points), its clip rectangle as it was pushed
// onto `saved`.
void clip_lists(std::span<ImDrawList *const> lists, const ImDrawData &frame, const PixelRect &only,
                std::vector<ImVec4> &saved) {
    const ImVec2 pos = frame.DisplayPos, scale = frame.FramebufferScale;
    const auto fb_h = static_cast<int>(frame.DisplaySize.y * scale.y);
    for (ImDrawList *l : lists)
        for (ImDrawCmd &cmd : l->CmdBuffer) {
            saved.push_back(cmd.ClipRect);
            const PixelRect r = meet(scissor_of(cmd.ClipRect, pos, scale, fb_h), only);
            cmd.ClipRect = r.empty() ? ImVec4(0, 0, 0, 0)
                                     : ImVec4(static_cast<float>(r.x0) / scale.x + pos.x,
                                              static_cast<float>(r.y0) / scale.y + pos.y,
                                              static_cast<float>(r.x1) / scale.x + pos.x,
                                              static_cast<float>(r.y1) / scale.y + pos.y);
        }
}

void unclip_lists(std::span<ImDrawList *const> lists, const std::vector<ImVec4> &saved) {
    std::size_t n = 0;
    for (ImDrawList *l : lists)
        for (ImDrawCmd &cmd : l->CmdBuffer)
            cmd.ClipRect = saved[n++];
}

// `data` rendered, only within `only` when given.
void render_within(ImDrawData &data, const PixelRect *only) {
    const std::span<ImDrawList *const> lists = all_lists(data);
    std::vector<ImVec4> saved;
    if (only)
        clip_lists(lists, data, *only, saved);
    ImGui_ImplOpenGL3_RenderDrawData(&data);
    if (only)
        unclip_lists(lists, saved);
}

} // namespace

PanelPictures::~PanelPictures() {
    release();
}

void PanelPictures::release() {
    if (framebuffer_)
        glDeleteFramebuffers(1, &framebuffer_);
    if (texture_)
        glDeleteTextures(1, &texture_);
    framebuffer_ = texture_ = 0;
    width_ = height_ = 0;
    kept_.clear();
    below_.reset();
    pending_.clear();
}

bool PanelPictures::same_lists(const Kept &k, std::span<ImDrawList *const> lists) {
    if (k.sizes.size() != 3 * lists.size())
        return false;
    std::size_t v = 0, x = 0, c = 0;
    for (std::size_t n = 0; n < lists.size(); ++n) {
        const ImDrawList &l = *lists[n];
        const bool same = k.sizes[3 * n] == l.VtxBuffer.Size && k.sizes[3 * n + 1] == l.IdxBuffer.Size &&
                          k.sizes[3 * n + 2] == l.CmdBuffer.Size &&
                          std::memcmp(k.vertices.data() + v, l.VtxBuffer.Data,
                                      sizeof(ImDrawVert) * static_cast<std::size_t>(l.VtxBuffer.Size)) == 0 &&
                          std::memcmp(k.indices.data() + x, l.IdxBuffer.Data,
                                      sizeof(ImDrawIdx) * static_cast<std::size_t>(l.IdxBuffer.Size)) == 0 &&
                          std::equal(l.CmdBuffer.begin(), l.CmdBuffer.end(),
                                     k.commands.begin() + static_cast<std::ptrdiff_t>(c), same_command);
        if (!same)
            return false;
        v += static_cast<std::size_t>(l.VtxBuffer.Size);
        x += static_cast<std::size_t>(l.IdxBuffer.Size);
        c += static_cast<std::size_t>(l.CmdBuffer.Size);
    }
    return true;
}

std::vector<std::uint64_t> PanelPictures::textures_at(std::span<ImDrawList *const> lists,
                                                      const DrawnAt &drawn_at) {
    std::vector<std::uint64_t> at;
    if (!drawn_at)
        return at;
    for (const ImDrawList *l : lists)
        for (const ImDrawCmd &cmd : l->CmdBuffer)
            at.push_back(drawn_at(cmd.TextureId));
    return at;
}

void PanelPictures::keep_lists(Kept &k, std::span<ImDrawList *const> lists) {
    for (const ImDrawList *l : lists) {
        k.vertices.insert(k.vertices.end(), l->VtxBuffer.begin(), l->VtxBuffer.end());
        k.indices.insert(k.indices.end(), l->IdxBuffer.begin(), l->IdxBuffer.end());
        k.commands.insert(k.commands.end(), l->CmdBuffer.begin(), l->CmdBuffer.end());
        k.sizes.insert(k.sizes.end(), {l->VtxBuffer.Size, l->IdxBuffer.Size, l->CmdBuffer.Size});
    }
}

bool PanelPictures::target(int width, int height) {
    if (texture_ && width == width_ && height == height_)
        return true;
    release();
    if (width <= 0 || height <= 0)
        return false;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (width > largest || height > largest)
        return false;
    glGenTextures(1, &texture_);
    glGenFramebuffers(1, &framebuffer_);
    if (!texture_ || !framebuffer_) {
        release();
        return false;
    }
    // Shown texel for pixel, at the texels' centres.
    allocate_target(texture_, width, height, GL_NEAREST);
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    if (!complete) {
        release();
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

void PanelPictures::draw_into_picture(const ImDrawData &frame, std::span<ImDrawList *const> lists,
                                      const ImVec4 &rect, ImU32 ground) {
    GLint framebuffer = 0, viewport[4] = {}, scissor_box[4] = {};
    GLfloat clear[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor_box);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);

    // The panel's rectangle cleared to the window's ground (rows from the
    // bottom), then its lists with the frame's projection: the pixels come
    // out as the screen's.
    const ImVec2 pos = frame.DisplayPos, scale = frame.FramebufferScale;
    const auto x0 = static_cast<GLint>(std::floor((rect.x - pos.x) * scale.x));
    const auto x1 = static_cast<GLint>(std::ceil((rect.z - pos.x) * scale.x));
    const auto y0 = static_cast<GLint>(std::floor(height_ - (rect.w - pos.y) * scale.y));
    const auto y1 = static_cast<GLint>(std::ceil(height_ - (rect.y - pos.y) * scale.y));
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
    const ImVec4 g = ImGui::ColorConvertU32ToFloat4(ground);
    glClearColor(g.x, g.y, g.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    ImDrawData data;
    data.Valid = true;
    data.CmdLists = const_cast<ImDrawList **>(lists.data());
    data.CmdListsCount = static_cast<int>(lists.size());
    for (const ImDrawList *l : lists) {
        data.TotalVtxCount += l->VtxBuffer.Size;
        data.TotalIdxCount += l->IdxBuffer.Size;
    }
    data.DisplayPos = frame.DisplayPos;
    data.DisplaySize = frame.DisplaySize;
    data.FramebufferScale = frame.FramebufferScale;
    ImGui_ImplOpenGL3_RenderDrawData(&data);

    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glScissor(scissor_box[0], scissor_box[1], scissor_box[2], scissor_box[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (!scissor)
        glDisable(GL_SCISSOR_TEST);
}

void PanelPictures::render(const ImDrawData &frame, std::span<const ImGuiID> panels,
                           ImU32 ground, std::uint64_t textures_serial, const DrawnAt &drawn_at,
                           const PixelRect *only) {
    pictured_ = 0;
    showed_below_ = false;
    pending_.clear();
    pending_frame_ = ImGui::GetFrameCount();
    pending_pos_ = frame.DisplayPos;
    pending_size_ = frame.DisplaySize;
    pending_scale_ = frame.FramebufferScale;
    const int width = static_cast<int>(std::lround(frame.DisplaySize.x * frame.FramebufferScale.x));
    const int height = static_cast<int>(std::lround(frame.DisplaySize.y * frame.FramebufferScale.y));
    const ImTextureID font = ImGui::GetIO().Fonts->TexID;
    if (panels.empty() || !target(width, height)) {
        render_within(const_cast<ImDrawData &>(frame), only);
        return;
    }
    // Whatever a picture may show that is not in the lists' bytes. With
    // `drawn_at`, each kept panel holds its textures' counts instead of
    // the serial: a new plan's ground image leaves the panels' pictures.
    if (ground != ground_ || (!drawn_at && textures_serial != serial_) || font != font_) {
        kept_.clear();
        below_.reset();
        ground_ = ground;
        serial_ = textures_serial;
        font_ = font;
    }

    // Each list's window, and so its panel.
    std::map<const ImDrawList *, const ImGuiWindow *> owner;
    for (const ImGuiWindow *w : GImGui->Windows)
        if (w->DrawList)
            owner[w->DrawList] = w;
    std::map<ImGuiID, Group> groups;
    for (ImGuiID id : panels)
        if (const ImGuiWindow *w = ImGui::FindWindowByID(id))
            groups[id] = Group{id, ImVec4(w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)};
    std::vector<const Group *> of(static_cast<std::size_t>(frame.CmdListsCount), nullptr);
    for (int i = 0; i < frame.CmdListsCount; ++i) {
        const auto it = owner.find(frame.CmdLists[i]);
        if (it == owner.end())
            continue;
        const auto g = groups.find(it->second->RootWindow ? it->second->RootWindow->ID : 0);
        if (g == groups.end())
            continue;
        Group &group = g->second;
        if (group.count == 0)
            group.first = i;
        else if (group.first + group.count != i)
            group.split = true;
        group.count += 1;
        of[static_cast<std::size_t>(i)] = &group;
    }

    std::size_t quads = 0;
    std::vector<ImDrawList *> shown;
    shown.reserve(static_cast<std::size_t>(frame.CmdListsCount));
    std::vector<ImVec4> before; // what the lists drawn so far reach
    int i = 0;
    while (i < frame.CmdListsCount) {
        ImDrawList *list = frame.CmdLists[i];
        const Group *group = of[static_cast<std::size_t>(i)];
        if (!group || group->split) {
            if (group)
                kept_.erase(group->id);
            show_list(frame, list, before, ground, shown, quads, drawn_at);
            before.push_back(reach(*list));
            ++i;
            continue;
        }
        const std::span<ImDrawList *const> lists(frame.CmdLists + i,
                                                 static_cast<std::size_t>(group->count));
        i += group->count;

        // Whether the panel can be a picture: nothing under it but the
        // ground, nothing of it outside it, no callbacks.
        bool keepable = !empty(group->rect) && on_pixels(group->rect, frame.FramebufferScale);
        for (const ImVec4 &r : before)
            keepable = keepable && (empty(r) || !overlap(r, group->rect));
        for (const ImDrawList *l : lists)
            for (const ImDrawCmd &cmd : l->CmdBuffer)
                keepable = keepable && !cmd.UserCallback &&
                           (cmd.ElemCount == 0 || holds(group->rect, cmd.ClipRect));
        const std::size_t before_group = before.size();
        for (const ImDrawList *l : lists)
            before.push_back(reach(*l));
        if (!keepable) {
            kept_.erase(group->id);
            // Each list over what the frame drew before it, its group's too.
            for (std::size_t n = 0; n < lists.size(); ++n)
                show_list(frame, lists[n], std::span<const ImVec4>(before.data(), before_group + n), ground,
                          shown, quads, drawn_at);
            continue;
        }

        // The same as the last frame drew?
        Kept &k = kept_[group->id];
        std::vector<std::uint64_t> at = textures_at(lists, drawn_at);
        const bool same = k.rect.x == group->rect.x && k.rect.y == group->rect.y &&
                          k.rect.z == group->rect.z && k.rect.w == group->rect.w && k.at == at &&
                          same_lists(k, lists);
        if (!same) {
            // Changed (or new): drawn as it is, and kept to compare with
            // the next frame.
            k = Kept{};
            k.rect = group->rect;
            k.at = std::move(at);
            keep_lists(k, lists);
            shown.insert(shown.end(), lists.begin(), lists.end());
            continue;
        }
        // Unchanged for a second frame: shown by its shapes once more and
        // drawn into the picture after the frame shows, then shown from it.
        if (!k.pictured) {
            pending_.push_back(Pending{group->id, std::vector<ImDrawList *>(lists.begin(), lists.end()), group->rect});
            shown.insert(shown.end(), lists.begin(), lists.end());
            continue;
        }
        shown.push_back(quad(frame, group->rect, quads));
        ++pictured_;
    }

    // Panels gone this frame leave no kept lists behind.
    for (auto it = kept_.begin(); it != kept_.end();)
        it = groups.count(it->first) ? std::next(it) : kept_.erase(it);

    ImDrawData data = frame;
    data.CmdLists = shown.data();
    data.CmdListsCount = static_cast<int>(shown.size());
    data.TotalVtxCount = data.TotalIdxCount = 0;
    for (const ImDrawList *l : shown) {
        data.TotalVtxCount += l->VtxBuffer.Size;
        data.TotalIdxCount += l->IdxBuffer.Size;
    }
    render_within(data, only);
    // The cut lists whole again, as the frame made them.
    for (auto &[list, commands] : cut_)
        list->CmdBuffer.swap(commands);
    cut_.clear();
}

void PanelPictures::draw_pending() {
    // Lists of an earlier frame are gone with it.
    if (pending_frame_ != ImGui::GetFrameCount() || !texture_) {
        pending_.clear();
        return;
    }
    ImDrawData frame;
    frame.DisplayPos = pending_pos_;
    frame.DisplaySize = pending_size_;
    frame.FramebufferScale = pending_scale_;
    for (const Pending &p : pending_) {
        const auto k = kept_.find(p.id);
        if (k == kept_.end() || k->second.pictured)
            continue;
        draw_into_picture(frame, p.lists, p.rect, ground_);
        k->second.pictured = true;
    }
    pending_.clear();
}

namespace {

// The picture holds opaque pixels (each panel drawn over the window's
// ground), so blending it over the frame gives its own pixels: without
// blending, the renderer writes them without reading the frame's.
void copy_unblended(const ImDrawList *, const ImDrawCmd *) {
    glDisable(GL_BLEND);
}

} // namespace

ImDrawList *PanelPictures::quad(const ImDrawData &frame, const ImVec4 &rect, std::size_t &quads) {
    const ImVec2 pos = frame.DisplayPos, scale = frame.FramebufferScale;
    const auto u = [&](float px) { return (px - pos.x) * scale.x / static_cast<float>(width_); };
    const auto w = [&](float py) { return 1.0f - (py - pos.y) * scale.y / static_cast<float>(height_); };
    if (quads == quads_.size())
        quads_.push_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
    ImDrawList *quad = quads_[quads++].get();
    quad->_ResetForNewFrame();
    const ImVec2 a(rect.x, rect.y), b(rect.z, rect.w);
    quad->PushClipRect(a, b);
    quad->AddCallback(copy_unblended, nullptr);
    quad->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture_)));
    quad->PrimReserve(6, 4);
    quad->PrimRectUV(a, b, ImVec2(u(a.x), w(a.y)), ImVec2(u(b.x), w(b.y)), IM_COL32_WHITE);
    quad->PopTextureID();
    quad->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    quad->PopClipRect();
    return quad;
}

void PanelPictures::show_list(const ImDrawData &frame, ImDrawList *list, std::span<const ImVec4> before,
                              ImU32 ground, std::vector<ImDrawList *> &shown, std::size_t &quads,
                              const DrawnAt &drawn_at) {
    int mark = -1;
    for (int i = 0; i < list->CmdBuffer.Size && mark < 0; ++i)
        if (list->CmdBuffer[i].UserCallback == kept_below_mark)
            mark = i;
    if (mark < 0) {
        shown.push_back(list);
        return;
    }
    if (!below_ || below_->list != list)
        below_ = Below{list, {}, {}};
    Kept &k = below_->kept;

    // What lies below the mark: its commands, the vertices and indices they
    // draw, and where they draw.
    const ImDrawCmd &m = list->CmdBuffer[mark];
    const auto vertices = static_cast<int>(reinterpret_cast<std::uintptr_t>(m.UserCallbackData));
    const auto indices = static_cast<int>(m.IdxOffset);
    const ImVec4 rect = reach(*list, mark);
    bool usable = vertices >= 0 && vertices <= list->VtxBuffer.Size && vertices <= kMostBelowVertices &&
                  indices <= list->IdxBuffer.Size && !empty(rect) && on_pixels(rect, frame.FramebufferScale);
    for (const ImVec4 &r : before)
        usable = usable && (empty(r) || !overlap(r, rect));
    const auto vtx = static_cast<std::size_t>(std::max(vertices, 0)), idx = static_cast<std::size_t>(indices);
    const bool same = usable && k.sizes.size() == 3 && k.sizes[0] == vertices && k.sizes[1] == indices &&
                      k.sizes[2] == mark && k.rect.x == rect.x && k.rect.y == rect.y && k.rect.z == rect.z &&
                      k.rect.w == rect.w &&
                      std::memcmp(k.vertices.data(), list->VtxBuffer.Data, sizeof(ImDrawVert) * vtx) == 0 &&
                      std::memcmp(k.indices.data(), list->IdxBuffer.Data, sizeof(ImDrawIdx) * idx) == 0 &&
                      std::equal(list->CmdBuffer.begin(), list->CmdBuffer.begin() + mark, k.commands.begin(),
                                 same_command) &&
                      std::all_of(below_->drawn.begin(), below_->drawn.end(), [&](const auto &t) {
                          return !drawn_at || drawn_at(t.first) == t.second;
                      });
    if (!same) {
        // Changed, or new: kept (in the buffers of the last) to compare with
        // the next frame, and drawn as it is; a lone change after a rest
        // straight into the picture, shown from it.
        const bool lone = usable && below_->rested;
        below_->rested = false;
        k.pictured = false;
        k.sizes.clear();
        if (usable) {
            k.rect = rect;
            k.vertices.assign(list->VtxBuffer.Data, list->VtxBuffer.Data + vtx);
            k.indices.assign(list->IdxBuffer.Data, list->IdxBuffer.Data + idx);
            k.commands.assign(list->CmdBuffer.begin(), list->CmdBuffer.begin() + mark);
            k.sizes = {vertices, indices, mark};
            below_->drawn.clear();
            for (const ImDrawCmd &cmd : k.commands)
                if (std::none_of(below_->drawn.begin(), below_->drawn.end(),
                                 [&](const auto &t) { return t.first == cmd.TextureId; }))
                    below_->drawn.emplace_back(cmd.TextureId, drawn_at ? drawn_at(cmd.TextureId) : 0);
        }
        if (!lone) {
            shown.push_back(list);
            return;
        }
    } else {
        below_->rested = true;
    }
    // The same for a second frame, or a lone change: into the picture once,
    // then shown from it, the list's commands after the mark drawn over it.
    ImVector<ImDrawCmd> below, above;
    for (int i = 0; i < list->CmdBuffer.Size; ++i)
        (i < mark ? below : above).push_back(list->CmdBuffer[i]);
    if (!k.pictured) {
        list->CmdBuffer.swap(below);
        ImDrawList *const one[] = {list};
        draw_into_picture(frame, one, rect, ground);
        list->CmdBuffer.swap(below);
        k.pictured = true;
    }
    shown.push_back(quad(frame, rect, quads));
    showed_below_ = true;
    list->CmdBuffer.swap(above);
    cut_.emplace_back(list, std::move(above));
    shown.push_back(list);
}

bool PanelPictures::unchanged(const ImDrawData &frame, ImU32 ground,
                              std::uint64_t textures_serial) {
    const ImTextureID font = ImGui::GetIO().Fonts->TexID;
    bool same = last_frame_ && last_frame_->size.x == frame.DisplaySize.x &&
                last_frame_->size.y == frame.DisplaySize.y &&
                last_frame_->scale.x == frame.FramebufferScale.x &&
                last_frame_->scale.y == frame.FramebufferScale.y && last_frame_->ground == ground &&
                last_frame_->serial == textures_serial && last_frame_->font == font &&
                same_lists(last_frame_->lists, all_lists(frame));
    if (same)
        return true;
    // The buffers of the frame before are written over: a big frame's
    // fresh pages would cost more than copying into them.
    if (!last_frame_)
        last_frame_.emplace();
    Frame &f = *last_frame_;
    f.lists.vertices.clear();
    f.lists.indices.clear();
    f.lists.commands.clear();
    f.lists.sizes.clear();
    f.size = frame.DisplaySize;
    f.scale = frame.FramebufferScale;
    f.ground = ground;
    f.serial = textures_serial;
    f.font = font;
    keep_lists(f.lists, all_lists(frame));
    return false;
}

PixelRect PanelPictures::changed(const ImDrawData &frame, ImU32 ground, std::uint64_t textures_serial,
                                 const DrawnAt &drawn_at) {
    const ImTextureID font = ImGui::GetIO().Fonts->TexID;
    const ImVec2 pos = frame.DisplayPos, scale = frame.FramebufferScale;
    const auto fb_w = static_cast<int>(frame.DisplaySize.x * scale.x);
    const auto fb_h = static_cast<int>(frame.DisplaySize.y * scale.y);
    const PixelRect whole{0, 0, fb_w, fb_h};
    const auto at_of = [&](ImTextureID t) { return drawn_at ? drawn_at(t) : std::uint64_t{0}; };
    const std::span<ImDrawList *const> lists = all_lists(frame);
    Drawn now;
    for (std::size_t n = 0; n < lists.size(); ++n)
        for (int j = 0; j < lists[n]->CmdBuffer.Size; ++j) {
            const ImDrawCmd &cmd = lists[n]->CmdBuffer[j];
            now.at.push_back(at_of(cmd.TextureId));
            if (cmd.UserCallback && cmd.UserCallback != kept_below_mark)
                now.callbacks.emplace_back(static_cast<int>(n), j, cmd.UserCallback, cmd.UserCallbackData);
        }

    PixelRect out;
    const Drawn *last = last_drawn_ ? &*last_drawn_ : nullptr;
    // The lists whose callbacks differ from the last frame's, each drawn
    // anew where any of its commands, old or new, reaches. That holds only
    // for a list that leaves the renderer's state as it found it: its last
    // state-setting callback followed by a reset, so that the lists after
    // it draw as they did. A list that does not makes the whole frame new.
    std::vector<bool> restated; // empty while every list keeps its callbacks
    bool open_state = false;
    if (last && last->callbacks != now.callbacks) {
        const std::size_t count = std::max(last->frame.lists.sizes.size() / 3, lists.size());
        restated.assign(count, false);
        const auto of_list = [](const auto &callbacks, std::size_t n) {
            std::vector<std::tuple<int, ImDrawCallback, void *>> out;
            for (const auto &[list, j, callback, data] : callbacks)
                if (static_cast<std::size_t>(list) == n)
                    out.emplace_back(j, callback, data);
            return out;
        };
        const auto closed = [](const std::vector<std::tuple<int, ImDrawCallback, void *>> &callbacks) {
            bool set = false;
            for (const auto &[j, callback, data] : callbacks)
                if (callback == ImDrawCallback_ResetRenderState)
                    set = false;
                else if (callback != fill_opaque)
                    set = true;
            return !set;
        };
        for (std::size_t n = 0; n < count && !open_state; ++n) {
            const auto before = of_list(last->callbacks, n), after = of_list(now.callbacks, n);
            if (before == after)
                continue;
            restated[n] = true;
            open_state = !closed(before) || !closed(after);
        }
    }
    if (!last || last->frame.size.x != frame.DisplaySize.x || last->frame.size.y != frame.DisplaySize.y ||
        last->frame.scale.x != scale.x || last->frame.scale.y != scale.y || last->pos.x != pos.x ||
        last->pos.y != pos.y || last->frame.ground != ground ||
        (!drawn_at && last->frame.serial != textures_serial) || last->frame.font != font || open_state) {
        out = whole;
    } else {
        // Lists paired by their place in the frame: a pixel no pair of
        // differing lists reaches is drawn by the same commands in the
        // same order, with the same state, over the same ground.
        const Kept &old = last->frame.lists;
        const std::size_t old_lists = old.sizes.size() / 3;
        std::size_t v = 0, x = 0, c = 0, at = 0;
        for (std::size_t n = 0; n < std::max(old_lists, lists.size()) && out != whole; ++n) {
            const ImDrawList *l = n < lists.size() ? lists[n] : nullptr;
            const ImDrawVert *ov = old.vertices.data() + v;
            const ImDrawIdx *ox = old.indices.data() + x;
            const ImDrawCmd *oc = old.commands.data() + c;
            const std::uint64_t *oat = last->at.data() + c;
            const int commands = n < old_lists ? old.sizes[3 * n + 2] : 0;
            if (n < old_lists) {
                v += static_cast<std::size_t>(old.sizes[3 * n]);
                x += static_cast<std::size_t>(old.sizes[3 * n + 1]);
                c += static_cast<std::size_t>(commands);
            }
            const std::uint64_t *nat = now.at.data() + at;
            if (l)
                at += static_cast<std::size_t>(l->CmdBuffer.Size);
            if (!restated.empty() && restated[n]) {
                // Every command of the list, old and new; a callback may
                // draw within its clip (an opaque fill).
                const auto reaches = [&](const ImDrawCmd &cmd, const ImDrawVert *vs, const ImDrawIdx *xs) {
                    return cmd.UserCallback ? scissor_of(cmd.ClipRect, pos, scale, fb_h)
                                            : covered(cmd, vs, xs, pos, scale, fb_h);
                };
                for (int j = 0; j < commands; ++j)
                    out = unite(out, reaches(oc[j], ov, ox));
                if (l)
                    for (const ImDrawCmd &cmd : l->CmdBuffer)
                        out = unite(out, reaches(cmd, l->VtxBuffer.Data, l->IdxBuffer.Data));
                out = meet(out, whole);
                continue;
            }
            const bool same =
                l && n < old_lists && old.sizes[3 * n] == l->VtxBuffer.Size &&
                old.sizes[3 * n + 1] == l->IdxBuffer.Size && commands == l->CmdBuffer.Size &&
                std::equal(nat, nat + commands, oat) &&
                std::memcmp(ov, l->VtxBuffer.Data, sizeof(ImDrawVert) * static_cast<std::size_t>(l->VtxBuffer.Size)) ==
                    0 &&
                std::memcmp(ox, l->IdxBuffer.Data, sizeof(ImDrawIdx) * static_cast<std::size_t>(l->IdxBuffer.Size)) ==
                    0 &&
                std::equal(l->CmdBuffer.begin(), l->CmdBuffer.end(), oc, same_command);
            if (same)
                continue;
            const int now_commands = l ? l->CmdBuffer.Size : 0;
            for (int j = 0; j < std::max(commands, now_commands) && out != whole; ++j) {
                const ImDrawCmd *o = j < commands ? oc + j : nullptr;
                const ImDrawCmd *d = j < now_commands ? &l->CmdBuffer[j] : nullptr;
                if (o && d && oat[j] == nat[j] &&
                    same_drawing(*o, ov, ox, *d, l->VtxBuffer.Data, l->IdxBuffer.Data))
                    continue;
                if (o)
                    out = unite(out, covered(*o, ov, ox, pos, scale, fb_h));
                if (d)
                    out = unite(out, covered(*d, l->VtxBuffer.Data, l->IdxBuffer.Data, pos, scale, fb_h));
                out = meet(out, whole);
            }
        }
    }

    // This frame kept to compare with the next, in the buffers of the last.
    if (!last_drawn_)
        last_drawn_.emplace();
    Drawn &d = *last_drawn_;
    Kept &k = d.frame.lists;
    k.vertices.clear();
    k.indices.clear();
    k.commands.clear();
    k.sizes.clear();
    keep_lists(k, lists);
    d.frame.size = frame.DisplaySize;
    d.frame.scale = scale;
    d.frame.ground = ground;
    d.frame.serial = textures_serial;
    d.frame.font = font;
    d.pos = pos;
    d.at.swap(now.at);
    d.callbacks.swap(now.callbacks);
    return out;
}

bool render_frame(PanelPictures &pictures, const GlTextures &textures, int width, int height,
                  bool skip_unchanged, PixelRect *kept) {
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    const ImU32 ground = ImGui::ColorConvertFloat4ToU32(ImVec4(bg.x, bg.y, bg.z, 1.0f));
    const ImDrawData &frame = *ImGui::GetDrawData();
    const auto drawn_at = [&textures](ImTextureID t) { return textures.drawn_at(t); };
    const PixelRect whole{0, 0, width, height};
    PixelRect only = whole;
    if (kept) {
        // A picture drawn anew shows as the commands that show its texture.
        const PixelRect changed = pictures.changed(frame, ground, textures.changes(), drawn_at);
        if (skip_unchanged && changed.empty())
            return false;
        const bool exact = clips_exactly(frame) &&
                           static_cast<int>(frame.DisplaySize.x * frame.FramebufferScale.x) == width &&
                           static_cast<int>(frame.DisplaySize.y * frame.FramebufferScale.y) == height;
        if (skip_unchanged && exact)
            only = meet(changed, whole);
        *kept = only;
    } else {
        // The canvas's pictures count too: one drawn anew keeps its texture's id.
        const std::uint64_t serial = textures.changes() + textures.pictures_drawn();
        if (skip_unchanged && pictures.unchanged(frame, ground, serial))
            return false;
    }
    const bool part = only != whole;
    glViewport(0, 0, width, height);
    glClearColor(bg.x, bg.y, bg.z, 1.0f);
    if (part) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(only.x0, height - only.y1, only.x1 - only.x0, only.y1 - only.y0);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    if (part)
        glDisable(GL_SCISSOR_TEST);
    pictures.render(frame, ui::context().panels.windows(), ground, textures.changes(), drawn_at,
                    part ? &only : nullptr);
    return true;
}

} // namespace cv::gui
