#pragma once
// The Connect tool: two open ends clicked one after the other are joined
// through the connect dialog.

#include <optional>

#include "app/core/tool.hpp"
#include "cv/layout/track.hpp"

namespace cv::gui {

ToolSpec connect_tool();

namespace connect_tool_state {

// The end the first click kept, until the second pairs it with another.
struct FirstEnd {
    std::optional<EdgeEnd> end;
    void cancel() { end.reset(); }
    void forget_plan() { end.reset(); }
    bool pending() const { return end.has_value(); }
    bool operator==(const FirstEnd &) const = default;
};

FirstEnd &first(Editor &ed);
// None before the first click.
std::optional<EdgeEnd> first_end(const Editor &ed);

} // namespace connect_tool_state

} // namespace cv::gui
