/*
 * Holds the two fixed colour themes and sets ImGui's style for a dark or light look at a given
 * scale.
 */
#include "ui/style.hpp"

#include "ui/widgets.hpp"

namespace cv::gui::style {

namespace {

const Theme kDark{ui::rgb(38, 40, 44), ui::rgb(28, 30, 33), ui::rgb(240, 90, 80),
                  ui::rgb(110, 200, 120), ui::rgb(30, 45, 75, 128)};
const Theme kLight{ui::rgb(236, 237, 240), ui::rgb(222, 224, 228), ui::rgb(210, 50, 45),
                   ui::rgb(30, 130, 60), ui::rgb(74, 90, 123, 128)};

} // namespace

const Theme &theme(bool dark) {
    return dark ? kDark : kLight;
}

void setup(bool dark, float scale) {
    // Starts from fresh defaults because ScaleAllSizes multiplies: on the live style, two calls at
    // 2 would give 4.
    ImGuiStyle st;
    if (dark)
        ImGui::StyleColorsDark(&st);
    else
        ImGui::StyleColorsLight(&st);
    st.ScaleAllSizes(scale);
    ImGui::GetStyle() = st;
}

std::string icon(char32_t) {
    return {};
}

} // namespace cv::gui::style
