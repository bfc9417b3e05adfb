#include "app/core/tool_hint.hpp"

#include <optional>
#include <string_view>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui {

namespace {

// What the interaction in progress (a typed value, moving, snapping, a
// flex being laid) says of itself.
std::optional<std::string> interaction_hint(const App &ed) {
    return ed.tool_hint();
}

std::string_view hint_key(const App &ed) {
    const ToolSpec &spec = tool_spec(ed.tool);
    return spec.hint ? spec.hint(ed) : std::string_view{};
}

} // namespace

std::string tool_hint(const App &ed) {
    // The Place train tool stays armed after each placement: the plan says
    // which train the next click puts down until Done ends it.
    if (tool_spec(ed.tool).places_trains && ed.place_consist)
        return i18n::tr("hint-place-train", {{"c", *ed.place_consist}});
    // A click on a table's pit turns it, which nothing on the plan shows.
    if (ed.run_mode)
        return i18n::tr(ed.layout().tables.empty() ? "hint-run" : "hint-run-tables");
    if (std::optional<std::string> own = interaction_hint(ed))
        return *own;
    const std::string_view key = hint_key(ed);
    return key.empty() ? std::string{} : i18n::tr(key);
}

} // namespace cv::gui
