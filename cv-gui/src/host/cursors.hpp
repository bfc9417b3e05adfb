#pragma once
// The plan's own pointer shapes on the window. ImGui's GLFW backend keeps
// the cursors of the panels; while the plan asks for one of its own the
// host takes the cursor over.

#include <array>

#include "app/plan_objects/shape_cursor.hpp"

struct GLFWcursor;
struct GLFWwindow;

namespace cv::gui {

class PlanCursors {
  public:
    PlanCursors();
    ~PlanCursors();
    PlanCursors(const PlanCursors &) = delete;
    PlanCursors &operator=(const PlanCursors &) = delete;

    // Shows `wanted` on the window, or hands the cursor back to ImGui for Default.
    void show(GLFWwindow *window, shapes::PlanCursor wanted);

  private:
    std::array<GLFWcursor *, 6> cursors_{};
    bool taken_ = false;
};

} // namespace cv::gui
