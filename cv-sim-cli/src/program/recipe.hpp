#pragma once
// Recipes: a printed track plan written down the way the book labels it,
// one line at a time (part numbers in laying order, marks, names, joins,
// flex track, closures, heights, buffer stops), and the reader that builds
// a layout from one.
//
// Lines are numbered from 1 over every line; "#" starts a comment. A line
// that fails becomes one note "line N: <message>  [<line>]" and keeps what
// its earlier tokens built.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/apply.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::program::recipe {

struct RecipeResult {
    Layout layout;
    std::vector<std::string> notes; // in the order they arose
    std::uint64_t lines_not_built = 0;
};

// A placed piece, for resolving NAME.PORT later.
struct RecipePiece {
    std::string part_no;
    std::string system;
    std::size_t entry_port = 0;             // point index it was attached by
    std::optional<std::string> attach_node; // none: placed at a free start
};

// The most pieces one part token places ("2200*1000").
inline constexpr std::uint64_t kMaxCount = 1000;

// While pieces are laid one after another they go straight into `layout`
// through `scope`, whose track index answers the lookups, so that each
// piece costs the same however many came before it; the layout's track ends
// then lag behind until `settle`. A piece that fails puts back `checkpoint`,
// a copy taken now and then, and lays again the pieces placed since; any
// other command is applied to a copy, as before.
struct RecipeState {
    Layout layout;
    Layout work; // each edit's working copy, its buffers kept between edits
    edit::EditScope scope;
    std::optional<Layout> checkpoint;
    std::vector<edit::AddPiece> since_checkpoint;
    const tracklib::Library *library = nullptr;
    const edit::Extensions *extensions = nullptr; // none: the registered checks and generators
    std::string system = "Maerklin H0 K";
    std::string flex_part = "2205";
    std::string layer; // empty: the default layer
    bool tunnel = false;
    std::vector<std::string> tunnel_edges;
    std::vector<std::pair<std::string, double>> heights; // (node id, mm)
    std::vector<std::string> notes;
    // A node id, or a free start "@x,y,heading,z".
    std::optional<std::string> current_end;
    std::map<std::string, RecipePiece> pieces;
    std::map<std::string, std::string> names; // name -> piece id
    std::map<std::string, std::string> marks; // mark -> node id
    std::map<std::string, std::vector<std::string>> layer_edges;
    std::uint64_t line = 0;
};

// The layout with its track ends brought up to date.
Layout &settle(RecipeState &state);

// A word that reads as a finite number (the words "nan" and "inf" do not).
std::optional<double> number(std::string_view word);

// Carries out one trimmed line without its comment.
[[nodiscard]] Status build(RecipeState &state, std::string_view line);

// Builds the whole text into `layout` (normally an empty one named after the
// recipe). Never fails: problems are notes.
RecipeResult read(std::string_view text, Layout layout, const tracklib::Library &library);

} // namespace cv::program::recipe
