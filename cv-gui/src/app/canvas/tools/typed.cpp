/*
 * Collects what is typed over the plan into one text value and turns it into an edit when the
 * value is committed. The active tool's spec decides which kind of value applies, and that kind
 * governs both the characters accepted and the action taken. Text is filtered first, then
 * appended, and read as a number only on use, so a half-typed expression can stay in
 * `typed_value`. Radius and distance values are not committed here but left for their gestures.
 */
#include "app/canvas/tools/typed.hpp"

#include <cmath>
#include <utility>

#include "app/app.hpp"
#include "app/canvas/tools/pending.hpp"
#include "app/plan_objects/rotate.hpp"
#include "cv/base/utf8.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/join.hpp"

namespace cv::gui {

namespace {

constexpr char32_t kTimes = U'\u00D7';
constexpr double kTiny = 1e-6; // mm

bool is_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

std::string_view prompt_key(TypedKind kind) {
    switch (kind) {
    case TypedKind::Radius:
        return "typed-radius";
    case TypedKind::Distance:
        return "typed-distance";
    case TypedKind::Turn:
        return "typed-rotate";
    case TypedKind::Height:
        return "typed-height";
    case TypedKind::Rectangle:
        return "typed-rect";
    case TypedKind::Side:
        return "typed-side";
    case TypedKind::TerrainHeight:
        return "typed-terrain";
    }
    return "typed-distance";
}

// Turns the selected track, or the one turnable object, by `deg`; whether
// a command was applied.
bool turn_target(App &ed, double deg) {
    // Selected track takes precedence; the object rotation is tried only when no edge is selected.
    if (ed.selected_edges.empty())
        return rotate::turn_selection(ed, deg);
    auto group = edit::transform::selection_group(ed.layout(), ed.selected_edges, false);
    // One pinned member refuses the whole turn, so the group is never turned in part.
    if (!group.pinned.empty()) {
        ed.status = i18n::tr("status-pinned");
        return false;
    }
    edit::Rotate r;
    r.edges.assign(group.group.begin(), group.group.end());
    r.deg = deg;
    r.strand = false;
    return ed.apply(edit::EditCommand(std::move(r))).ok();
}

} // namespace

std::string typed_prompt(TypedKind kind, std::string_view text) {
    return i18n::tr(prompt_key(kind), {{"value", text}});
}

// Filters character by character and does not stop at the first unwanted one: "1 2mm" gives "12".
// An "x" passes only for a rectangle.
std::string typed_characters(std::string_view text, bool rectangle) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = utf8::decode(text, i);
        if (d.length == 0) {
            ++i; // not UTF-8: never a character a value may hold
            continue;
        }
        const char32_t c = d.code_point;
        const bool op = c == U'.' || c == U',' || c == U'*' || c == U'/' || c == U'+' || c == U'-';
        if (is_digit(c) || op || (rectangle && (c == U'x' || c == kTimes)))
            out.append(text.substr(i, d.length));
        i += d.length;
    }
    return out;
}

// The test looks at the first character of the whole addition. Onto an empty value, "-5" arriving
// in one go is dropped entirely, digit included, while "5" is taken; after that "*2" is accepted
// and gives "5*2".
std::string append_typed(std::string typed, std::string_view text) {
    if (text.empty())
        return typed;
    const bool has_digit = typed.find_first_of("0123456789") != std::string::npos;
    if (has_digit || is_digit(static_cast<unsigned char>(text.front())))
        typed.append(text);
    return typed;
}

std::optional<std::pair<double, double>> parse_rectangle(std::string_view text) {
    const std::size_t x = text.find('x');
    const std::size_t times = text.find("\u00D7");
    // A separator that is absent is npos, the largest value, so the minimum is the earlier of
    // those present, and npos only when both are absent.
    const std::size_t at = std::min(x, times);
    if (at == std::string_view::npos)
        return std::nullopt;
    // The multiplication sign takes two bytes in UTF-8 and "x" one; skipping a single byte for
    // both would leave half a character at the front of the second length.
    const std::size_t skip = at == x ? 1 : std::string_view("\u00D7").size();
    const auto w = i18n::parse_length(text.substr(0, at));
    const auto h = i18n::parse_length(text.substr(at + skip));
    if (!w || !h || !(*w > 0) || !(*h > 0) || !std::isfinite(*w) || !std::isfinite(*h))
        return std::nullopt;
    return std::pair{*w, *h};
}

Vec2 scale_to_typed(std::string_view typed, Vec2 d) {
    const auto length = i18n::parse_length(typed);
    const double n = std::hypot(d.x, d.y);
    // The length check also keeps the division below from running on a zero vector, which has no
    // direction to scale. For example, (3, 4) with "10" typed has n = 5 and becomes (6, 8).
    if (!length || !std::isfinite(*length) || !(n > kTiny))
        return d;
    return Vec2{d.x * *length / n, d.y * *length / n};
}

std::optional<TypedKind> App::typed_kind() const {
    // Run mode and an open modal dialog suspend typing whatever the tool says. Since collecting,
    // committing and the prompt all ask this method, they stop together.
    if (run_mode || tools::modal_dialog_open(*this))
        return std::nullopt;
    const ToolSpec &spec = tool_spec(tool);
    return spec.typed ? spec.typed(*this) : std::nullopt;
}

void App::collect_typed(const CanvasInput &in) {
    const std::optional<TypedKind> kind = typed_kind();
    if (!kind) {
        // A move's distance outlives the kind until the release uses it.
        if (!typed_value.empty() && tools::drag_kind(*this) != tools::DragKind::Move)
            typed_value.clear();
        return;
    }
    // Input without the keys ignores the text but keeps what was typed so far.
    if (!in.keys)
        return;
    typed_value = append_typed(std::move(typed_value),
                               typed_characters(in.text, *kind == TypedKind::Rectangle));
}

bool App::typed_backspace() {
    if (typed_value.empty())
        return false;
    // Cuts at the start of the last character rather than one byte back, so a two-byte "×" goes
    // whole and the value stays valid UTF-8.
    typed_value.resize(utf8::char_start(typed_value, typed_value.size() - 1));
    return true;
}

// False has two meanings: there was nothing to commit here, with the status untouched, or the
// value could not be used, with a message set. In both cases the typed text is kept, so it can be
// corrected; only success clears it.
bool App::commit_typed() {
    const std::optional<TypedKind> kind = typed_kind();
    if (!kind || typed_value.empty())
        return false;
    const std::optional<double> value = i18n::parse_length(typed_value);
    const bool readable = value && std::isfinite(*value);
    bool done = false;
    switch (*kind) {
    case TypedKind::Radius:
    case TypedKind::Distance:
        return false; // their gestures use them
    case TypedKind::Turn:
        done = readable && turn_target(*this, *value);
        break;
    case TypedKind::Height:
        if (readable && marked_end) {
            // The marked end is resolved to its node first, because heights are set on nodes; an
            // end without a node commits nothing.
            if (std::optional<std::string> node = end_node(layout(), *marked_end)) {
                edit::SetHeights h;
                h.nodes = {{*node, *value}};
                done = apply(edit::EditCommand(std::move(h))).ok();
            }
        }
        break;
    case TypedKind::Rectangle:
        // Parsed from the raw text, not from `value`, since a rectangle holds two lengths. With
        // the pointer at (100, 50), "200x80" gives the corners (100, 50), (300, 50), (300, 130)
        // and (100, 130).
        if (auto size = parse_rectangle(typed_value); size && pointer) {
            const Vec2 a = *pointer, b{a.x + size->first, a.y + size->second};
            tools::draw_commit(*this, {a, Vec2{b.x, a.y}, b, Vec2{a.x, b.y}}, true);
            done = true;
        }
        break;
    case TypedKind::Side:
        if (readable && pointer && !draw_tool.points.empty()) {
            // The pointer gives only the direction and the typed value the length: from (0, 0)
            // towards (30, 40), 100 places the next point at (60, 80). A pointer practically on
            // the last point gives no direction, so nothing is added.
            const Vec2 last = draw_tool.points.back();
            const Vec2 d = *pointer - last;
            const double n = std::hypot(d.x, d.y);
            if (n > kTiny) {
                draw_tool.points.push_back(last + d * (*value / n));
                // A line is complete with its second point and is committed at once as an open
                // shape; other shapes keep collecting sides. The exchange takes the points out of
                // the tool, leaving its list empty.
                if (draw_shape == DrawShape::Line && draw_tool.points.size() == 2)
                    tools::draw_commit(*this, std::exchange(draw_tool.points, {}), false);
                done = true;
            }
        }
        break;
    case TypedKind::TerrainHeight:
        done = readable && tools::terrain_take_height(*this, *value);
        break;
    }
    if (done) {
        typed_value.clear();
        return true;
    }
    status = i18n::tr("typed-not-understood", {{"value", typed_value}});
    return false;
}

namespace tools {

std::optional<TypedPrompt> typed_prompt_at(const App &ed) {
    const std::optional<TypedKind> kind = ed.typed_kind();
    if (!kind || ed.typed_value.empty() || !ed.pointer)
        return std::nullopt;
    return TypedPrompt{typed_prompt(*kind, ed.typed_value), *ed.pointer};
}

Vec2 typed_move_vector(const CanvasState &canvas, double dx, double dy) {
    return scale_to_typed(canvas.typed_value, Vec2{dx, dy});
}

bool terrain_take_height(App &ed, double height_mm) {
    return ground::finish_terrain_sketch(ed.terrain_state(), ed, true, height_mm);
}

// A Draw tool's shape typed in: made as the drawn ones are.
void draw_commit(App &ed, std::vector<Vec2> points, bool closed) {
    // The tool is reset before the shape is added. `points` is held by value, so the reset cannot
    // empty it.
    ed.draw_tool = DrawTool{};
    shapes::add_drawn_shape(ed, std::move(points), closed);
}

bool object_turnable(const Editor &ed) {
    return rotate::edit_target(ed).has_value();
}

bool modal_dialog_open(const App &ed) {
    return ed.connect.has_value() || ed.notice.has_value() ||
           ed.start_screen != StartScreen::Closed;
}

} // namespace tools
} // namespace cv::gui
