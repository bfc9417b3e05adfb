#include "app/canvas/track/connect_tool.hpp"

#include <utility>

#include "app/canvas/track/connect.hpp"
#include "app/core/editor.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui {

namespace connect_tool_state {

FirstEnd &first(Editor &ed) {
    return ed.canvas_state().tool_states.of<FirstEnd>(Tool::Connect);
}

std::optional<EdgeEnd> first_end(const Editor &ed) {
    const FirstEnd *f = ed.canvas_state().tool_states.find<FirstEnd>(Tool::Connect);
    return f ? f->end : std::nullopt;
}

} // namespace connect_tool_state

namespace {

// The first click keeps an open end; the second pairs it with another one
// in the connect dialog, or forgets it.
bool click(Editor &ed, const ToolClick &c) {
    const std::optional<OpenEnd> &end = c.end;
    std::optional<EdgeEnd> &kept = connect_tool_state::first(ed).end;
    if (!kept) {
        if (end)
            kept = end->end;
        return true;
    }
    const EdgeEnd first = *std::exchange(kept, std::nullopt);
    if (!end)
        return true;
    EdgeEnd second = end->end;
    // The same point clicked twice where another open end lies there too (a
    // helix's top over its foot): the other one is meant. The dialog offers
    // the choice between the ends there.
    if (second == first)
        for (const EndHere &h : tools::open_ends_here(ed.layout(), first))
            if (h.end != first) {
                second = h.end;
                break;
            }
    if (second != first)
        tools::start_connect(ed, first, second);
    return true;
}

} // namespace

ToolSpec connect_tool() {
    return ToolSpec{
        .tool = Tool::Connect,
        .label_key = "tool-connect",
        .tip_key = "tool-connect-tip",
        .icon = 0xE2E2,
        .action = Action::ToolConnect,
        .hint = [](const Editor &) { return std::string_view("hint-connect"); },
        .rule_hint = [](const Editor &ed) -> std::optional<std::string> {
            if (ed.canvas_state().connect)
                return i18n::tr("hint-connect-chosen");
            if (connect_tool_state::first_end(ed))
                return i18n::tr("hint-connect-second");
            return std::nullopt;
        },
        .click = &click,
    };
}

} // namespace cv::gui
