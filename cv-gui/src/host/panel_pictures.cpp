#include "host/panel_pictures.hpp"

#include <algorithm>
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
                           ImU32 ground, std::uint64_t textures_serial, const DrawnAt &drawn_at) {
    pictured_ = 0;
    showed_below_ = false;
    const int width = static_cast<int>(std::lround(frame.DisplaySize.x * frame.FramebufferScale.x));
    const int height = static_cast<int>(std::lround(frame.DisplaySize.y * frame.FramebufferScale.y));
    const ImTextureID font = ImGui::GetIO().Fonts->TexID;
    if (panels.empty() || !target(width, height)) {
        ImGui_ImplOpenGL3_RenderDrawData(const_cast<ImDrawData *>(&frame));
        return;
    }
    // Whatever a picture may show that is not in the lists' bytes.
    if (ground != ground_ || textures_serial != serial_ || font != font_) {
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
        const bool same = k.rect.x == group->rect.x && k.rect.y == group->rect.y &&
                          k.rect.z == group->rect.z && k.rect.w == group->rect.w && same_lists(k, lists);
        if (!same) {
            // Changed (or new): drawn as it is, and kept to compare with
            // the next frame.
            k = Kept{};
            k.rect = group->rect;
            keep_lists(k, lists);
            shown.insert(shown.end(), lists.begin(), lists.end());
            continue;
        }
        // Unchanged for a second frame: into the picture once, then shown
        // from it.
        if (!k.pictured) {
            draw_into_picture(frame, lists, group->rect, ground);
            k.pictured = true;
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
    ImGui_ImplOpenGL3_RenderDrawData(&data);
    // The cut lists whole again, as the frame made them.
    for (auto &[list, commands] : cut_)
        list->CmdBuffer.swap(commands);
    cut_.clear();
}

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
    quad->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture_)));
    quad->PrimReserve(6, 4);
    quad->PrimRectUV(a, b, ImVec2(u(a.x), w(a.y)), ImVec2(u(b.x), w(b.y)), IM_COL32_WHITE);
    quad->PopTextureID();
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

bool render_frame(PanelPictures &pictures, const GlTextures &textures, int width, int height,
                  bool skip_unchanged) {
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    const ImU32 ground = ImGui::ColorConvertFloat4ToU32(ImVec4(bg.x, bg.y, bg.z, 1.0f));
    const ImDrawData &frame = *ImGui::GetDrawData();
    // The canvas's pictures count too: one drawn anew keeps its texture's id.
    const std::uint64_t serial = textures.changes() + textures.pictures_drawn();
    if (skip_unchanged && pictures.unchanged(frame, ground, serial))
        return false;
    glViewport(0, 0, width, height);
    glClearColor(bg.x, bg.y, bg.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    pictures.render(frame, ui::context().panels.windows(), ground, textures.changes(),
                    [&textures](ImTextureID t) { return textures.drawn_at(t); });
    return true;
}

} // namespace cv::gui
