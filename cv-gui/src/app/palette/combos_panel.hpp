#pragma once
// The palette's combinations: the built-in ones of the palette's track
// system and the user's saved ones, the track a card draws, placing one,
// deleting a saved one by its file and saving the selection as a new one.
// Reading and writing the files is cv-edit's (combos.hpp); the cards and
// windows are drawn in ui/palette/combo_ui.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/edit/combination.hpp"
#include "cv/layout/vec.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui {

class Editor;

enum class ComboKind : std::uint8_t { crossover, ladder, saved };

struct ComboEntry {
    edit::Combination combination;
    std::optional<std::filesystem::path> file; // none for a built-in one
    ComboKind kind = ComboKind::saved;
    bool operator==(const ComboEntry &) const = default;
};

// The built-in combinations of one track system, kept until the palette's
// system changes.
struct BuiltinCombos {
    std::string system;
    std::vector<ComboEntry> entries;
    bool operator==(const BuiltinCombos &) const = default;
};

// A saved combination waiting for the delete question's answer: named by
// its file, so that a list that changes meanwhile never deletes another.
struct ComboDeleteAsk {
    std::string name;
    std::filesystem::path file;
    bool operator==(const ComboDeleteAsk &) const = default;
};

// The combinations folder's files, sorted by name ignoring case.
std::vector<ComboEntry> load_saved_combos();

// The section's list: the built-in entries of the palette's system (made
// again when that system changed), then every saved one. Into the palette
// record's lists, valid until they change.
std::vector<const ComboEntry *> combo_list(Editor &ed);

// The card's title: the built-in kind's text with its first piece's part
// number, or the saved combination's name.
std::string combo_title(const ComboEntry &entry);

// The centre lines of the combination in its own frame, mm: each piece
// known to the library placed at its pose, then each flex between its ends.
std::vector<std::vector<Vec2>> combo_lines(const tracklib::Library &lib, const edit::Combination &c);

// Places the combination at the marked end, else unturned in the middle of
// the first board (or of the view): one undo step; a refusal leaves its
// message in the status line.
bool place_combo(Editor &ed, const ComboEntry &entry);

// Deletes `file` only while it is the file of a saved combination (a
// failure to remove it is ignored), then reads the folder again.
void delete_saved_combo(Editor &ed, const std::filesystem::path &file);

// Makes a combination of the selected pieces named `name` and writes it;
// the outcome, or what stood in the way, goes to the status line.
bool save_combo(Editor &ed, const std::string &name);

} // namespace cv::gui
