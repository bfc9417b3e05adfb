// Kept pictures on a real OpenGL context (llvmpipe on a private Xvfb): the
// picture of a big kept layer shown over the canvas gives the pixels the
// layer's vertices give, at rest and after a pan by whole pixels, and a pan
// by a fraction of a pixel shows the vertices; the editor's panels kept
// between frames give the pixels of their shapes.

#include <algorithm>
#include <array>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#define GL_GLEXT_PROTOTYPES
#include <GLFW/glfw3.h>
#include <GL/glext.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "harness/gui_process.hpp"
#include "app/app.hpp"
#include "app/run/run.hpp"
#include "cv/edit/command.hpp"
#include "cv/sim/command.hpp"
#include "cv/i18n/language.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/testing/track.hpp"
#include "harness/fake_platform.hpp"
#include "window_switches.hpp"
#include "host/gl_textures.hpp"
#include "host/panel_pictures.hpp"
#include "host/texture_maker.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/canvas/near_gap_marks.hpp"
#include "ui/core/context.hpp"
#include "ui/core/frame.hpp"
#include "ui/widgets/style.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/painters/track_draw.hpp"
#include "ui/canvas/retained_layer.hpp"

namespace cv::gui::test {
namespace {

constexpr int kW = 640, kH = 480;
constexpr ScreenRect kCanvas{40, 30, 560, 420};
constexpr float kGround[4] = {0.96f, 0.96f, 0.95f, 1.0f};

// An RGBA framebuffer standing in for the window's.
class Screen {
  public:
    explicit Screen(int w = kW, int h = kH) : w_(w), h_(h) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w_, h_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~Screen() {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &texture_);
    }
    // The list drawn over the ground, as the window's frame draws it.
    std::vector<unsigned char> show(ImDrawList &list) {
        return draw([&] {
            glViewport(0, 0, w_, h_);
            glClearColor(kGround[0], kGround[1], kGround[2], kGround[3]);
            glClear(GL_COLOR_BUFFER_BIT);
            render_list(list, ImVec2(0, 0), ImVec2(static_cast<float>(w_), static_cast<float>(h_)), 1);
        });
    }
    // The frame ImGui rendered last, drawn whole over the style's window
    // ground as a window without panel pictures draws it.
    std::vector<unsigned char> plain_frame() {
        return draw([&] {
            glViewport(0, 0, w_, h_);
            const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
            glClearColor(bg.x, bg.y, bg.z, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        });
    }
    // What `render` draws into this framebuffer.
    template <typename Render> std::vector<unsigned char> draw(Render render) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        render();
        std::vector<unsigned char> px(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_) * 4);
        glReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return px;
    }

  private:
    int w_, h_;
    GLuint texture_ = 0, framebuffer_ = 0;
};

// A draw list as a window's starts its frame, clipped to the canvas.
struct List {
    ImDrawList list{ImGui::GetDrawListSharedData()};
    explicit List(const ScreenRect &canvas = kCanvas) {
        list._ResetForNewFrame();
        list.Flags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex |
                     ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
        list.PushClipRect(ImVec2(canvas.x, canvas.y),
                          ImVec2(canvas.x + canvas.w, canvas.y + canvas.h));
        list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    }
};

// A layer of well over the pictured size: crossing lines of whole and
// fractional widths in see-through colours, rings and labels.
void paint(ui::Painter &p, const ScreenRect &) {
    for (int i = 0; i < 4000; ++i) {
        const double x = (i % 80) * 37.0, y = (i / 80) * 29.0;
        const ImU32 ink = i % 3 == 0   ? ui::rgba(70, 78, 90)
                          : i % 3 == 1 ? ui::rgba(36, 98, 235, 140)
                                       : ui::rgba(215, 140, 0, 200);
        const float width = i % 4 == 0 ? 2.0f : i % 4 == 1 ? 1.5f : i % 4 == 2 ? 3.3f : 1.0f;
        const ImVec2 a = p.to_screen(Vec2{x, y}), b = p.to_screen(Vec2{x + 45, y + 17});
        const ImVec2 pts[] = {a, ImVec2((a.x + b.x) / 2, a.y - 3), b};
        p.path(pts, {width, ink});
        if (i % 40 == 0) {
            p.ring(b, 6, {2, ui::rgba(37, 99, 235)});
            p.text(a, "24188", ui::TextStyle{.size = 11, .colour = ui::rgba(40, 40, 40)});
        }
    }
}

struct Difference {
    int worst = 0;       // the largest difference of one channel
    std::size_t off = 0; // pixels that differ by more than 2 in a channel
};

Difference compare(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    Difference d;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        int here = 0;
        for (std::size_t c = 0; c < 3; ++c)
            here = std::max(here, std::abs(int{a[i + c]} - int{b[i + c]}));
        d.worst = std::max(d.worst, here);
        d.off += here > 2;
    }
    return d;
}

class LayerPicture : public ::testing::Test, public WindowSwitches {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x_.ok()) << "no Xvfb";
        setenv("DISPLAY", x_.display().c_str(), 1);
        ASSERT_TRUE(glfwInit());
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(64, 64, "layer-picture", nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        glfwMakeContextCurrent(window_);
        ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(kW, kH);
        io.DeltaTime = 1.0f / 60;
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 130"));
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        textures_.emplace();
        screen_.emplace();
    }
    void TearDown() override {
        // Nothing the pictures did was refused: a texture given storage is
        // never given another size in place.
        if (window_) {
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        screen_.reset();
        textures_.reset();
        if (ImGui::GetCurrentContext()) {
            ImGui::EndFrame();
            ImGui_ImplOpenGL3_Shutdown();
            ImGui::DestroyContext();
        }
        if (window_)
            glfwDestroyWindow(window_);
        glfwTerminate();
    }
    // The light theme's context on the fixture's textures, made current.
    void install_light(ui::Context &ui) {
        ui.appearance = Appearance::Light;
        ui.textures = &*textures_;
        ui::install(ui);
    }
    // The editor of these tests: no start page, no port.
    static Args quiet_args() {
        Args args;
        args.no_start = true;
        args.port = 0;
        return args;
    }
    XServer x_;
    GLFWwindow *window_ = nullptr;
    std::optional<GlTextures> textures_;
    std::optional<Screen> screen_;
};
CV_WITH_WINDOW_SWITCHES(LayerPicture);

TEST_F(LayerPicture, ShowsThePixelsOfItsVertices) {
    ui::RetainedLayer layer;
    const ui::RetainedKey key;
    // The layer through the kept layer, and painted directly, at `m`.
    auto kept = [&](const view::Mapping &m) {
        List l;
        ui::Painter p(l.list, m, nullptr, &*textures_);
        layer.draw(p, kCanvas, key, paint);
        return screen_->show(l.list);
    };
    auto direct = [&](const view::Mapping &m) {
        List l;
        ui::Painter p(l.list, m, nullptr, &*textures_);
        paint(p, kCanvas);
        return screen_->show(l.list);
    };

    const view::Mapping start{{100, 80}, 0.7f, {kCanvas.x, kCanvas.y}};
    const auto first = kept(start);
    EXPECT_FALSE(layer.showed_picture()) << "the frame that paints the layer draws its vertices";
    ASSERT_EQ(compare(first, direct(start)).worst, 0);
    List nothing;
    const Difference blank = compare(first, screen_->show(nothing.list));
    ASSERT_GT(blank.off, 20000u) << "the layer covers a good part of the canvas";

    struct Case {
        const char *what;
        view::Mapping view;
        bool picture;
    } cases[] = {
        {"the same view", start, true},
        {"a pan by whole pixels", {{100 + 7 / 0.7, 80 - 12 / 0.7}, 0.7f, {kCanvas.x, kCanvas.y}},
         true},
        {"a pan by half a pixel", {{100 + 7.5 / 0.7, 80}, 0.7f, {kCanvas.x, kCanvas.y}}, false},
    };
    for (const Case &c : cases) {
        const auto shown = kept(c.view);
        EXPECT_EQ(layer.showed_picture(), c.picture) << c.what;
        const Difference d = compare(shown, direct(c.view));
        // Blending into the picture and then onto the screen rounds each
        // channel once more than blending onto the screen.
        EXPECT_LE(d.worst, 2) << c.what;
    }
    EXPECT_EQ(layer.builds(), 1u);

    // A zoom step shows the picture scaled until the zoom rests.
    const view::Mapping zoomed{{100, 80}, 0.75f, {kCanvas.x, kCanvas.y}};
    kept(zoomed);
    EXPECT_TRUE(layer.showed_picture()) << "a zoom step";
    EXPECT_EQ(layer.builds(), 1u);
}

// In the editor's frames (the plan's layers sharing a frame): after each
// change the kept layer ends up giving the pixels of a fresh paint, once
// the zoom has rested; a move of the canvas and a zoom shown scaled paint
// nothing anew.
TEST_F(LayerPicture, EndsAsAFreshPaintAfterEachChange) {
    ui::RetainedLayer layer;
    ui::RetainedFrame shared;
    ui::RetainedKey key;
    double t = 0;
    double moved_by = 0, piece_at = 0; // mm: the whole plan's move, and one piece's
    const auto moved_paint = [&](ui::Painter &p, const ScreenRect &r) {
        const view::Mapping m = p.mapping();
        ui::Painter shifted(p.list(), view::Mapping{{m.pan.x - moved_by, m.pan.y}, m.zoom, m.origin},
                            p.counts(), p.textures());
        paint(shifted, r);
        const ImVec2 piece[] = {p.to_screen(Vec2{250 + piece_at, 200}),
                                p.to_screen(Vec2{300 + piece_at, 230})};
        p.path(piece, {3.0f, ui::rgba(200, 30, 30, 220)});
    };
    const auto kept = [&](const view::Mapping &m, const ScreenRect &canvas) {
        shared = ui::RetainedFrame{.settling = false, .rested_paints = 1, .now = t};
        List l(canvas);
        ui::Painter p(l.list, m, nullptr, &*textures_);
        layer.draw(p, canvas, key, moved_paint, &shared);
        return screen_->show(l.list);
    };
    const auto direct = [&](const view::Mapping &m, const ScreenRect &canvas) {
        List l(canvas);
        ui::Painter p(l.list, m, nullptr, &*textures_);
        moved_paint(p, canvas);
        return screen_->show(l.list);
    };
    const ScreenRect shifted{kCanvas.x, kCanvas.y + 5, kCanvas.w, kCanvas.h - 5};
    enum class Move { None, Piece, Plan };
    struct Case {
        const char *what;
        float zoom;
        ScreenRect canvas;
        Move move;
        std::uint64_t builds_at_once; // the layer's paints in the change's own frame
    } cases[] = {
        {"the first frame", 0.7f, kCanvas, Move::None, 1},
        {"the canvas shifted by a toolbar's row", 0.7f, shifted, Move::None, 1},
        {"a zoom step", 0.75f, shifted, Move::None, 1},
        {"and back", 0.7f, shifted, Move::None, 2},
        {"one piece moved", 0.7f, shifted, Move::Piece, 4},
        {"the whole plan moved", 0.7f, shifted, Move::Plan, 5},
        {"the canvas back", 0.7f, kCanvas, Move::None, 5},
    };
    for (const Case &c : cases) {
        if (c.move != Move::None) {
            (c.move == Move::Piece ? piece_at : moved_by) += 12;
            key.layout_revision += 1;
        }
        const view::Mapping m{{100, 80}, c.zoom, {c.canvas.x, c.canvas.y}};
        t += 0.02;
        (void)kept(m, c.canvas);
        EXPECT_EQ(layer.builds(), c.builds_at_once) << c.what;
        if (c.move == Move::Piece) {
            const auto [drawn, squares] = layer.squares_drawn();
            EXPECT_GT(drawn, 0u) << c.what;
            EXPECT_LT(drawn, squares / 20) << "only the squares the piece reaches are drawn anew";
        }
        if (c.move == Move::Plan) {
            EXPECT_EQ(layer.squares_drawn().first, layer.squares_drawn().second) << c.what;
        }
        // Frames until the zoom has rested and the layer painted for it is
        // kept, sorted into rows and drawn.
        for (int i = 0; i < 8; ++i) {
            t += ui::RetainedLayer::kZoomRest;
            (void)kept(m, c.canvas);
        }
        const Difference d = compare(kept(m, c.canvas), direct(m, c.canvas));
        EXPECT_LE(d.worst, 2) << c.what;
    }
}

// Once a zoom rests, the new picture is drawn a few rows of squares a frame
// within the frames' squares, the scaled one shown meanwhile, and ends as
// a fresh paint; a zoom step before it is whole drops it.
TEST_F(LayerPicture, ARestedZoomDrawsItsNewPictureOverFrames) {
    ui::RetainedLayer layer;
    const ui::RetainedKey key;
    double t = 0;
    struct Shown {
        bool more;
        std::vector<unsigned char> pixels;
    };
    const auto kept = [&](float zoom, std::size_t squares) {
        ui::RetainedFrame shared{.settling = false, .rested_paints = 1, .now = t, .rest_squares = squares};
        List l;
        ui::Painter p(l.list, view::Mapping{{100, 80}, zoom, {kCanvas.x, kCanvas.y}}, nullptr, &*textures_);
        const bool more = layer.draw(p, kCanvas, key, paint, &shared);
        return Shown{more, screen_->show(l.list)};
    };
    const auto direct = [&](float zoom) {
        List l;
        ui::Painter p(l.list, view::Mapping{{100, 80}, zoom, {kCanvas.x, kCanvas.y}}, nullptr, &*textures_);
        paint(p, kCanvas);
        return screen_->show(l.list);
    };
    (void)kept(0.7f, 1000);
    (void)kept(0.7f, 1000);
    ASSERT_TRUE(layer.showed_picture());
    // The region is three canvases wide and high: 27 squares by 20 rows here.
    constexpr std::size_t kRowsAFrame = 4, kSquaresAFrame = 27 * kRowsAFrame;
    t += 0.02;
    const Shown step = kept(0.75f, kSquaresAFrame);
    EXPECT_TRUE(step.more);
    EXPECT_EQ(layer.builds(), 1u);
    t += ui::RetainedLayer::kZoomRest + 0.01;
    // The frame that paints the layer anew and its next: the scaled picture
    // on the screen as in the step's frame.
    for (int frame = 0; frame < 2; ++frame) {
        const Shown s = kept(0.75f, kSquaresAFrame);
        EXPECT_TRUE(s.more) << frame;
        EXPECT_TRUE(layer.showed_picture()) << frame;
        EXPECT_EQ(compare(s.pixels, step.pixels).worst, 0) << frame;
    }
    EXPECT_EQ(layer.builds(), 2u);
    // A zoom step drops what was drawn; the next rest starts anew.
    t += 0.02;
    EXPECT_TRUE(kept(0.8f, kSquaresAFrame).more);
    t += ui::RetainedLayer::kZoomRest + 0.01;
    int frames = 0;
    Shown s;
    do {
        s = kept(0.8f, kSquaresAFrame);
        ++frames;
    } while (s.more && frames < 20);
    EXPECT_EQ(frames, 9) << "painted and kept a frame each, sorted a step a frame (its triangles walked, "
                            "the rows' array made, the triangles placed in their rows, 16,384 a step), "
                            "then the 12 rows that any triangle reaches, 4 a frame (squares no triangle "
                            "reaches cost nothing)";
    EXPECT_EQ(layer.builds(), 3u);
    EXPECT_LE(compare(s.pixels, direct(0.8f)).worst, 2);
    EXPECT_LE(compare(kept(0.8f, 0).pixels, direct(0.8f)).worst, 2);
    EXPECT_EQ(layer.builds(), 3u);
}

// A zoom out past the region the layer was painted for shows the scaled
// picture (nothing beyond its edge) until the zoom rests, then paints it
// anew off the frame: whole in the rest's first frame when the frame's
// steps and time allow it all, else a step or a share of a piece's
// triangles a frame when each frame's time is spent before it starts. A
// heap of see-through discs in one square makes a piece drawn in shares,
// each blended over the last.
TEST_F(LayerPicture, AZoomOutPaintsAnewOnlyOnceItRestsWithinEachFramesTime) {
    const auto dense = [](ui::Painter &p, const ScreenRect &r) {
        paint(p, r);
        const ImVec2 c = p.to_screen(Vec2{400, 300});
        for (int i = 0; i < 600; ++i)
            p.disc(ImVec2(c.x + static_cast<float>(i % 7), c.y + static_cast<float>(i % 5)), 9,
                   i % 2 ? ui::rgba(200, 30, 30, 40) : ui::rgba(30, 160, 60, 40));
    };
    // The layer's picture drawn whole at once, as a frame after a fresh
    // paint shows it: the heap's many blends into a see-through picture
    // round otherwise than onto the screen.
    const auto fresh = [&](float zoom) {
        ui::RetainedLayer once;
        std::vector<unsigned char> pixels;
        for (int frame = 0; frame < 2; ++frame) {
            List l;
            ui::Painter p(l.list, view::Mapping{{100, 80}, zoom, {kCanvas.x, kCanvas.y}}, nullptr, &*textures_);
            once.draw(p, kCanvas, ui::RetainedKey{}, dense);
            pixels = screen_->show(l.list);
        }
        EXPECT_TRUE(once.showed_picture());
        return pixels;
    };
    struct Case {
        const char *what;
        std::optional<std::chrono::steady_clock::time_point> until;
        int steps;
        int most_frames; // after the rest, until the new picture is whole
    } cases[] = {
        {"the steps and time it needs", std::nullopt, 100, 1},
        {"each frame's time spent", std::chrono::steady_clock::time_point{}, 100, 400},
    };
    for (const Case &c : cases) {
        ui::RetainedLayer layer;
        const ui::RetainedKey key;
        double t = 0;
        const auto kept = [&](float zoom) {
            ui::RetainedFrame shared{.settling = false, .rested_paints = c.steps, .now = t, .rest_until = c.until};
            List l;
            ui::Painter p(l.list, view::Mapping{{100, 80}, zoom, {kCanvas.x, kCanvas.y}}, nullptr, &*textures_);
            const bool more = layer.draw(p, kCanvas, key, dense, &shared);
            return std::pair{more, screen_->show(l.list)};
        };
        (void)kept(0.7f);
        // Out by steps to well past three canvases at the painted zoom.
        for (const float zoom : {0.5f, 0.35f, 0.2f}) {
            t += 0.05;
            EXPECT_TRUE(kept(zoom).first) << c.what << " " << zoom;
            EXPECT_TRUE(layer.showed_picture()) << c.what << " " << zoom;
        }
        EXPECT_EQ(layer.builds(), 1u) << c.what << ": nothing painted while the zoom moves";
        t += ui::RetainedLayer::kZoomRest + 0.01;
        int frames = 0;
        std::pair<bool, std::vector<unsigned char>> shown;
        do {
            shown = kept(0.2f);
            ++frames;
        } while (shown.first && frames < 1000);
        EXPECT_LE(frames, c.most_frames) << c.what;
        EXPECT_EQ(layer.builds(), 2u) << c.what;
        EXPECT_EQ(compare(shown.second, fresh(0.2f)).worst, 0) << c.what;
        if (c.until) {
            EXPECT_GT(frames, 20) << c.what << ": one step or share a frame";
        }
    }
}

// A layer painted in steps (the terrain's): once a zoom rests, its
// painting anew is a step a frame in their order, the scaled picture shown
// meanwhile, and ends as a fresh paint of the whole; a painting on the
// frame paints it whole.
bool three_steps(ui::Painter &p, const ScreenRect &r, std::size_t step) {
    if (step == 0) {
        paint(p, r);
    } else {
        const ImVec2 c = p.to_screen(Vec2{500.0 * static_cast<double>(step), 300});
        for (int i = 0; i < 300; ++i)
            p.disc(ImVec2(c.x + static_cast<float>(i % 11), c.y + static_cast<float>(i % 7)), 12,
                   step == 1 ? ui::rgba(200, 30, 30, 60) : ui::rgba(30, 160, 60, 60));
    }
    return step < 2;
}

TEST_F(LayerPicture, ALayerPaintedInStepsPaintsOneAFrameOnceAZoomRests) {
    const auto whole = [](ui::Painter &p, const ScreenRect &r) {
        for (std::size_t step = 0; three_steps(p, r, step); ++step) {
        }
    };
    int frame = 0;
    std::vector<std::pair<int, std::size_t>> called; // (frame, step)
    const ui::RetainedLayer::Steps steps = [&](ui::Painter &p, const ScreenRect &r, std::size_t step) {
        called.emplace_back(frame, step);
        return three_steps(p, r, step);
    };
    ui::RetainedLayer layer;
    const ui::RetainedKey key;
    double t = 0;
    const auto kept = [&](float zoom) {
        ui::RetainedFrame shared{.settling = false, .rested_paints = 1, .now = t};
        List l;
        ui::Painter p(l.list, view::Mapping{{100, 80}, zoom, {kCanvas.x, kCanvas.y}}, nullptr, &*textures_);
        const bool more = layer.draw(p, kCanvas, key, whole, &shared, {}, steps);
        ++frame;
        return std::pair{more, screen_->show(l.list)};
    };
    // The picture of a layer painted whole at once, as a frame after a
    // fresh paint shows it: the discs' many blends into a see-through
    // picture round otherwise than onto the screen.
    const auto fresh = [&](float zoom) {
        ui::RetainedLayer once;
        std::vector<unsigned char> pixels;
        for (int i = 0; i < 2; ++i) {
            List l;
            ui::Painter p(l.list, view::Mapping{{100, 80}, zoom, {kCanvas.x, kCanvas.y}}, nullptr, &*textures_);
            once.draw(p, kCanvas, key, whole);
            pixels = screen_->show(l.list);
        }
        return pixels;
    };
    (void)kept(0.7f);
    (void)kept(0.7f);
    ASSERT_TRUE(layer.showed_picture());
    EXPECT_TRUE(called.empty()) << "painted whole on the frame";
    t += 0.02;
    EXPECT_TRUE(kept(0.75f).first);
    t += ui::RetainedLayer::kZoomRest + 0.01;
    const int rested = frame;
    std::pair<bool, std::vector<unsigned char>> shown;
    do
        shown = kept(0.75f);
    while (shown.first && frame < rested + 100);
    const std::vector<std::pair<int, std::size_t>> one_a_frame{{rested, 0}, {rested + 1, 1}, {rested + 2, 2}};
    EXPECT_EQ(called, one_a_frame);
    EXPECT_FALSE(shown.first);
    EXPECT_EQ(layer.builds(), 2u);
    EXPECT_EQ(compare(shown.second, fresh(0.75f)).worst, 0);
}

// The texture a pictured layer's next painting anew draws into is made
// ahead at rest, once, and only after its picture has stood a second
// unchanged (a painting anew starts the second again) in a frame in which
// no client's message or input waits.
TEST_F(LayerPicture, TheNextPaintingsTextureIsMadeAheadOnceThePictureHasStood) {
    ui::RetainedLayer layer;
    ui::RetainedKey key;
    const view::Mapping m{{100, 80}, 0.7f, {kCanvas.x, kCanvas.y}};
    const struct {
        double now;
        bool others_wait, edited;
        int made; // textures made in the frame, when not painted anew
    } frames[] = {
        {0.0, false, true, 0},  {0.5, false, false, 0}, {0.9, false, true, 0}, {1.5, false, false, 0},
        {2.0, true, false, 0},  {2.1, false, false, 1}, {2.5, false, false, 0}, {4.0, false, false, 0},
    };
    for (const auto &f : frames) {
        if (f.edited)
            ++key.layout_revision;
        ui::RetainedFrame shared{.settling = false, .rested_paints = 1, .now = f.now, .others_wait = f.others_wait};
        List l;
        ui::Painter p(l.list, m, nullptr, &*textures_);
        const std::uint64_t builds = layer.builds(), drawn = textures_->pictures_drawn();
        EXPECT_FALSE(layer.draw(p, kCanvas, key, paint, &shared)) << f.now;
        EXPECT_EQ(layer.builds() - builds, f.edited ? 1u : 0u) << f.now;
        if (!f.edited) {
            ASSERT_TRUE(layer.showed_picture()) << f.now;
            EXPECT_EQ(textures_->pictures_drawn() - drawn, static_cast<std::uint64_t>(f.made)) << f.now;
        }
    }
}

// With a maker of textures off the frame's thread (the window's), the
// texture of the next painting is made there: no frame at rest draws one,
// and the painting after a rested zoom draws into it the pixels a fresh
// paint gives.
TEST_F(LayerPicture, ATextureMadeOffTheFrameTakesTheNextPainting) {
    GLFWwindow *shared = glfwCreateWindow(1, 1, "texture-maker", nullptr, window_);
    ASSERT_NE(shared, nullptr);
    glfwMakeContextCurrent(window_);
    textures_->set_maker(std::make_unique<TextureMaker>(shared));
    ui::RetainedLayer layer;
    const ui::RetainedKey key;
    double t = 0;
    const auto kept = [&](float zoom) {
        ui::RetainedFrame shared_frame{.settling = false, .rested_paints = 1, .now = t};
        List l;
        ui::Painter p(l.list, view::Mapping{{100, 80}, zoom, {kCanvas.x, kCanvas.y}}, nullptr, &*textures_);
        const bool more = layer.draw(p, kCanvas, key, paint, &shared_frame);
        return std::pair{more, screen_->show(l.list)};
    };
    (void)kept(0.7f);
    const std::uint64_t drawn = textures_->pictures_drawn();
    for (int i = 0; i < 60; ++i) {
        t += 0.05;
        (void)kept(0.7f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(textures_->pictures_drawn(), drawn) << "no texture made on the frame at rest";
    t += 0.02;
    EXPECT_TRUE(kept(0.75f).first);
    t += ui::RetainedLayer::kZoomRest + 0.01;
    std::pair<bool, std::vector<unsigned char>> shown;
    int frames = 0;
    do {
        shown = kept(0.75f);
        t += 0.02;
    } while (shown.first && ++frames < 200);
    EXPECT_FALSE(shown.first);
    EXPECT_EQ(layer.builds(), 2u);
    ui::RetainedLayer once;
    std::vector<unsigned char> fresh;
    for (int i = 0; i < 2; ++i) {
        List l;
        ui::Painter p(l.list, view::Mapping{{100, 80}, 0.75f, {kCanvas.x, kCanvas.y}}, nullptr, &*textures_);
        once.draw(p, kCanvas, key, paint);
        fresh = screen_->show(l.list);
    }
    EXPECT_EQ(compare(shown.second, fresh).worst, 0);
}

// A layer whose own inputs may show late (the terrain's ground, built off
// the frame) keeps its old picture after they change, waits until they
// have stood unchanged `kInputsRest` (inputs changing faster, as a client's
// moves each bringing another ground, start no painting that the next
// change would throw away), paints the new one off the frame a step a
// frame, and ends as a fresh paint of the last inputs; one that may not
// shows each change in its frame.
TEST_F(LayerPicture, InputsThatMayShowLateArePaintedOffTheFrame) {
    // Mark n > 0 at a place of its own: a painting of other inputs shows.
    const auto with_mark = [](int mark) {
        return [mark](ui::Painter &p, const ScreenRect &r) {
            paint(p, r);
            if (mark > 0)
                p.disc(p.to_screen(Vec2{260.0 + 40 * mark, 250}), 30, ui::rgba(200, 30, 30, 220));
        };
    };
    const view::Mapping m{{100, 80}, 0.7f, {kCanvas.x, kCanvas.y}};
    const auto direct = [&](int mark) {
        List l;
        ui::Painter p(l.list, m, nullptr, &*textures_);
        with_mark(mark)(p, kCanvas);
        return screen_->show(l.list);
    };
    constexpr double kFrame = 0.02;
    for (const bool late : {true, false}) {
        ui::RetainedLayer layer;
        layer.set_inputs_late(late);
        ui::RetainedKey key;
        double t = 0;
        const auto kept = [&](int mark) {
            ui::RetainedFrame shared{.settling = false, .rested_paints = 1, .now = t, .rest_squares = 100000};
            t += kFrame;
            List l;
            ui::Painter p(l.list, m, nullptr, &*textures_);
            const bool more = layer.draw(p, kCanvas, key, with_mark(mark), &shared);
            return std::pair{more, screen_->show(l.list)};
        };
        (void)kept(0);
        // The first frame's zoom counts as a step: past its rest.
        t += ui::RetainedLayer::kZoomRest;
        const auto before = kept(0);
        // Three changes, each before the last has rested.
        std::pair<bool, std::vector<unsigned char>> shown;
        for (int mark = 1; mark <= 3; ++mark) {
            key.inputs += 1;
            for (double waited = 0; waited < ui::RetainedLayer::kInputsRest / 2; waited += kFrame) {
                shown = kept(mark);
                EXPECT_EQ(shown.first, late) << late << " mark " << mark;
                if (late) {
                    EXPECT_EQ(compare(shown.second, before.second).worst, 0) << "the old picture stays, mark " << mark;
                }
            }
            EXPECT_EQ(layer.builds(), late ? 1u : 1u + mark) << late << " mark " << mark;
        }
        int frames = 0;
        while (shown.first && frames < 100) {
            shown = kept(3);
            ++frames;
        }
        if (late) {
            const int waits = static_cast<int>(std::ceil(ui::RetainedLayer::kInputsRest / 2 / kFrame));
            EXPECT_NEAR(frames, waits + 7, 1) << "the rest of the wait, then painted, kept and sorted in five "
                                                 "steps, the last frame's rows drawn too, a step a frame";
        } else {
            EXPECT_EQ(frames, 0);
        }
        EXPECT_LE(compare(shown.second, direct(3)).worst, 2) << late;
        EXPECT_EQ(layer.builds(), late ? 2u : 4u) << "no painting thrown away unfinished; late " << late;
    }
}

// The layers of a plan just read off the frame are painted off the frame a
// step a frame, nothing of them shown meanwhile (neither the plan before's
// picture nor the new triangles), and end as a fresh paint of the plan.
TEST_F(LayerPicture, APlanJustReadIsPaintedOffTheFrame) {
    const view::Mapping m{{100, 80}, 0.7f, {kCanvas.x, kCanvas.y}};
    List empty;
    const std::vector<unsigned char> nothing = screen_->show(empty.list);
    std::vector<unsigned char> direct;
    {
        List l;
        ui::Painter p(l.list, m, nullptr, &*textures_);
        paint(p, kCanvas);
        direct = screen_->show(l.list);
    }
    for (const bool plan_before : {false, true}) {
        ui::RetainedLayer layer;
        ui::RetainedKey key;
        double t = 0;
        const auto kept = [&](bool fresh) {
            ui::RetainedFrame shared{
                .settling = false, .fresh_plan = fresh, .rested_paints = 1, .now = t, .rest_squares = 100000};
            t += 0.02;
            List l;
            ui::Painter p(l.list, m, nullptr, &*textures_);
            const bool more = layer.draw(p, kCanvas, key, paint, &shared);
            return std::pair{more, screen_->show(l.list)};
        };
        if (plan_before) {
            (void)kept(false);
            key.layout_revision += 1;
        }
        std::pair<bool, std::vector<unsigned char>> shown;
        int frames = 0;
        do {
            shown = kept(true);
            if (shown.first) {
                EXPECT_EQ(compare(shown.second, nothing).worst, 0) << plan_before << " frame " << frames;
            }
        } while (shown.first && ++frames < 50);
        EXPECT_FALSE(shown.first) << plan_before;
        EXPECT_GE(frames, 3) << "painted, kept and sorted in frames of their own";
        EXPECT_LE(compare(shown.second, direct).worst, 2) << plan_before;
        EXPECT_EQ(layer.builds(), plan_before ? 2u : 1u);
        const auto after = kept(true);
        EXPECT_FALSE(after.first);
        EXPECT_LE(compare(after.second, direct).worst, 2) << plan_before;
        EXPECT_EQ(layer.builds(), plan_before ? 2u : 1u) << "kept once whole";
    }
}

// The track of a plan just read, painted a step a frame (a few objects a
// step): the steps lay on the list what one painting lays, to the vertex,
// with turnouts drawn whole, plain track, its bed, sleepers and rails;
// nothing of the layer shows until it is whole; and the log the steps
// noted serves the patch of the next edit, whose picture gives a fresh
// paint's pixels.
TEST_F(LayerPicture, APlanJustReadHasItsTrackPaintedAStepAFrame) {
    ui::Context ui;
    install_light(ui);
    FakePlatform platform;
    platform.dark = false;
    Args args = quiet_args();
    {
        App app(platform, args, nullptr);
        app.appearance = Appearance::Light;
        ui::RetainedPlan &plan = ui.canvas->plan_layers;
        const ScreenRect region{kCanvas.x - kCanvas.w, kCanvas.y - kCanvas.h, 3 * kCanvas.w, 3 * kCanvas.h};
        constexpr std::size_t kGroups = 16;
        track_draw::TrackSteps steps(kGroups);
        const auto refresh = [&] {
            app.drawn.refresh(app.layout(), app.layout_revision);
            app.drawn.refresh_filters(app.layout(), app.view_filters);
        };
        const auto step = [&](ui::Painter &p, const ScreenRect &r, std::size_t n) {
            return steps.step(app, p, r, {}, {}, &plan.track_log, n);
        };

        // The steps' list against one painting's, on a club's oval around
        // its first turnout: its bed and rails, and its sleepers.
        app.replace_layout(cv::test::club_plan({.copies = 1, .scenery = false}), std::nullopt);
        refresh();
        ASSERT_FALSE(app.drawn.turnout_leg_edges.empty() || app.drawn.turnout_leg_edges[0].empty());
        const auto &bounds = app.drawn.path_bounds[app.drawn.turnout_leg_edges[0][0]];
        const Vec2 at = (bounds.first + bounds.second) * 0.5;
        for (const float zoom : {0.6f, 1.5f}) {
            const view::Mapping view{{at.x - kCanvas.w / 2.0 / zoom, at.y - kCanvas.h / 2.0 / zoom}, zoom,
                                     {kCanvas.x, kCanvas.y}};
            List whole, stepped;
            {
                ui::Painter p(whole.list, view, nullptr, &*textures_);
                track_draw::draw_track(app, p, region, {}, {});
            }
            std::size_t count = 0;
            {
                ui::Painter p(stepped.list, view, nullptr, &*textures_);
                while (step(p, region, count++))
                    ASSERT_LT(count, 10000u);
            }
            EXPECT_GE(count, 4u) << zoom;
            ASSERT_GT(whole.list.VtxBuffer.Size, 0) << zoom;
            ASSERT_EQ(stepped.list.VtxBuffer.Size, whole.list.VtxBuffer.Size) << zoom;
            ASSERT_EQ(stepped.list.IdxBuffer.Size, whole.list.IdxBuffer.Size) << zoom;
            EXPECT_EQ(std::memcmp(stepped.list.VtxBuffer.Data, whole.list.VtxBuffer.Data,
                                  sizeof(ImDrawVert) * static_cast<std::size_t>(whole.list.VtxBuffer.Size)),
                      0)
                << zoom;
            EXPECT_EQ(std::memcmp(stepped.list.IdxBuffer.Data, whole.list.IdxBuffer.Data,
                                  sizeof(ImDrawIdx) * static_cast<std::size_t>(whole.list.IdxBuffer.Size)),
                      0)
                << zoom;
            EXPECT_EQ(stepped.list.CmdBuffer.Size, whole.list.CmdBuffer.Size) << zoom;
        }

        // A plan of loose pieces read: the kept layer painted in steps, a
        // step a frame, shown once whole.
        Layout loose;
        loose.name = "loose";
        cv::test::add_loose_straights(loose, 3000, {0, 0}, 130, 60, 0);
        app.replace_layout(std::move(loose), std::nullopt);
        refresh();
        const view::Mapping view{{2000, -100}, 0.6f, {kCanvas.x, kCanvas.y}};
        const auto paint = [&](ui::Painter &p, const ScreenRect &r) {
            track_draw::draw_track(app, p, r, {}, {}, &plan.track_log);
        };
        const auto patch = [&](ui::Painter &p, const ScreenRect &r, std::vector<ui::PatchShape> &out) {
            return track_draw::patch_track(app, p, r, {}, {}, plan.track_log, out);
        };
        const auto fresh = [&] {
            List l;
            ui::Painter p(l.list, view, nullptr, &*textures_);
            track_draw::draw_track(app, p, region, {}, {});
            return screen_->show(l.list);
        };
        List empty;
        const std::vector<unsigned char> nothing = screen_->show(empty.list);
        ui::RetainedLayer &track = plan.track;
        double t = 0;
        const auto kept = [&](bool fresh_plan) {
            plan.frame = ui::RetainedFrame{
                .settling = false, .fresh_plan = fresh_plan, .rested_paints = 1, .now = t, .rest_squares = 100000};
            t += 0.02;
            List l;
            ui::Painter p(l.list, view, nullptr, &*textures_);
            const bool more = track.draw(p, kCanvas, ui::retained_key(app, l.list), paint, &plan.frame, patch, step);
            return std::pair{more, screen_->show(l.list)};
        };
        std::pair<bool, std::vector<unsigned char>> shown;
        std::size_t frames = 0;
        do {
            shown = kept(true);
            if (shown.first) {
                EXPECT_EQ(compare(shown.second, nothing).worst, 0) << "frame " << frames;
            }
        } while (shown.first && ++frames < 2000);
        EXPECT_FALSE(shown.first);
        EXPECT_GE(frames, 20u) << "a step a frame";
        EXPECT_EQ(track.builds(), 1u);
        EXPECT_TRUE(track.showed_picture());
        EXPECT_LE(compare(shown.second, fresh()).worst, 2);

        // A piece moved on its bed: patched from the steps' log.
        edit::Move m;
        m.edges = {"L518.1"};
        m.dx = -12;
        m.dy = 4;
        m.strand = false;
        ASSERT_TRUE(app.apply(edit::EditCommand(m)).ok()) << app.status;
        refresh();
        const auto after = kept(false);
        EXPECT_FALSE(after.first);
        EXPECT_EQ(track.patches(), 1u);
        EXPECT_EQ(track.builds(), 2u);
        EXPECT_LE(compare(after.second, fresh()).worst, 2);
    }
    ui.textures = nullptr;
}

// A plan just read whose track is painted a step a frame, a piece moved
// before that painting is whole, then a zoom: its rested picture drawn
// spread over frames (each frame's time spent before it starts: a step or
// a piece a frame, each row cleared once before its first) ends in the
// pixels that drawing it with all the time it needs gives, to the bit, and
// in a fresh paint's.
TEST_P(LayerPicture, TrackSpreadOverFramesEndsAsDrawnAtOnceAfterAnOpenAnEditAndAZoom) {
    ui::Context ui;
    install_light(ui);
    FakePlatform platform;
    platform.dark = false;
    Args args = quiet_args();
    args.off_frame = switches();
    {
        App app(platform, args, nullptr);
        app.appearance = Appearance::Light;
        ui::RetainedPlan &plan = ui.canvas->plan_layers;
        const ScreenRect region{kCanvas.x - kCanvas.w, kCanvas.y - kCanvas.h, 3 * kCanvas.w,
                                3 * kCanvas.h};
        // Each case's own layer, its log and steps.
        std::optional<ui::RetainedLayer> track;
        std::optional<ui::PatchLog> log;
        std::optional<track_draw::TrackSteps> steps;
        const auto refresh = [&] {
            app.drawn.refresh(app.layout(), app.layout_revision);
            app.drawn.refresh_filters(app.layout(), app.view_filters);
        };
        const auto step = [&](ui::Painter &p, const ScreenRect &r, std::size_t n) {
            return steps->step(app, p, r, {}, {}, &*log, n);
        };
        const auto paint = [&](ui::Painter &p, const ScreenRect &r) {
            track_draw::draw_track(app, p, r, {}, {}, &*log);
        };
        const auto patch = [&](ui::Painter &p, const ScreenRect &r,
                               std::vector<ui::PatchShape> &out) {
            return track_draw::patch_track(app, p, r, {}, {}, *log, out);
        };
        struct Case {
            const char *what;
            std::optional<std::chrono::steady_clock::time_point> until;
            int steps;
            std::size_t squares;
            // The pieces drawn so far waited for before the next, as the
            // window has it on a software renderer.
            bool waited = false;
        } cases[] = {
            {"drawn with all the time it needs", std::nullopt, 1000, 1000000},
            {"spread over frames", std::chrono::steady_clock::time_point{}, 1, 8},
            {"spread over frames, the pieces waited for", std::chrono::steady_clock::time_point{}, 1, 8, true},
        };
        std::vector<std::vector<unsigned char>> ends;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            textures_->set_pictures_wait(c.waited);
            track.emplace();
            track->set_patch_follows_edges(true);
            log.emplace();
            steps.emplace(16);
            Layout loose;
            loose.name = "loose";
            cv::test::add_loose_straights(loose, 3000, {0, 0}, 130, 60, 0);
            app.replace_layout(std::move(loose), std::nullopt);
            const std::uint64_t read = app.layout_revision;
            refresh();
            view::Mapping view{{2000, -100}, 0.6f, {kCanvas.x, kCanvas.y}};
            double t = 0;
            const auto kept = [&] {
                refresh();
                plan.frame = ui::RetainedFrame{.settling = false,
                                               .fresh_plan = app.layout_revision == read,
                                               .rested_paints = c.steps,
                                               .now = t,
                                               .rest_squares = c.squares,
                                               .rest_until = c.until};
                t += 0.02;
                List l;
                ui::Painter p(l.list, view, nullptr, &*textures_);
                const bool more = track->draw(p, kCanvas, ui::retained_key(app, l.list), paint,
                                              &plan.frame, patch, step);
                return std::pair{more, screen_->show(l.list)};
            };
            const auto frames_until_whole = [&] {
                std::pair<bool, std::vector<unsigned char>> shown;
                int frames = 0;
                do {
                    shown = kept();
                } while (shown.first && ++frames < 5000);
                EXPECT_FALSE(shown.first);
                return std::pair{frames, shown.second};
            };
            edit::Move m;
            m.edges = {"L518.1"};
            m.dx = -12;
            m.dy = 4;
            m.strand = false;
            const auto fresh = [&] {
                refresh();
                List l;
                ui::Painter p(l.list, view, nullptr, &*textures_);
                track_draw::draw_track(app, p, region, {}, {});
                return screen_->show(l.list);
            };
            // The open's steps begun, then a piece moved on its bed.
            bool open_drawing = false;
            for (int i = 0; i < 3; ++i)
                open_drawing = kept().first;
            ASSERT_TRUE(app.apply(edit::EditCommand(m)).ok()) << app.status;
            (void)frames_until_whole();
            // A zoom, whose rested picture is drawn to its end.
            view.zoom = 0.5f;
            (void)kept();
            t += ui::RetainedLayer::kZoomRest;
            const auto [frames, shown] = frames_until_whole();
            t += ui::RetainedLayer::kZoomRest;
            const auto [more_frames, rested] = frames_until_whole();
            EXPECT_EQ(more_frames, 0);
            EXPECT_EQ(compare(rested, shown).worst, 0) << "nothing left to draw once whole";
            EXPECT_TRUE(track->showed_picture());
            EXPECT_LE(compare(shown, fresh()).worst, 2);
            if (c.until) {
                EXPECT_TRUE(open_drawing) << "the open's painting not whole when the edit came";
                EXPECT_GT(frames, 20) << "a step or a share a frame";
            }
            ends.push_back(shown);
        }
        ASSERT_EQ(ends.size(), std::size(cases));
        for (std::size_t i = 1; i < ends.size(); ++i)
            EXPECT_EQ(compare(ends[0], ends[i]).worst, 0) << cases[i].what << ": as drawn at once";
        textures_->set_pictures_wait(false);
    }
    ui.textures = nullptr;
}

} // namespace
} // namespace cv::gui::test

namespace cv::gui::test {
namespace {

// The canvas's ground set by the renderer gives the pixels the filled
// rectangle gives, on whole pixels or not.
TEST_F(LayerPicture, AnOpaqueFillGivesTheRectanglesPixels) {
    const ImDrawCallback fill = textures_->opaque_fill();
    ASSERT_NE(fill, nullptr);
    const ImU32 ground = ui::rgba(252, 252, 253);
    const ImVec4 rects[] = {{40, 30, 600, 450}, {40.5f, 30.25f, 600.5f, 449.75f}, {0, 0, kW, kH}};
    for (const ImVec4 &r : rects) {
        List filled, drawn;
        filled.list.PushClipRect(ImVec2(r.x, r.y), ImVec2(r.z, r.w), true);
        filled.list.AddCallback(fill, reinterpret_cast<void *>(static_cast<std::uintptr_t>(ground)));
        filled.list.PopClipRect();
        drawn.list.AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.z, r.w), ground);
        // Both with something drawn after, as the canvas's layers are.
        for (List *l : {&filled, &drawn})
            l->list.AddLine(ImVec2(50, 50), ImVec2(500, 400), ui::rgba(30, 32, 36), 2);
        EXPECT_EQ(compare(screen_->show(filled.list), screen_->show(drawn.list)).worst, 0)
            << r.x << " " << r.y << " " << r.z << " " << r.w;
    }
}

// Squares of a picture drawn anew over another picture give the pixels of
// the new picture drawn whole, to the bit: the same triangles in the same
// order, whether a run's triangles share their vertices or a fan's bring
// their own.
TEST_F(LayerPicture, SquaresDrawnAnewGiveTheWholePicturesPixels) {
    const view::Mapping m{{100, 80}, 0.7f, {0, 0}};
    // The layer with a piece, a ring and a disc `shift` points along; the
    // disc's fan reaches far more vertices than its triangles in a square.
    const auto painted = [&](float shift, List &l) {
        ui::Painter p(l.list, m, nullptr, &*textures_);
        paint(p, kCanvas);
        ui::Painter beside(l.list, view::Mapping{{m.pan.x + 20, m.pan.y + 10}, m.zoom, m.origin});
        paint(beside, kCanvas);
        const ImVec2 piece[] = {ImVec2(80 + shift, 80), ImVec2(110 + shift, 100)};
        p.path(piece, {3.0f, ui::rgba(200, 30, 30, 220)});
        p.ring(ImVec2(90 + shift, 110), 6, {2, ui::rgba(37, 99, 235)});
        p.disc(ImVec2(60 + shift, 160), 28, ui::rgba(22, 150, 80, 160));
    };
    const auto parts_of = [](const ImDrawList &list) {
        std::vector<ui::PicturePart> parts;
        for (const ImDrawCmd &cmd : list.CmdBuffer)
            if (!cmd.UserCallback && cmd.ElemCount > 0)
                parts.push_back({cmd.TextureId,
                                 std::span(list.VtxBuffer.Data + cmd.VtxOffset, list.VtxBuffer.Data + list.VtxBuffer.Size),
                                 std::span(list.IdxBuffer.Data + cmd.IdxOffset, cmd.ElemCount)});
        return parts;
    };
    const auto pixels_of = [](ImTextureID texture) {
        std::vector<unsigned char> px(256 * 192 * 4);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture)));
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return px;
    };
    const auto picture = [](std::span<const ui::PicturePart> parts, std::span<const std::array<int, 4>> redraw) {
        return ui::Picture{.x = 0, .y = 0, .w = 256, .h = 192, .scale = 1, .parts = parts, .redraw = redraw};
    };
    List before, after;
    painted(0, before);
    painted(4, after);
    const std::vector<ui::PicturePart> old_parts = parts_of(before.list), parts = parts_of(after.list);
    ASSERT_GT(after.list.VtxBuffer.Size, 0xffff) << "parts of their own vertex offsets";
    // The squares the shift reaches, in pixels from the picture's top left.
    const std::array<int, 4> squares[] = {{64, 64, 128, 128}, {0, 128, 128, 192}};
    const std::optional<ImTextureID> old = textures_->render("before", picture(old_parts, {}));
    ASSERT_TRUE(textures_->render("patched", picture(old_parts, {})));
    const std::optional<ImTextureID> patched = textures_->render("patched", picture(parts, squares));
    const std::optional<ImTextureID> whole = textures_->render("whole", picture(parts, {}));
    ASSERT_TRUE(old && patched && whole);
    const std::vector<unsigned char> want = pixels_of(*whole);
    EXPECT_NE(pixels_of(*old), want) << "the shift changes the picture";
    EXPECT_EQ(pixels_of(*patched), want);
}

// The plan's track and end marks kept as pictures, on a plan of loose
// pieces whose end marks are hundreds of thousands of triangles: after each
// edit, theme change, pan and zoom the kept pictures give the pixels of a
// fresh paint, and a moved piece, laid between the rows, is patched into
// both layers (the track drawn as lines, and as bed, sleepers and rails)
// and draws only the squares it left and reaches anew, also after another
// layer's image was made anew. A delete, an added piece and their undo and
// redo patch the track with the piece's groups that came or went, and
// paint the end marks whole, whose picture follows only the triangles the
// change reached.
TEST_P(LayerPicture, KeptPlanLayersGiveTheFreshPixelsAfterEachEdit) {
    ui::Context ui;
    install_light(ui);
    FakePlatform platform;
    platform.dark = false;
    Args args = quiet_args();
    args.off_frame = switches();
    {
        App app(platform, args, nullptr);
        app.appearance = Appearance::Light;
        Layout loose;
        loose.name = "loose";
        cv::test::add_loose_straights(loose, 3000, {0, 0}, 130, 60, 0);
        app.replace_layout(std::move(loose), std::nullopt);
        ui::RetainedLayer &track = ui.canvas->plan_layers.track, &marks = ui.canvas->plan_layers.end_marks;
        view::Mapping view{{2000, -100}, 0.25f, {kCanvas.x, kCanvas.y}};
        double t = 0;
        const auto paint_track = [&](ui::Painter &p, const ScreenRect &r) {
            track_draw::draw_track(app, p, r, {}, {}, &ui.canvas->plan_layers.track_log);
        };
        const auto patch_track = [&](ui::Painter &p, const ScreenRect &r, std::vector<ui::PatchShape> &out) {
            return track_draw::patch_track(app, p, r, {}, {}, ui.canvas->plan_layers.track_log, out);
        };
        const auto paint_marks = [&](ui::Painter &p, const ScreenRect &r) { track_draw::draw_end_marks(app, p, r); };
        const auto patch_marks = [&](ui::Painter &p, const ScreenRect &r, std::vector<ui::PatchShape> &out) {
            return track_draw::patch_end_marks(app, p, r, out);
        };
        const auto refresh = [&] {
            app.drawn.refresh(app.layout(), app.layout_revision);
            app.drawn.refresh_filters(app.layout(), app.view_filters);
        };
        // What each painting counted, by layer and colour: a patch keeps
        // the counts a fresh paint gives.
        ui::PaintCounts kept_counts, fresh_counts;
        const auto kept = [&] {
            refresh();
            ui.canvas->plan_layers.frame = ui::RetainedFrame{.settling = false, .rested_paints = 2, .now = t};
            List l;
            kept_counts.clear();
            ui::Painter p(l.list, view, &kept_counts, &*textures_);
            const ui::RetainedKey key = ui::retained_key(app, l.list);
            track.draw(p, kCanvas, key, paint_track, &ui.canvas->plan_layers.frame, patch_track);
            marks.draw(p, kCanvas, key, paint_marks, &ui.canvas->plan_layers.frame, patch_marks);
            return screen_->show(l.list);
        };
        // Painted for the kept layers' region, without their caches and
        // from a drawn plan built from nothing, so that a kept one gone stale
        // shows.
        const auto fresh = [&] {
            DrawnPlan kept_plan = std::exchange(app.drawn, DrawnPlan{});
            refresh();
            List l;
            fresh_counts.clear();
            ui::Painter p(l.list, view, &fresh_counts, &*textures_);
            const ScreenRect region{kCanvas.x - kCanvas.w, kCanvas.y - kCanvas.h, 3 * kCanvas.w, 3 * kCanvas.h};
            track_draw::draw_track(app, p, region, {}, {});
            track_draw::draw_end_marks(static_cast<const Editor &>(app), p, region);
            app.drawn = std::move(kept_plan);
            return screen_->show(l.list);
        };
        const auto move = [&](const std::string &edge, double dx, double dy) {
            edit::Move m;
            m.edges = {edge};
            m.dx = dx;
            m.dy = dy;
            m.strand = false;
            ASSERT_TRUE(app.apply(edit::EditCommand(m)).ok()) << app.status;
        };
        const std::vector<std::uint8_t> image(4 * 4 * 4, 200);
        const auto churn_image = [&] {
            for (int i = 0; i < 2; ++i) {
                textures_->drop("image");
                ASSERT_TRUE(textures_->get("image", ui::TextureImage{4, 4, image}));
            }
        };
        struct Step {
            const char *what;
            std::function<void()> change;
            // The marks' and the track's paintings patched where the
            // change reached, and their pictures drawn anew only there.
            bool patched;
            // Zoomed in to the sleepers, the marks are too few to be pictured.
            bool marks_pictured = true;
            // The track patched with the groups that came or went, the
            // marks painted whole, their picture's squares found from the
            // triangles the change reached.
            bool followed = false;
        };
        edit::AddPiece add;
        add.system = std::string(kDefaultSystem);
        add.part_no = "24188";
        add.pose = Pose{{2100, 30}, 0};
        const std::vector<Step> steps{
            {"the first painting", [] {}, false},
            {"a piece moved", [&] { move("L1020.1", 260, 30); }, true},
            {"another piece moved", [&] { move("L1225.1", -390, -30); }, true},
            // As the ground's picture after an edit: the textures change,
            // which the layers drawn with the font atlas alone never show.
            {"an image made anew", [&] { churn_image(); }, false},
            {"a piece moved after it", [&] { move("L1020.1", -260, -30); }, true},
            {"undo", [&] { ASSERT_TRUE(app.undo().ok()); }, true},
            {"a piece deleted", [&] { ASSERT_TRUE(app.apply(edit::EditCommand(edit::Delete{{"L1118.1"}})).ok()); },
             false, true, true},
            {"undo of the delete", [&] { ASSERT_TRUE(app.undo().ok()); }, false, true, true},
            {"its redo", [&] { ASSERT_TRUE(app.redo().ok()); }, false, true, true},
            {"a piece added between the rows", [&] { ASSERT_TRUE(app.apply(edit::EditCommand(add)).ok()); }, false,
             true, true},
            {"undo of the add", [&] { ASSERT_TRUE(app.undo().ok()); }, false, true, true},
            {"the dark theme", [&] { app.appearance = Appearance::Dark; }, false},
            {"a pan by whole pixels", [&] { view.pan.x += 12 / view.zoom; }, false},
            {"a zoom", [&] { view.zoom = 0.3f; }, false},
            {"a piece moved at that zoom", [&] { move("L1122.1", 390, 30); }, true},
            {"a zoom to the bed and rails", [&] { view.zoom = 0.6f; }, false},
            {"a piece moved on its bed", [&] { move("L518.1", -12, 4); }, true},
            {"a zoom to the sleepers", [&] { view.zoom = 1.5f; }, false, false},
            {"a piece moved among the sleepers", [&] { move("L316.1", 12, 4); }, true, false},
            {"its undo", [&] { ASSERT_TRUE(app.undo().ok()); }, true, false},
        };
        for (const Step &step : steps) {
            step.change();
            t += 0.02;
            const std::uint64_t patches = marks.patches(), track_patches = track.patches();
            (void)kept();
            const bool marks_patched = step.patched && step.marks_pictured;
            EXPECT_EQ(marks.patches(), patches + (marks_patched ? 1 : 0)) << step.what;
            EXPECT_EQ(track.patches(), track_patches + (step.patched || step.followed ? 1 : 0)) << step.what;
            for (const ui::RetainedLayer *layer : {&marks, &track}) {
                if (!(step.patched || (step.followed && layer == &track)) || (layer == &marks && !marks_patched))
                    continue;
                const auto [drawn, squares] = layer->squares_drawn();
                EXPECT_GT(drawn, 0u) << step.what;
                EXPECT_LT(drawn, squares / 20) << step.what;
            }
            if (step.followed) {
                const auto [looked, triangles] = marks.triangles_followed();
                EXPECT_GT(looked, 0u) << step.what;
                EXPECT_LT(looked, triangles / 20) << step.what;
                const auto [drawn, squares] = marks.squares_drawn();
                EXPECT_LT(drawn, squares / 20) << step.what;
            }
            // Frames until a zoom has rested and its new pictures are whole.
            for (int i = 0; i < 12; ++i) {
                t += ui::RetainedLayer::kZoomRest;
                (void)kept();
            }
            const Difference d = compare(kept(), fresh());
            if (step.patched || step.followed) { // a pan shows the kept painting of a region elsewhere
                EXPECT_EQ(kept_counts.layers, fresh_counts.layers) << step.what;
            }
            EXPECT_EQ(marks.showed_picture(), step.marks_pictured) << step.what;
            EXPECT_TRUE(track.showed_picture()) << step.what;
            EXPECT_LE(d.worst, 2) << step.what;
            EXPECT_LT(d.off, 20u) << step.what;
        }
    }
    ui.textures = nullptr;
}

// The near gaps' marks kept as a picture, on loose pieces 20 mm apart in
// rows 60 or 40 mm apart: a move that changes the size of a gap, closes
// or opens one, or brings it within the tolerance, a delete with its undo
// and redo and an added piece patch the gaps they change (the picture drawn anew only where
// they reach); a theme or a zoom paints the layer whole. After each the
// kept picture gives the pixels, the labels and the counts of a fresh
// paint.
TEST_P(LayerPicture, KeptNearGapsGiveTheFreshPixelsAndLabelsAfterEachEdit) {
    struct Plan {
        const char *what;
        double rows; // mm from row to row
    };
    for (const Plan &shape : {Plan{"rows 60 mm apart", 60}, Plan{"rows 40 mm apart", 40}}) {
        SCOPED_TRACE(shape.what);
        ui::Context ui;
        install_light(ui);
        FakePlatform platform;
        platform.dark = false;
        Args args = quiet_args();
        args.off_frame = switches();
        {
            App app(platform, args, nullptr);
            app.appearance = Appearance::Light;
            Layout loose;
            loose.name = "loose";
            cv::test::add_loose_straights(loose, 3000, {0, 0}, 120, shape.rows, 0);
            app.replace_layout(std::move(loose), std::nullopt);
            ui::RetainedPlan &plan = ui.canvas->plan_layers;
            ui::RetainedLayer &gaps = plan.near_gaps;
            view::Mapping view{{2000, -100}, 0.25f, {kCanvas.x, kCanvas.y}};
            double t = 0;
            const auto colours = [&] { return tools::overlay_colours(app.dark_mode()); };
            const auto paint = [&](ui::Painter &p, const ScreenRect &r) {
                tools::paint_near_gaps(app, p, colours(), r, &plan.near_gaps_log);
            };
            const auto patch = [&](ui::Painter &p, const ScreenRect &r, std::vector<ui::PatchShape> &out) {
                return tools::patch_near_gaps(app, p, colours(), r, plan.near_gaps_log, out);
            };
            ui::PaintCounts kept_counts, fresh_counts;
            const auto kept = [&] {
                plan.frame = ui::RetainedFrame{.settling = false, .rested_paints = 2, .now = t};
                List l;
                kept_counts.clear();
                ui::Painter p(l.list, view, &kept_counts, &*textures_);
                p.set_layer("overlay-gaps");
                gaps.draw(p, kCanvas, ui::retained_key(app, l.list), paint, &plan.frame, patch);
                return screen_->show(l.list);
            };
            const auto fresh = [&] {
                List l;
                fresh_counts.clear();
                ui::Painter p(l.list, view, &fresh_counts, &*textures_);
                const ScreenRect region{kCanvas.x - kCanvas.w, kCanvas.y - kCanvas.h, 3 * kCanvas.w, 3 * kCanvas.h};
                tools::paint_near_gaps(app, p, colours(), region);
                return screen_->show(l.list);
            };
            const auto move = [&](const std::string &edge, double dx) {
                edit::Move m;
                m.edges = {edge};
                m.dx = dx;
                m.strand = false;
                ASSERT_TRUE(app.apply(edit::EditCommand(m)).ok()) << app.status;
            };
            struct Step {
                const char *what;
                std::function<void()> change;
                bool patched;
            };
            edit::AddPiece add;
            add.system = std::string(kDefaultSystem);
            add.part_no = "24188";
            add.pose = Pose{{-203, 0}, 0};
            const std::vector<Step> steps{
                {"the first painting", [] {}, false},
                {"a piece moved by 1 mm", [&] { move("L1020.1", 1); }, true},
                {"and by 2 mm more", [&] { move("L1020.1", 2); }, true},
                {"a gap closed and one brought within the tolerance", [&] { move("L1020.1", 13); }, true},
                {"undo: the gaps as they were", [&] { ASSERT_TRUE(app.undo().ok()); }, true},
                {"a gap closed, the other narrowed", [&] { move("L1120.1", -10); }, true},
                {"and opened again", [&] { move("L1120.1", 10); }, true},
                {"a piece deleted with its two gaps",
                 [&] { ASSERT_TRUE(app.apply(edit::EditCommand(edit::Delete{{"L1220.1"}})).ok()); }, true},
                {"its undo", [&] { ASSERT_TRUE(app.undo().ok()); }, true},
                {"its redo", [&] { ASSERT_TRUE(app.redo().ok()); }, true},
                {"a library piece added before the first row",
                 [&] { ASSERT_TRUE(app.apply(edit::EditCommand(add)).ok()); }, true},
                {"in German", [&] { i18n::set_language(i18n::Language::De); }, false},
                {"a piece moved there", [&] { move("L1122.1", -1.5); }, true},
                {"the dark theme", [&] { app.appearance = Appearance::Dark; }, false},
                {"a zoom", [&] { view.zoom = 0.3f; }, false},
                {"a piece moved at that zoom", [&] { move("L1018.1", 1); }, true},
            };
            for (const Step &step : steps) {
                step.change();
                t += 0.02;
                const std::uint64_t patches = gaps.patches();
                (void)kept();
                EXPECT_EQ(gaps.patches(), patches + (step.patched ? 1 : 0)) << step.what;
                if (step.patched) {
                    const auto [drawn, squares] = gaps.squares_drawn();
                    EXPECT_GT(drawn, 0u) << step.what;
                    EXPECT_LT(drawn, squares / 20) << step.what;
                }
                for (int i = 0; i < 12; ++i) {
                    t += ui::RetainedLayer::kZoomRest;
                    (void)kept();
                }
                const Difference d = compare(kept(), fresh());
                EXPECT_TRUE(gaps.showed_picture()) << step.what;
                EXPECT_LE(d.worst, 2) << step.what;
                EXPECT_LT(d.off, 20u) << step.what;
                ASSERT_GT(fresh_counts.texts.size(), 100u) << step.what;
                EXPECT_EQ(kept_counts.texts, fresh_counts.texts) << step.what;
                EXPECT_EQ(kept_counts.layers, fresh_counts.layers) << step.what;
            }
            i18n::set_language(i18n::Language::En);
        }
        ui.textures = nullptr;
    }
}

// The editor's panels kept as their picture between frames give the pixels
// their shapes give, as they stay, when one changes, and after.
TEST_P(LayerPicture, KeptPanelsShowThePixelsOfTheirShapes) {
    constexpr int kWide = 1280, kHigh = 800;
    ImGui::Render(); // the fixture's frame, empty
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(kWide, kHigh);
    ui::Context ui;
    install_light(ui);
    FakePlatform platform;
    platform.dark = false;
    Args args = quiet_args();
    args.off_frame = switches();
    args.demo = true;
    {
        App app(platform, args, nullptr);
        style::setup(false, 1.0f);
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        Screen kept_screen(kWide, kHigh), plain_screen(kWide, kHigh);
        PanelPictures pictures, frames;

        struct Step {
            const char *what;
            bool hover_palette;
            bool some_kept; // some panel shown from its picture
        } steps[] = {
            {"the first frame", false, false},  {"the second: into the picture once shown", false, false},
            {"the third: from it", false, true}, {"the fourth: all at rest from it", false, true},
            {"the palette hovered", true, true},
            {"hovered, a frame on", true, true}, {"hovered, kept again", true, true},
            {"the pointer gone", false, true},   {"after it", false, true},
        };
        int kept_before_hover = 0;
        for (const Step &step : steps) {
            if (const ImGuiWindow *palette = ImGui::FindWindowByName("###panel-palette");
                palette && step.hover_palette)
                io.MousePos = ImVec2(palette->Pos.x + 60, palette->Pos.y + palette->Size.y / 2);
            else
                io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
            ImGui_ImplOpenGL3_NewFrame();
            ImGui::NewFrame();
            app.logic();
            ui::frame(app);
            std::vector<unsigned char> kept;
            ui::FrameEnd gpu;
            gpu.rendered = [&] { kept = kept_screen.draw([&] { render_frame(pictures, *textures_, kWide, kHigh); }); };
            gpu.shown = [&] { pictures.draw_pending(); };
            ui::end_frame(app, gpu);
            const auto plain = plain_screen.plain_frame();
            EXPECT_EQ(compare(kept, plain).worst, 0) << step.what;
            EXPECT_EQ(pictures.pictured() > 0, step.some_kept) << step.what;
            // Whether the window would skip the frame as the one before.
            const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
            const bool unchanged = frames.unchanged(
                *ImGui::GetDrawData(), ImGui::ColorConvertFloat4ToU32(ImVec4(bg.x, bg.y, bg.z, 1)),
                textures_->changes() + textures_->pictures_drawn());
            if (std::string_view(step.what) == "the third: from it") {
                EXPECT_TRUE(unchanged) << "a frame at rest draws what the last one drew";
            }
            if (std::string_view(step.what) == "the palette hovered") {
                EXPECT_FALSE(unchanged) << "a hovered card is drawn anew";
            }
            if (std::string_view(step.what) == "the fourth: all at rest from it")
                kept_before_hover = pictures.pictured();
            if (std::string_view(step.what) == "the palette hovered") {
                EXPECT_LT(pictures.pictured(), kept_before_hover) << "the hovered palette is drawn anew";
            }
        }
        EXPECT_GE(kept_before_hover, 4) << "the panels at rest are kept";
    }
    ui.textures = nullptr;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame(); // for the fixture's EndFrame
}

// The window's back buffer kept from frame to frame (shown by copying what
// a frame drew), each frame drawing only where it differs from the last:
// through File -> Open of a club plan with the pointer moving over it, a
// zoom, an edit between them, a pan by a fraction of a pixel and the dark
// theme, every frame ends with the pixels of the whole frame composed
// afresh, and a frame where only the pointer's marks moved draws a small
// part of the window.
TEST_P(LayerPicture, AKeptFramebufferDrawnWhereItChangedEndsAsTheWholeFrame) {
    constexpr int kWide = 1280, kHigh = 800;
    ImGui::Render(); // the fixture's frame, empty
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(kWide, kHigh);
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ui::Context ui;
    install_light(ui);
    FakePlatform platform;
    platform.dark = false;
    Args args = quiet_args();
    args.off_frame = switches();
    cv::test::TempDir dir;
    const Path file = cv::test::write_club_plan(dir.path(), {.copies = 1, .scenery = true});
    {
        App app(platform, args, nullptr);
        app.appearance = Appearance::Light;
        style::setup(false, 1.0f);
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        Screen kept_screen(kWide, kHigh), plain_screen(kWide, kHigh);
        PanelPictures pictures;
        const auto area = [](const PixelRect &r) {
            return r.empty() ? 0 : (r.x1 - r.x0) * (r.y1 - r.y0);
        };
        int frame = 0, small = 0, skipped = 0;
        // One frame of the window, the pointer at `pointer`.
        const auto window_frame = [&](ImVec2 pointer, const char *what) {
            platform.advance(std::chrono::milliseconds(20));
            io.MousePos = pointer;
            ImGui_ImplOpenGL3_NewFrame();
            ImGui::NewFrame();
            app.logic();
            ui::frame(app);
            std::vector<unsigned char> kept;
            PixelRect drawn;
            bool rendered = false;
            ui::FrameEnd gpu;
            gpu.rendered = [&] {
                kept = kept_screen.draw(
                    [&] { rendered = render_frame(pictures, *textures_, kWide, kHigh, frame > 0, &drawn); });
            };
            gpu.shown = [&] { pictures.draw_pending(); };
            ui::end_frame(app, gpu);
            const auto plain = plain_screen.plain_frame();
            const Difference d = compare(kept, plain);
            EXPECT_EQ(d.worst, 0) << what << ", frame " << frame << ": " << d.off << " pixels off";
            skipped += !rendered;
            small += rendered && area(drawn) < kWide * kHigh / 8;
            ++frame;
            app.input = FrameInput{};
        };
        // The pointer over the canvas, a step a frame.
        const auto pointer = [&](int i) {
            return ImVec2(500.0f + static_cast<float>((i * 7) % 300), 300.0f + static_cast<float>((i * 3) % 200));
        };
        for (int i = 0; i < 4; ++i)
            window_frame(pointer(i), "the empty plan");
        app.open_layout(file);
        for (int i = 0; i < 400 && app.layout().edges.empty(); ++i) {
            window_frame(pointer(i), "the plan being read");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(app.layout().edges.empty()) << app.status;
        const auto settle = [&](const char *what) {
            for (int i = 0; i < 40; ++i) {
                platform.advance(std::chrono::milliseconds(static_cast<int>(ui::RetainedLayer::kZoomRest * 1000) + 1));
                window_frame(pointer(frame), what);
            }
        };
        settle("after the open");
        app.canvas_state().view.zoom *= 1.6f;
        settle("after a zoom");
        edit::Move move;
        move.edges = {app.layout().edges.front().id};
        move.dx = 3;
        move.strand = false;
        ASSERT_TRUE(app.apply(edit::EditCommand(move)).ok()) << app.status;
        settle("after an edit");
        app.canvas_state().view.zoom /= 1.6f;
        settle("after a zoom out");
        app.canvas_state().view.pan.x += 0.3 / app.view.zoom;
        settle("after a pan by a fraction of a pixel");
        // As the window restyles for the theme: the font's texture made
        // anew, the panels' pictures forgotten.
        app.appearance = Appearance::Dark;
        if (style::setup(true, 1.0f)) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
            pictures.forget();
        }
        settle("in the dark theme");
        const ImVec2 still = pointer(frame);
        for (int i = 0; i < 5; ++i)
            window_frame(still, "at rest");
        EXPECT_GT(skipped, 0) << "a frame that draws what the window shows is not drawn";
        EXPECT_GT(small, 80) << "the pointer's marks drew their rectangle, of " << frame << " frames";
    }
    ui.textures = nullptr;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame(); // for the fixture's EndFrame
}

// Run mode with the demo's trains under way: the canvas's kept layers
// under the moving trains are shown as one picture of their pixels, the
// trains and the occupied sections drawn over it; every frame gives the
// pixels the whole lists give, also the frames after the kept part
// changed (a section selected repaints the electrical overlay) and while
// the view pans by a fraction of a pixel (its layers show their vertices),
// each change after a rest drawn into the picture on its own frame.
TEST_P(LayerPicture, TheKeptPlanUnderTheTrainsShowsThePixelsOfItsLayers) {
    constexpr int kWide = 1280, kHigh = 800;
    ImGui::Render(); // the fixture's frame, empty
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(kWide, kHigh);
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ui::Context ui;
    install_light(ui);
    FakePlatform platform;
    platform.dark = false;
    Args args = quiet_args();
    args.off_frame = switches();
    args.demo = true;
    args.run = true;
    args.developer = true;
    {
        App app(platform, args, nullptr);
        style::setup(false, 1.0f);
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        ASSERT_TRUE(app.run_mode);
        app.sim_server->command(sim::cmd::Power{true});
        for (const sim::SimTrain &t : live_sim(app)->trains)
            if (t.loco)
                app.sim_server->command(sim::cmd::LocoSpeed{
                    .address = t.loco->address, .percent = 80, .forward = true, .loco = {}});
        Screen kept_screen(kWide, kHigh), plain_screen(kWide, kHigh);
        PanelPictures pictures;
        std::vector<unsigned char> last;
        int from_picture = 0, moved = 0;
        for (int frame = 0; frame < 14; ++frame) {
            if (frame == 8)
                app.canvas_state().selection =
                    Selection{Selection::Kind::Section, app.layout().sections.front().id};
            if (frame == 11)
                app.canvas_state().view.pan.x += 0.3 / app.view.zoom;
            platform.advance(std::chrono::milliseconds(200));
            io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
            ImGui_ImplOpenGL3_NewFrame();
            ImGui::NewFrame();
            app.logic();
            ui::frame(app);
            std::vector<unsigned char> kept;
            ui::FrameEnd gpu;
            gpu.rendered = [&] { kept = kept_screen.draw([&] { render_frame(pictures, *textures_, kWide, kHigh); }); };
            gpu.shown = [&] { pictures.draw_pending(); };
            ui::end_frame(app, gpu);
            const auto plain = plain_screen.plain_frame();
            EXPECT_EQ(compare(kept, plain).worst, 0) << "frame " << frame;
            from_picture += pictures.showed_below();
            if (frame == 8 || frame == 11) {
                EXPECT_TRUE(pictures.showed_below())
                    << "frame " << frame << ": the kept part changed after a rest, into its picture at once";
            }
            moved += !last.empty() && compare(last, plain).off > 0;
            last = plain;
            app.input = FrameInput{};
        }
        EXPECT_GE(from_picture, 8) << "the part under the trains is shown from its picture at rest";
        EXPECT_GE(moved, 10) << "the trains move from frame to frame";
    }
    ui.textures = nullptr;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame(); // for the fixture's EndFrame
}

// A step of a kept picture's table: what comes before the frame, whether
// the frame shows the picture, and whether its pixels are new.
struct PictureStep {
    const char *what;
    std::function<void()> before;
    bool from_picture, new_pixels;
};

// The canvas's part below its mark, shown from its kept picture, stays so
// while a layer draws its next picture into a texture it does not show (a
// plan just read paints its layers a step a frame into pictures that show
// once whole), and is drawn anew once a texture it shows got other pixels,
// also one deleted and made again under the id it may come back with; a
// lone change after a rest into its picture at once, changes on frame after
// frame as they are.
TEST_F(LayerPicture, TheKeptCanvasStaysWhileAPictureNotShownIsDrawn) {
    ImGui::Render(); // the fixture's frame, empty
    const ImVec2 white = ImGui::GetDrawListSharedData()->TexUvWhitePixel;
    const ImVec2 lo(kCanvas.x, kCanvas.y), hi(kCanvas.x + kCanvas.w, kCanvas.y + kCanvas.h);
    // A picture of the canvas filled with `colour`, drawn into `key`'s texture.
    const auto fill = [&](std::string_view key, ImU32 colour) {
        ImDrawList scratch(ImGui::GetDrawListSharedData());
        scratch._ResetForNewFrame();
        scratch.PushClipRect(lo, hi);
        scratch.PushTextureID(ImGui::GetIO().Fonts->TexID);
        scratch.PrimReserve(6, 4);
        scratch.PrimRectUV(lo, hi, white, white, colour);
        const ui::PicturePart part{
            .texture = ImGui::GetIO().Fonts->TexID,
            .vertices = {scratch.VtxBuffer.Data, static_cast<std::size_t>(scratch.VtxBuffer.Size)},
            .indices = {scratch.IdxBuffer.Data, static_cast<std::size_t>(scratch.IdxBuffer.Size)}};
        const ui::Picture picture{.x = lo.x, .y = lo.y, .w = kCanvas.w, .h = kCanvas.h, .parts = {&part, 1}};
        const std::optional<ImTextureID> id = textures_->render(key, picture);
        EXPECT_TRUE(id.has_value()) << key;
        return id.value_or(nullptr);
    };
    const ImU32 ground = ImGui::ColorConvertFloat4ToU32(ImVec4(kGround[0], kGround[1], kGround[2], 1));
    PanelPictures pictures;
    const ImGuiID panels[] = {1}; // no such window: the canvas's list alone
    // The canvas as a frame shows it, through the kept pictures and as its
    // list alone: layer "a"'s picture below the mark, a train above it.
    const auto frame = [&](ImTextureID shown) {
        List l;
        l.list.AddImage(shown, lo, hi);
        l.list.AddCallback(kept_below_mark,
                           reinterpret_cast<void *>(static_cast<std::uintptr_t>(l.list.VtxBuffer.Size)));
        l.list.AddRectFilled(ImVec2(200, 200), ImVec2(260, 230), ui::rgba(200, 30, 30));
        ImDrawList *lists[] = {&l.list};
        ImDrawData data;
        data.Valid = true;
        data.CmdLists = lists;
        data.CmdListsCount = 1;
        data.TotalVtxCount = l.list.VtxBuffer.Size;
        data.TotalIdxCount = l.list.IdxBuffer.Size;
        data.DisplaySize = ImVec2(kW, kH);
        data.FramebufferScale = ImVec2(1, 1);
        auto kept = screen_->draw([&] {
            glViewport(0, 0, kW, kH);
            glClearColor(kGround[0], kGround[1], kGround[2], kGround[3]);
            glClear(GL_COLOR_BUFFER_BIT);
            pictures.render(data, panels, ground, textures_->changes(),
                            [this](ImTextureID t) { return textures_->drawn_at(t); });
        });
        return std::pair(std::move(kept), screen_->show(l.list));
    };
    ImTextureID a = fill("a", ui::rgba(40, 120, 60));
    const PictureStep steps[] = {
        {"the first frame", [] {}, false, false},
        {"the second: from the picture", [] {}, true, false},
        {"another layer's next picture drawn", [&] { fill("b", ui::rgba(10, 10, 200)); }, true, false},
        // A lone change after a rest goes straight into the picture; one
        // on the next frame again is drawn as it is, as in a pan.
        {"a's texture drawn anew", [&] { fill("a", ui::rgba(230, 180, 0)); }, true, true},
        {"a frame on", [] {}, true, false},
        {"a's texture drawn anew again", [&] { fill("a", ui::rgba(20, 200, 220)); }, true, true},
        {"and once more on the next frame", [&] { fill("a", ui::rgba(250, 90, 90)); }, false, true},
        {"a frame on after the two", [] {}, true, false},
        {"a's texture made again",
         [&] {
             textures_->drop("a");
             a = fill("a", ui::rgba(90, 0, 140));
         },
         true, true},
        {"and a frame on", [] {}, true, false},
    };
    std::vector<unsigned char> last;
    for (const PictureStep &step : steps) {
        step.before();
        const auto [kept, plain] = frame(a);
        EXPECT_EQ(compare(kept, plain).worst, 0) << step.what;
        EXPECT_EQ(pictures.showed_below(), step.from_picture) << step.what;
        if (step.new_pixels) {
            EXPECT_GT(compare(last, plain).off, 100000u) << step.what << ": the new pixels show";
        }
        last = plain;
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame(); // for the fixture's EndFrame
}

// Two windows of this test's own, drawn as the window's frame draws them:
// the parts that changed since the last frame (`changed`), the rest left
// from it, unchanged panels from their pictures. `body` makes the windows.
struct KeptWindowFrames {
    Screen kept, plain;
    PanelPictures pictures;
    ImU32 ground = ImGui::ColorConvertFloat4ToU32(ImVec4(kGround[0], kGround[1], kGround[2], 1));
    std::vector<ImGuiID> panels;
    PixelRect drawn;

    // The kept framebuffer after the frame, and the frame drawn whole.
    template <typename Body>
    std::pair<std::vector<unsigned char>, std::vector<unsigned char>> frame(GlTextures &textures, Body body) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        body();
        ImGui::Render();
        const ImDrawData &data = *ImGui::GetDrawData();
        const auto drawn_at = [&textures](ImTextureID t) { return textures.drawn_at(t); };
        drawn = pictures.changed(data, ground, textures.changes(), drawn_at);
        auto after = kept.draw([&] {
            glViewport(0, 0, kW, kH);
            if (drawn.empty())
                return;
            glEnable(GL_SCISSOR_TEST);
            glScissor(drawn.x0, kH - drawn.y1, drawn.x1 - drawn.x0, drawn.y1 - drawn.y0);
            glClearColor(kGround[0], kGround[1], kGround[2], kGround[3]);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
            pictures.render(data, panels, ground, textures.changes(), drawn_at, &drawn);
        });
        pictures.draw_pending();
        auto whole = plain.draw([&] {
            glViewport(0, 0, kW, kH);
            glClearColor(kGround[0], kGround[1], kGround[2], kGround[3]);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        });
        return {std::move(after), std::move(whole)};
    }
};

// A window at a fixed place and size, without decorations.
template <typename Body> void fixed_window(const char *name, ImVec2 pos, ImVec2 size, Body body) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    body();
    ImGui::End();
}

// A panel that shows a painted image stays a picture while another
// texture is made or dropped (a new plan's ground image), and shows the
// new pixels of its own image made again (which may take back the id of
// the one dropped). A window beside it changes every frame, so that each
// frame is drawn.
TEST_F(LayerPicture, AKeptPanelFollowsTheTexturesItShowsAlone) {
    ImGui::Render(); // the fixture's frame, empty
    ui::Context ui;
    install_light(ui);
    KeptWindowFrames w;
    const auto image = [&](std::string_view key, std::uint8_t red) {
        std::vector<std::uint8_t> rgba(16 * 16 * 4, 255);
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            rgba[i + 1] = static_cast<std::uint8_t>(i % 251), rgba[i] = red;
        return textures_->get(key, ui::TextureImage{16, 16, rgba}).value_or(nullptr);
    };
    ImTextureID shown = image("shown", 200);
    ASSERT_NE(shown, nullptr);
    const auto body = [&] {
        fixed_window("###kept-panel", ImVec2(40, 40), ImVec2(200, 200), [&] {
            ImGui::Image(shown, ImVec2(120, 120));
            ImGui::TextUnformatted("24188");
        });
        fixed_window("###ticker", ImVec2(300, 300), ImVec2(200, 60),
                     [&] { ImGui::Text("frame %d", ImGui::GetFrameCount()); });
        w.panels = {ImGui::FindWindowByName("###kept-panel")->ID};
    };
    const PictureStep steps[] = {
        {"the first frame", [] {}, false, false},
        {"the second: into the picture once shown", [] {}, false, false},
        {"the third: from it", [] {}, true, false},
        {"another texture made", [&] { ASSERT_NE(image("other", 10), nullptr); }, true, false},
        {"another texture dropped", [&] { textures_->drop("other"); }, true, false},
        {"its own image made again with other pixels",
         [&] {
             // The renderer may give the id to other pixels: its count moves.
             const std::uint64_t at = textures_->drawn_at(shown);
             textures_->drop("shown");
             EXPECT_NE(textures_->drawn_at(shown), at) << "a dropped texture's count";
             shown = image("shown", 20);
             EXPECT_NE(textures_->drawn_at(shown), 0u) << "a made texture's count";
         },
         false, true},
        {"a frame on", [] {}, false, false},
        {"and from the picture again", [] {}, true, false},
    };
    std::vector<unsigned char> last;
    for (const PictureStep &step : steps) {
        step.before();
        const auto [kept, plain] = w.frame(*textures_, body);
        EXPECT_EQ(compare(kept, plain).worst, 0) << step.what;
        EXPECT_EQ(w.pictures.pictured() > 0, step.from_picture) << step.what;
        if (step.new_pixels) {
            EXPECT_GT(compare(last, plain).off, 1000u) << step.what << ": the new pixels show";
        }
        last = plain;
    }
    ui.textures = nullptr;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame(); // for the fixture's EndFrame
}

// A list whose callbacks change is drawn anew where it reaches when it
// leaves the renderer's state as it found it; one that leaves a blend set
// changes how the lists after it draw, and the whole frame is drawn.
TEST_F(LayerPicture, AListWhoseCallbacksChangeIsDrawnAnewWithWhatItsStateReaches) {
    ImGui::Render(); // the fixture's frame, empty
    ui::Context ui;
    install_light(ui);
    KeptWindowFrames w;
    const ImDrawCallback blend = textures_->premultiplied_blend();
    const ImDrawCallback fill = textures_->opaque_fill();
    ASSERT_TRUE(blend && fill);
    enum class Calls { None, Filled, BlendReset, BlendOpen } calls = Calls::None;
    const auto body = [&] {
        fixed_window("###above", ImVec2(20, 20), ImVec2(200, 120), [&] {
            ImDrawList *l = ImGui::GetWindowDrawList();
            if (calls == Calls::Filled)
                l->AddCallback(fill, reinterpret_cast<void *>(static_cast<std::uintptr_t>(ui::rgba(250, 240, 200))));
            if (calls == Calls::BlendReset || calls == Calls::BlendOpen)
                l->AddCallback(blend, nullptr);
            l->AddRectFilled(ImVec2(30, 30), ImVec2(180, 100), ui::rgba(30, 90, 200, 120));
            if (calls == Calls::BlendReset)
                l->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        });
        // Below and apart: see-through shapes, drawn the same in every frame.
        fixed_window("###below", ImVec2(20, 260), ImVec2(400, 160), [&] {
            ImDrawList *l = ImGui::GetWindowDrawList();
            l->AddRectFilled(ImVec2(30, 270), ImVec2(400, 400), ui::rgba(200, 60, 30, 100));
        });
    };
    const PixelRect whole{0, 0, kW, kH};
    struct Step {
        const char *what;
        Calls calls;
        bool whole; // the whole frame drawn; else only about the window above
    } steps[] = {
        {"no callbacks", Calls::None, true},
        {"a fill comes", Calls::Filled, false},
        {"a blend reset after its shapes", Calls::BlendReset, false},
        {"the blend left set", Calls::BlendOpen, true},
        {"reset again", Calls::BlendReset, true},
        {"none again", Calls::None, false},
    };
    for (const Step &step : steps) {
        calls = step.calls;
        const auto [kept, plain] = w.frame(*textures_, body);
        EXPECT_EQ(compare(kept, plain).worst, 0) << step.what;
        if (step.whole) {
            EXPECT_EQ(w.drawn, whole) << step.what;
        } else {
            EXPECT_LE(w.drawn.y1, 200) << step.what << ": the window below is left as it was";
        }
    }
    ui.textures = nullptr;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame(); // for the fixture's EndFrame
}

} // namespace
} // namespace cv::gui::test
