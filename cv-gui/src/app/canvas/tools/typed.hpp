#pragma once
// Values typed over the plan: while a tool waits for a length, an angle or
// a height, the digits typed over the canvas collect in `App::typed_value`
// and Enter (or the gesture the value belongs to) uses them. The App's
// side is declared in app.hpp (`typed_kind`, `collect_typed`, ...); these
// are the plain rules beneath it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv::gui {

class App;
class Editor;
struct CanvasState;

// What a typed value means now. Stored and compared as one byte.
enum class TypedKind : std::uint8_t {
    Radius = 0,        // the Flex tool's click on an end
    Distance = 1,      // the release of a move
    Turn = 2,          // Enter: degrees
    Height = 3,        // Enter: the current end's height, mm
    Rectangle = 4,     // Enter: "<w>x<h>" mm at the pointer
    Side = 5,          // Enter: the next side of a polygon or line, mm
    TerrainHeight = 6, // Enter or the terrain tool's click, mm
};

// The status line's and the pointer label's text for `kind`, with the
// typed text as its value, in the current language.
std::string typed_prompt(TypedKind kind, std::string_view text);

// The characters of `text` a typed value may hold: digits and ".,*/+-",
// and for a rectangle also "x" and "×".
std::string typed_characters(std::string_view text, bool rectangle);

// `typed` with `text` appended as the collection takes it: only when
// `typed` already holds a digit or `text` begins with one, so that a value
// always begins with a digit.
std::string append_typed(std::string typed, std::string_view text);

// The two lengths of a rectangle "<w>x<h>" (or "×"), each an expression;
// none unless both read and both are above 0.
std::optional<std::pair<double, double>> parse_rectangle(std::string_view text);

// (dx, dy) scaled to the length `typed` reads as; unchanged when it does
// not read or the vector is shorter than 1e-6 mm.
Vec2 scale_to_typed(std::string_view typed, Vec2 d);

namespace tools {

// The prompt beside the pointer: its text and the pointer (mm); none while
// no kind of value applies, nothing is typed or the pointer is off the plan.
struct TypedPrompt {
    std::string text;
    Vec2 pointer;
};
std::optional<TypedPrompt> typed_prompt_at(const App &ed);

// The drag vector (mm) scaled to the typed length.
Vec2 typed_move_vector(const CanvasState &canvas, double dx, double dy);

// Hooks on state other work brings: the terrain tool taking a typed
// height (true when it took it), the Draw tool committing a shape, and
// whether a single selected object other than track can be turned.
bool terrain_take_height(App &ed, double height_mm);
void draw_commit(App &ed, std::vector<Vec2> points, bool closed);
bool object_turnable(const Editor &ed);
// One of the editor's modal dialogs is open: typed values wait.
bool modal_dialog_open(const App &ed);

} // namespace tools
} // namespace cv::gui
