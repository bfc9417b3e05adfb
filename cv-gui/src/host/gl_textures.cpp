#include "host/gl_textures.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <span>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#define GL_GLEXT_PROTOTYPES
#include <GLFW/glfw3.h>
#include <GL/glext.h>
#include <backends/imgui_impl_opengl3.h>

namespace cv::gui {
namespace {

// The vertices of a picture's list kept for the next one: a few moves'
// squares; a whole picture's are let go.
constexpr int kKeptVertices = 1 << 16;

// The draw data `render_list` renders, while it does; else ImGui's frame's.
const ImDrawData *g_rendering = nullptr;

void blend_premultiplied(const ImDrawList *, const ImDrawCmd *) {
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Whether the current context gives textures immutable storage (GL 4.2,
// or ARB_texture_storage).
bool has_texture_storage() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major > 4 || (major == 4 && minor >= 2))
        return true;
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; ++i) {
        const GLubyte *name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (name && std::strcmp(reinterpret_cast<const char *>(name), "GL_ARB_texture_storage") == 0)
            return true;
    }
    return false;
}

} // namespace

void render_list(ImDrawList &list, ImVec2 pos, ImVec2 size, float scale) {
    ImDrawList *lists[] = {&list};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.TotalVtxCount = list.VtxBuffer.Size;
    data.TotalIdxCount = list.IdxBuffer.Size;
    data.DisplayPos = pos;
    data.DisplaySize = size;
    data.FramebufferScale = ImVec2(scale, scale);
    const ImDrawData *outer = std::exchange(g_rendering, &data);
    ImGui_ImplOpenGL3_RenderDrawData(&data);
    g_rendering = outer;
}

void allocate_target(unsigned texture, int width, int height, int filter) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // As immutable storage where the renderer has it: a texture image made
    // (and zeroed) on the texture maker's thread held every drawing of the
    // window's context on llvmpipe until it was made, 13 ms for a picture
    // of three canvases by three (the shared contexts' lock on their
    // textures); storage is made without holding it.
    static const bool storage = has_texture_storage();
    if (storage)
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

GlTextures::~GlTextures() {
    // Its texture deleted in this context, before the targets.
    maker_.reset();
    for (auto &[key, id] : ids_)
        glDeleteTextures(1, &id);
    for (auto &[key, t] : targets_)
        release(t);
}

void GlTextures::release(Target &t) {
    if (t.framebuffer)
        glDeleteFramebuffers(1, &t.framebuffer);
    if (t.texture) {
        touched(t.texture);
        glDeleteTextures(1, &t.texture);
    }
    t = Target{};
}

void GlTextures::touched(unsigned texture) {
    drawn_at_[texture] = ++touches_;
}

std::uint64_t GlTextures::drawn_at(ImTextureID texture) const {
    const auto it = drawn_at_.find(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(texture)));
    return it == drawn_at_.end() ? 0 : it->second;
}

std::optional<ImTextureID> GlTextures::get(std::string_view key, const ui::TextureImage &image) {
    auto it = ids_.find(key);
    if (it == ids_.end()) {
        if (image.width <= 0 || image.height <= 0 ||
            image.rgba.size() <
                static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
            return std::nullopt;
        GLuint id = 0;
        glGenTextures(1, &id);
        if (id == 0)
            return std::nullopt;
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, image.rgba.data());
        it = ids_.emplace(std::string(key), id).first;
        ++changes_;
        touched(id);
    }
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(it->second));
}

void GlTextures::drop(std::string_view key) {
    if (ahead_ && ahead_->key == key)
        ahead_->dropped = true;
    if (auto t = targets_.find(key); t != targets_.end()) {
        release(t->second);
        targets_.erase(t);
    }
    auto it = ids_.find(key);
    if (it == ids_.end())
        return;
    touched(it->second);
    glDeleteTextures(1, &it->second);
    ids_.erase(it);
    ++changes_;
}

std::optional<bool> GlTextures::make_ahead(std::string_view key, int width, int height) {
    take_ahead();
    if (auto it = targets_.find(key); it != targets_.end() && it->second.width == width && it->second.height == height)
        return true;
    if (!maker_)
        return std::nullopt;
    if (ahead_ || !maker_->start(width, height))
        return false;
    ahead_ = Ahead{.key = std::string(key), .width = width, .height = height};
    return false;
}

void GlTextures::take_ahead() {
    if (!maker_ || !ahead_)
        return;
    const std::optional<unsigned> made = maker_->take();
    if (!made)
        return;
    const Ahead a = *std::exchange(ahead_, std::nullopt);
    if (*made == 0) {
        // None could be made off the frame: `render` makes them from now on.
        maker_.reset();
        return;
    }
    const GLuint texture = *made;
    // Dropped, or made at its size on the frame meanwhile.
    const auto it = targets_.find(a.key);
    GLuint framebuffer = 0;
    if (!a.dropped && !(it != targets_.end() && it->second.width == a.width && it->second.height == a.height))
        glGenFramebuffers(1, &framebuffer);
    if (!framebuffer) {
        glDeleteTextures(1, &texture);
        return;
    }
    Target &t = targets_[a.key];
    release(t);
    // Bound once in this context: the other context's storage shows here.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    t = Target{.texture = texture, .framebuffer = framebuffer, .width = a.width, .height = a.height};
    touched(texture);
}

std::optional<ImTextureID> GlTextures::render(std::string_view key, const ui::Picture &picture) {
    take_ahead();
    const int w = static_cast<int>(std::lround(picture.w * picture.scale));
    const int h = static_cast<int>(std::lround(picture.h * picture.scale));
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (w <= 0 || h <= 0 || w > largest || h > largest)
        return std::nullopt;
    // 16-bit indices reach past 65,535 vertices only through vertex offsets.
    std::size_t vertices = 0;
    for (const ui::PicturePart &part : picture.parts)
        vertices += part.vertices.size();
    if (sizeof(ImDrawIdx) == 2 && vertices > 0xffff &&
        !(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset))
        return std::nullopt;
    auto it = targets_.find(key);
    if (it == targets_.end())
        it = targets_.emplace(std::string(key), Target{}).first;
    Target &t = it->second;
    // Drawn in part: into the pixels the texture holds, or into a texture
    // made anew and cleared.
    bool partial = !picture.redraw.empty() &&
                   (ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset);
    const bool made = t.width != w || t.height != h;
    if (made) {
        release(t);
        glGenTextures(1, &t.texture);
        glGenFramebuffers(1, &t.framebuffer);
        if (!t.texture || !t.framebuffer) {
            release(t);
            return std::nullopt;
        }
        // Linear: a picture scaled while a zoom moves is smoothed, and one
        // shown at whole-pixel offsets is sampled at its texel centres.
        allocate_target(t.texture, w, h, GL_LINEAR);
        t.width = w;
        t.height = h;
    }

    GLint framebuffer = 0, viewport[4] = {};
    GLfloat clear[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    const ImVec2 lo(picture.x, picture.y), hi(picture.x + picture.w, picture.y + picture.h);
    // A rectangle's edges as ImGui's renderer makes its scissor from a clip
    // rectangle in points: they must come back as the same pixels, or the
    // pixels cleared and the pixels drawn would differ.
    const auto to_points = [&](const std::array<int, 4> &r) {
        return ImVec4(lo.x + static_cast<float>(r[0]) / picture.scale,
                      lo.y + static_cast<float>(r[1]) / picture.scale,
                      lo.x + static_cast<float>(r[2]) / picture.scale,
                      lo.y + static_cast<float>(r[3]) / picture.scale);
    };
    for (const std::array<int, 4> &r : partial ? picture.redraw : std::span<const std::array<int, 4>>{}) {
        const ImVec4 c = to_points(r);
        const auto exact = [&](float v, float from, int pixel) {
            return (v - from) * picture.scale == static_cast<float>(pixel);
        };
        partial = partial && exact(c.x, lo.x, r[0]) && exact(c.y, lo.y, r[1]) &&
                  exact(c.z, lo.x, r[2]) && exact(c.w, lo.y, r[3]);
    }
    if (complete) {
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 0);
        if (partial) {
            glDisable(GL_SCISSOR_TEST);
            if (made && picture.clear_made)
                glClear(GL_COLOR_BUFFER_BIT);
            // The rows run from the area's bottom up.
            glEnable(GL_SCISSOR_TEST);
            for (const std::array<int, 4> &r : picture.over ? std::span<const std::array<int, 4>>{} : picture.redraw) {
                glScissor(r[0], h - r[3], r[2] - r[0], r[3] - r[1]);
                glClear(GL_COLOR_BUFFER_BIT);
            }
        }
        glDisable(GL_SCISSOR_TEST);
        if (!partial)
            glClear(GL_COLOR_BUFFER_BIT);

        // One draw list of the parts, clipped to the area (or to each
        // rectangle drawn anew, with the triangles that reach it), through
        // ImGui's own renderer: the pixels come out as on the screen. Its
        // blending over a transparent ground leaves the colours premultiplied.
        // Kept between pictures: a list made anew faulted in fresh pages for
        // each move's few squares.
        if (!list_ || list_->_Data != ImGui::GetDrawListSharedData())
            list_ = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
        ImDrawList &list = *list_;
        list._ResetForNewFrame();
        if (ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset)
            list.Flags |= ImDrawListFlags_AllowVtxOffset;
        list.PushClipRect(lo, hi);
        // The triangles that reach each rectangle, per part, found in one
        // pass over the parts, past the runs whose box lies elsewhere: a move
        // redraws a few small rectangles of a picture of hundreds of
        // thousands of triangles.
        const std::size_t n_rects = partial ? picture.redraw.size() : 0;
        std::vector<ImVec4> rects(n_rects);
        ImVec4 any(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (std::size_t k = 0; k < n_rects; ++k) {
            rects[k] = to_points(picture.redraw[k]);
            any = ImVec4(std::min(any.x, rects[k].x), std::min(any.y, rects[k].y), std::max(any.z, rects[k].z),
                         std::max(any.w, rects[k].w));
        }
        const auto meets = [](const ImVec4 &box, const ImVec4 &c) {
            return !(box.z < c.x || box.x > c.z || box.w < c.y || box.y > c.w);
        };
        // (rectangle, part, first index), in the order they are drawn.
        std::vector<std::array<std::uint32_t, 3>> &reached = reached_;
        reached.clear();
        for (std::size_t p = 0; n_rects > 0 && p < picture.parts.size(); ++p) {
            const ui::PicturePart &part = picture.parts[p];
            constexpr std::size_t kRun = 3 * ui::PicturePart::kBlockTriangles;
            for (std::size_t i = 0; i + 2 < part.indices.size();) {
                if (const std::size_t b = i / kRun; b < part.blocks.size() && i % kRun == 0 &&
                                                    !meets(part.blocks[b], any)) {
                    i += kRun;
                    continue;
                }
                const ImDrawVert &a = part.vertices[part.indices[i]], &b = part.vertices[part.indices[i + 1]],
                                 &d = part.vertices[part.indices[i + 2]];
                const ImVec4 box(std::min({a.pos.x, b.pos.x, d.pos.x}), std::min({a.pos.y, b.pos.y, d.pos.y}),
                                 std::max({a.pos.x, b.pos.x, d.pos.x}), std::max({a.pos.y, b.pos.y, d.pos.y}));
                if (meets(box, any))
                    for (std::size_t k = 0; k < n_rects; ++k)
                        if (meets(box, rects[k]))
                            reached.push_back({static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(p),
                                               static_cast<std::uint32_t>(i)});
                i += 3;
            }
        }
        std::stable_sort(reached.begin(), reached.end(),
                         [](const auto &x, const auto &y) { return x[0] < y[0]; });
        for (std::size_t k = 0, at = 0; k < n_rects; ++k) {
            const ImVec4 &c = rects[k];
            list.PushClipRect(ImVec2(c.x, c.y), ImVec2(c.z, c.w));
            for (std::size_t p = 0; p < picture.parts.size(); ++p) {
                const ui::PicturePart &part = picture.parts[p];
                list.PushTextureID(part.texture);
                // The reached triangles of one run of the part at a time,
                // with the span of vertices they reach copied once when it
                // is not much more than their own (a ring's triangles share
                // their vertices), else each triangle's three; a run reaches
                // far fewer vertices than 16-bit indices do, so the list
                // starts its next vertex offset where it must. The same
                // triangles in the same order with the same vertices: the
                // same pixels.
                constexpr std::size_t kRun = 3 * ui::PicturePart::kBlockTriangles;
                while (at < reached.size() && reached[at][0] == k && reached[at][1] == p) {
                    const std::size_t run = reached[at][2] / kRun;
                    std::size_t n = 0;
                    ImDrawIdx lo = std::numeric_limits<ImDrawIdx>::max(), hi = 0;
                    for (; at + n < reached.size() && reached[at + n][0] == k && reached[at + n][1] == p &&
                           reached[at + n][2] / kRun == run;
                         ++n)
                        for (std::size_t v = 0; v < 3; ++v) {
                            const ImDrawIdx i = part.indices[reached[at + n][2] + v];
                            lo = std::min(lo, i);
                            hi = std::max(hi, i);
                        }
                    const std::size_t span = static_cast<std::size_t>(hi - lo) + 1;
                    const auto count = static_cast<int>(3 * n);
                    if (span <= 3 * n) {
                        list.PrimReserve(count, static_cast<int>(span));
                        const auto base = static_cast<int>(list._VtxCurrentIdx) - lo;
                        std::copy_n(part.vertices.data() + lo, span, list._VtxWritePtr);
                        list._VtxWritePtr += span;
                        for (std::size_t t = 0; t < n; ++t, ++at)
                            for (std::size_t v = 0; v < 3; ++v)
                                *list._IdxWritePtr++ = static_cast<ImDrawIdx>(base + part.indices[reached[at][2] + v]);
                        list._VtxCurrentIdx += static_cast<unsigned>(span);
                        continue;
                    }
                    list.PrimReserve(count, count);
                    auto base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
                    for (std::size_t t = 0; t < n; ++t, ++at) {
                        const std::size_t i = reached[at][2];
                        for (std::size_t v = 0; v < 3; ++v)
                            *list._VtxWritePtr++ = part.vertices[part.indices[i + v]];
                        for (int v = 0; v < 3; ++v)
                            *list._IdxWritePtr++ = static_cast<ImDrawIdx>(base + v);
                        base = static_cast<ImDrawIdx>(base + 3);
                    }
                    list._VtxCurrentIdx += static_cast<unsigned>(count);
                }
                list.PopTextureID();
            }
            list.PopClipRect();
        }
        for (const ui::PicturePart &part : partial ? std::span<const ui::PicturePart>{} : picture.parts) {
            if (part.vertices.empty() || part.indices.empty())
                continue;
            list.PushTextureID(part.texture);
            const auto n_vtx = static_cast<int>(part.vertices.size());
            list.PrimReserve(static_cast<int>(part.indices.size()), n_vtx);
            const auto base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
            for (const ImDrawVert &v : part.vertices)
                *list._VtxWritePtr++ = v;
            for (ImDrawIdx i : part.indices)
                *list._IdxWritePtr++ = static_cast<ImDrawIdx>(base + i);
            list._VtxCurrentIdx += static_cast<unsigned>(n_vtx);
            list.PopTextureID();
        }
        list.PopClipRect();
        render_list(list, lo, ImVec2(picture.w, picture.h), picture.scale);
        // A whole picture's list is megabytes, and whole pictures are few.
        if (list.VtxBuffer.Capacity > kKeptVertices) {
            list._ClearFreeMemory();
            std::vector<std::array<std::uint32_t, 3>>().swap(reached);
        }
    }
    ++pictures_drawn_;
    touched(t.texture);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    if (!complete) {
        release(t);
        targets_.erase(it);
        return std::nullopt;
    }
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(t.texture));
}

void GlTextures::finish_pictures() {
    if (pictures_wait_)
        glFinish();
}

void GlTextures::set_sampling(ImTextureID texture, bool nearest) {
    const auto id = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, id);
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

// What an opaque filled rectangle there gives, without the renderer
// shading each pixel of it.
void fill_opaque(const ImDrawList *, const ImDrawCmd *cmd) {
    const ImDrawData *data = g_rendering ? g_rendering : ImGui::GetDrawData();
    const ImVec2 pos = data->DisplayPos, scale = data->FramebufferScale;
    const float height = data->DisplaySize.y * scale.y;
    const ImVec4 &c = cmd->ClipRect;
    // The pixels whose centres the rectangle holds, as its triangles cover;
    // the framebuffer's rows count from the bottom.
    const auto edge = [](float v) { return static_cast<GLint>(std::ceil(v - 0.5f)); };
    const GLint x0 = edge((c.x - pos.x) * scale.x), x1 = edge((c.z - pos.x) * scale.x);
    const GLint y0 = edge(height - (c.w - pos.y) * scale.y);
    const GLint y1 = edge(height - (c.y - pos.y) * scale.y);
    if (x1 <= x0 || y1 <= y0)
        return;
    const ImVec4 colour = ImGui::ColorConvertU32ToFloat4(
        static_cast<ImU32>(reinterpret_cast<std::uintptr_t>(cmd->UserCallbackData)));
    GLfloat before[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, before);
    glScissor(x0, y0, x1 - x0, y1 - y0);
    glClearColor(colour.x, colour.y, colour.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(before[0], before[1], before[2], before[3]);
}

ImDrawCallback GlTextures::opaque_fill() const {
    return fill_opaque;
}

void kept_below_mark(const ImDrawList *, const ImDrawCmd *) {}

ImDrawCallback GlTextures::kept_below() const {
    return kept_below_mark;
}

ImDrawCallback GlTextures::premultiplied_blend() const {
    return blend_premultiplied;
}

} // namespace cv::gui
