#pragma once
// The Connect window: its body (the flex row, the pieces row and the
// solutions) and the window that hosts it while `App.connect` is set.

#include <optional>
#include <utility>

#include "app/canvas/track/connect_setup.hpp"
#include "app/canvas/track/flex_card.hpp"
#include "cv/edit/command.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::ui {
struct Context;
}

namespace cv::gui {

// What the body asks of its host in one frame.
struct ConnectRequests {
    std::optional<edit::EditCommand> preview; // the command under the pointer
    std::optional<edit::EditCommand> commit;  // the command clicked
    bool search_again = false;                // an option of the search changed
    // An end chosen among those at its place: true for the first end.
    std::optional<std::pair<bool, EdgeEnd>> end_chosen;
};

// One frame of the dialog's rows on `state`; `card` is the palette's flex
// product. The requests start empty each frame.
void connect_dialog_body(ConnectSetup &state, const std::optional<FlexCard> &card, bool dark,
                         ConnectRequests &out);

} // namespace cv::gui

namespace cv::gui::tools {

// Each frame: the Connect window while `App.connect` is set; the preview
// on a copy of the plan, the commit through `App::apply` (a success closes
// the dialog, a refusal stays with its text), the close button drops it.
void connect_window(Editor &ed, ui::Context &ctx);

} // namespace cv::gui::tools
