// The pictures of big kept layers on a real OpenGL context (llvmpipe on a
// private Xvfb): the picture shown over the canvas gives the pixels the
// layer's vertices give, at rest and after a pan by whole pixels, and a
// pan by a fraction of a pixel shows the vertices.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#define GL_GLEXT_PROTOTYPES
#include <GLFW/glfw3.h>
#include <GL/glext.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "harness/gui_process.hpp"
#include "host/gl_textures.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/retained_layer.hpp"

namespace cv::gui::test {
namespace {

constexpr int kW = 640, kH = 480;
constexpr ScreenRect kCanvas{40, 30, 560, 420};
constexpr float kGround[4] = {0.96f, 0.96f, 0.95f, 1.0f};

// An RGBA framebuffer standing in for the window's.
class Screen {
  public:
    Screen() {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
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
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, kW, kH);
        glClearColor(kGround[0], kGround[1], kGround[2], kGround[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        render_list(list, ImVec2(0, 0), ImVec2(kW, kH), 1);
        std::vector<unsigned char> px(static_cast<std::size_t>(kW) * kH * 4);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return px;
    }

  private:
    GLuint texture_ = 0, framebuffer_ = 0;
};

// A draw list as a window's starts its frame, clipped to the canvas.
struct List {
    ImDrawList list{ImGui::GetDrawListSharedData()};
    List() {
        list._ResetForNewFrame();
        list.Flags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex |
                     ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
        list.PushClipRect(ImVec2(kCanvas.x, kCanvas.y),
                          ImVec2(kCanvas.x + kCanvas.w, kCanvas.y + kCanvas.h));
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

class LayerPicture : public ::testing::Test {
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
    XServer x_;
    GLFWwindow *window_ = nullptr;
    std::optional<GlTextures> textures_;
    std::optional<Screen> screen_;
};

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

} // namespace
} // namespace cv::gui::test
