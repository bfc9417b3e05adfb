#include "host/cursors.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include <GLFW/glfw3.h>
#include <imgui.h>

namespace cv::gui {

namespace {

constexpr int kSide = 24;

// A double arrow along the diagonal from the top left to the bottom right,
// in unit steps u along it and v across it from the image's middle.
bool on_arrow(double x, double y) {
    const double c = (kSide - 1) / 2.0;
    const double u = ((x - c) + (y - c)) / std::sqrt(2.0);
    const double v = ((x - c) - (y - c)) / std::sqrt(2.0);
    const double tip = 10, head = 5;
    const double from_tip = tip - std::abs(u);
    if (from_tip < 0)
        return false;
    if (from_tip <= head)
        return std::abs(v) <= from_tip;
    return std::abs(v) <= 1.2;
}

// Black on a white rim, the rest clear; mirrored for the other diagonal.
GLFWcursor *diagonal(bool mirrored) {
    std::vector<unsigned char> pixels(kSide * kSide * 4, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double sx = mirrored ? kSide - 1 - x : x;
            bool rim = false;
            for (int dy = -1; dy <= 1 && !rim; ++dy)
                for (int dx = -1; dx <= 1 && !rim; ++dx)
                    rim = on_arrow(sx + dx, y + dy);
            if (!rim)
                continue;
            const unsigned char shade = on_arrow(sx, y) ? 0 : 255;
            unsigned char *p = &pixels[static_cast<std::size_t>((y * kSide + x) * 4)];
            p[0] = p[1] = p[2] = shade;
            p[3] = 255;
        }
    const GLFWimage image{kSide, kSide, pixels.data()};
    return glfwCreateCursor(&image, kSide / 2, kSide / 2);
}

} // namespace

PlanCursors::PlanCursors() {
    using C = shapes::PlanCursor;
    cursors_[static_cast<std::size_t>(C::Crosshair)] = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
    cursors_[static_cast<std::size_t>(C::ResizeEW)] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
    cursors_[static_cast<std::size_t>(C::ResizeNS)] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
    cursors_[static_cast<std::size_t>(C::ResizeNWSE)] = diagonal(false);
    cursors_[static_cast<std::size_t>(C::ResizeNESW)] = diagonal(true);
}

PlanCursors::~PlanCursors() {
    for (GLFWcursor *c : cursors_)
        if (c)
            glfwDestroyCursor(c);
}

void PlanCursors::show(GLFWwindow *window, shapes::PlanCursor wanted) {
    ImGuiIO &io = ImGui::GetIO();
    GLFWcursor *own = cursors_[static_cast<std::size_t>(wanted)];
    if (wanted == shapes::PlanCursor::Default || !own) {
        if (taken_) {
            // ImGui's backend sets its cursor again from the next frame.
            io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
            glfwSetCursor(window, nullptr);
            taken_ = false;
        }
        return;
    }
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    glfwSetCursor(window, own);
    taken_ = true;
}

} // namespace cv::gui
