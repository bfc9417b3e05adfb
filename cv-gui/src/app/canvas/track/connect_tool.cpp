#include "app/canvas/track/connect_tool.hpp"

#include <utility>

#include "app/canvas/track/connect.hpp"
#include "app/core/editor.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui {

namespace {

// The first click keeps an open end; the second pairs it with another one
// in the connect dialog, or forgets it.
bool click(Editor &app, const ToolClick &c) {
    const std::optional<OpenEnd> &end = c.end;
    CanvasState &canvas = app.canvas_state();
    if (!canvas.connect_first) {
        if (end)
            canvas.connect_first = end->end;
        return true;
    }
    const EdgeEnd first = *std::exchange(canvas.connect_first, std::nullopt);
    if (end && end->end != first)
        tools::start_connect(app, first, end->end);
    return true;
}

} // namespace

ToolSpec connect_tool() {
    return ToolSpec{
        .tool = Tool::Connect,
        .label_key = "tool-connect",
        .tip_key = "tool-connect-tip",
        .icon = 0xE2E2,
        .action = Action{3},
        .hint = [](const Editor &) { return std::string_view("hint-connect"); },
        .rule_hint = [](const Editor &app) -> std::optional<std::string> {
            if (app.canvas_state().connect)
                return i18n::tr("hint-connect-chosen");
            if (app.canvas_state().connect_first)
                return i18n::tr("hint-connect-second");
            return std::nullopt;
        },
        .click = &click,
    };
}

} // namespace cv::gui
