#pragma once
// Plan content on the system clipboard, between editors and within one: a
// compact JSON object marked by "corvane_clip", its keys in byte order.
// A group of track pieces travels as a combination with the pose and height
// of the end it attaches by and the centre of its nodes; a module as a
// standalone layout.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cv/edit/combination.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

class App;

struct Clip {
    struct Pieces {
        edit::Combination combination; // placed relative to the anchor
        Pose anchor;                    // mm, degrees, in the plan
        double z = 0;                   // mm, the anchor node's height
        Vec2 centre;                    // mm, of the copied edges' end nodes
        bool operator==(const Pieces &) const = default;
    };
    struct Module {
        std::shared_ptr<const Layout> layout; // the module, its boards and what is on them
        bool operator==(const Module &) const = default;
    };
    std::variant<Pieces, Module> content;

    // {"anchor","centre","combination","corvane_clip":1,"z"} or
    // {"corvane_clip":1,"module"}, compact.
    std::string to_text() const;
    // None for any text that is not an editor's clip: no JSON object, no
    // "corvane_clip", or members that do not read (a module layout must
    // hold a module).
    static std::optional<Clip> from_text(std::string_view text);
    bool operator==(const Clip &) const = default;
};

namespace clipboard {

// The selected track, or the module of the one selected board, onto the
// clipboard and into `App::clip`; false, with
// the reason on the status line, when nothing could be copied (the
// clipboard then keeps what it had).
bool copy(App &ed);

// The module of the board that is the one selection while no track is
// selected: what copy and cut then take whole.
std::optional<std::string> module_of_selected_board(const App &ed);

// The status text refusing a pasted text of that many bytes, when it is
// more than a layout file may hold; such a text is not read at all.
std::optional<std::string> oversized_paste(std::size_t bytes);

// Places the clipboard's clip (`text`, when it reads as one) or else the
// last copy. Pieces: at the pointer, or moved by 150 mm more in x and y with
// each paste of the same copy. A module: at a free spot near the pointer or
// the middle of the view, its first board then selected. One undo step.
void paste(App &ed, const std::optional<std::string> &text);

} // namespace clipboard

} // namespace cv::gui
