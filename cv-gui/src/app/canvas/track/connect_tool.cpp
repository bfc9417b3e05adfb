#include "app/canvas/track/connect_tool.hpp"

#include <utility>

#include "app/app.hpp"
#include "app/canvas/track/connect.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui {

namespace {

// The first click keeps an open end; the second pairs it with another one
// in the connect dialog, or forgets it.
bool click(App &app, const ToolClick &c) {
    const std::optional<OpenEnd> &end = c.end;
    if (!app.connect_first) {
        if (end)
            app.connect_first = end->end;
        return true;
    }
    const EdgeEnd first = *std::exchange(app.connect_first, std::nullopt);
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
        .hint = [](const App &) { return std::string_view("hint-connect"); },
        .rule_hint =
            [](const App &app) {
                return app.connect_first
                           ? std::optional<std::string>(i18n::tr("hint-connect-second"))
                           : std::nullopt;
            },
        .click = &click,
    };
}

} // namespace cv::gui
