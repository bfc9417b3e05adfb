#pragma once
// What the parts palette lists: the category of each library part, the
// search over part numbers, descriptions and category words, the parts the
// plan uses, the scan of the track systems, and the lookups of the recent
// list. Pure computation over the track library and the layout; the panel
// that draws it is ui/palette/palette.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/canvas/track/flex_card.hpp"
#include "app/palette/part_key.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui {

class Editor;
struct PaletteState;

enum class PaletteTab : std::uint8_t { Track = 0, Buildings = 1, Bridges = 2 };

// Stored as one byte; the category chip holds `kAllCategories` for all.
enum class PartCategory : std::uint8_t {
    Straight = 0,
    Curve = 1,
    Turnout = 2,
    Merge = 3,
    Crossing = 4,
    Special = 5,
};
inline constexpr std::uint8_t kAllCategories = 255;
inline constexpr std::size_t kPartCategoryCount = 6;

// The heading's and chip's message key ("cat-straight" ...).
std::string_view category_key(PartCategory c);

// The recent list keeps this many parts, newest first.
inline constexpr std::size_t kRecentParts = 8;

struct PaletteItem {
    std::string system;
    std::string part_no; // as the system's entry writes it
    std::string description;
    PartCategory category = PartCategory::Straight;
    // Into the library, which outlives the frame.
    const tracklib::PartDef *definition = nullptr;
};

// None: the part is never listed (flex, transfer tables, other kinds).
std::optional<PartCategory> palette_category_of(const tracklib::PartDef &def,
                                                std::string_view description);

// The search text lower-cased (full Unicode mapping), cut at white space.
std::vector<std::string> search_words(std::string_view text);

// The trimmed part number of every track edge's source piece.
std::set<std::string> plan_part_numbers(const Layout &layout);

// One listed part of a system's list, as the search reads it.
struct IndexedPart {
    const tracklib::PartEntry *entry = nullptr;
    const tracklib::PartDef *definition = nullptr;
    PartCategory category = PartCategory::Straight;
    std::string text; // the lower-cased part number, a blank, the description
};

// What `palette_items` works out once per system and keeps between frames:
// the entries that are ever listed with their definition, category and
// lower-cased text, and the category words of the current language. The
// library is the process's own, so its address keys the whole; the
// category words are made again when the language changes.
// A part the palette never lists, with the system it is in.
struct UnlistedPart {
    std::string system;
    std::string part_no;
    std::string text; // lower-cased as `IndexedPart::text`
    bool operator==(const UnlistedPart &) const = default;
};

class PaletteIndex {
  public:
    // None for a system the library does not know.
    const std::vector<IndexedPart> *parts(const tracklib::Library &lib, std::string_view system);
    // The transfer tables of every system of the library, in system and
    // list order: the simulator runs them, but no tool places one.
    const std::vector<UnlistedPart> &transfer_tables(const tracklib::Library &lib);
    // The lower-cased name of each category in the current language and
    // its synonyms.
    const std::array<std::string, kPartCategoryCount> &category_texts();

  private:
    const tracklib::Library *lib_ = nullptr;
    std::map<std::string, std::optional<std::vector<IndexedPart>>, std::less<>> systems_;
    std::optional<std::vector<UnlistedPart>> transfer_tables_;
    std::string language_;
    std::array<std::string, kPartCategoryCount> category_texts_;
};

// The parts to list, in scan order (a part matches when each word is in
// its lower-cased number and description, else in its category's name in
// the current language and synonyms): the systems in order (unknown names
// skipped), each system's part list in order. While searching the category
// filter is ignored. The used-only filter compares the entry's part number
// as written with `plan_parts`, whatever the system.
std::vector<PaletteItem> palette_items(const tracklib::Library &lib, bool searching,
                                       std::span<const std::string> words, std::uint8_t category,
                                       bool used_only, const std::set<std::string> &plan_parts,
                                       std::span<const std::string> systems);

// The same through an index kept between calls.
std::vector<PaletteItem> palette_items(PaletteIndex &index, const tracklib::Library &lib,
                                       bool searching, std::span<const std::string> words,
                                       std::uint8_t category, bool used_only,
                                       const std::set<std::string> &plan_parts,
                                       std::span<const std::string> systems);

// The transfer tables that `words` find (each word in the part's number
// or description), in any system of the library: a search for one says
// why the palette does not offer it. None without words.
std::vector<UnlistedPart> transfer_tables_found(PaletteIndex &index, const tracklib::Library &lib,
                                                std::span<const std::string> words);

// The items sorted by category, stable, so that each category keeps the
// order of the systems and their part lists.
void sort_by_category(std::vector<PaletteItem> &items);

// Whether the system's part list holds a part whose own definition merges
// when run through against its setting (the merge chip is offered then).
bool system_has_merge_parts(const tracklib::Library &lib, std::string_view system);

// A recent part as the tile shows it; none when the library no longer
// knows it.
std::optional<PaletteItem> recent_part_entry(const tracklib::Library &lib, const PartKey &key);

// The recent list after placing (system, part_no): that part at the front,
// no entry twice, at most `kRecentParts`.
void note_recent(std::vector<PartKey> &recent, std::string_view system, std::string_view part_no);
// After a part went onto the plan: it heads the palette's recent list
// and its tile is drawn selected.
void note_part_used(PaletteState &palette, std::string_view system, std::string_view part_no);

// The tile's subtitle: the length or radius and sweep of a one-segment
// track, else the description, cut after its first ", " for plain straights
// and curves.
std::string tile_subtitle(const tracklib::PartDef &def, std::string_view description);

// ---- the track systems bar ---------------------------------------------------------

// The layout's systems as the bar shows them, and the one chosen: the
// palette's system while it is on the bar and known, else the first.
struct BarSystems {
    std::vector<std::string> systems; // never empty
    std::string chosen;
};
BarSystems bar_systems_and_choice(const Editor &ed);
// The same from the layout's systems already found (`App::layout_systems`).
BarSystems bar_systems_and_choice(const Editor &ed, std::vector<std::string> systems);

// The library's systems for menus: one group per scale label of the
// still-made systems in menu order, then the discontinued ones under
// `lib-legacy` (left out when there are none).
struct SystemGroup {
    std::string key;   // the scale label in English: the menus' stable id
    std::string label; // as shown, in the user's language
    std::vector<const tracklib::SystemFile *> systems;
};
std::vector<SystemGroup> system_groups(const tracklib::Library &lib);

// Puts `system` on the bar with one `set_settings` step (the settings' own
// list, else the bar's, then the new one); it becomes the chosen system.
void add_bar_system(Editor &ed, std::span<const std::string> bar, std::string_view system,
                    std::string &chosen);

// Takes `removal` off the bar with one `set_settings` step; when it was
// the chosen system, the first of the new bar is chosen.
void carry_out_removal(Editor &ed, std::span<const std::string> bar,
                       const std::optional<std::string> &removal, std::string &chosen);

// ---- flex cards ------------------------------------------------------------------

// One flex type of a track system; the palette's any-length card stands
// for none.
struct FlexChoice {
    std::string system;
    std::string part_no;
    double max_len_mm = 0;
    bool operator==(const FlexChoice &) const = default;
};

// The flex types of `system` in catalogue order (aliases skipped, only
// flex parts with a maximum length), then none for any length.
std::vector<std::optional<FlexChoice>> flex_choices(const tracklib::Library &lib,
                                                    std::string_view system);

// The flex-type menu's rows of one system: its flex types as above, each
// with its catalogue entry's description.
struct FlexTypeRow {
    FlexChoice choice;
    std::string description;
};
struct FlexTypeSystem {
    std::string system;
    std::vector<FlexTypeRow> rows;
};
// The systems the flex-type menu offers: the library's, in library order,
// that `plan_systems` names and that have a flex type.
std::vector<FlexTypeSystem> flex_type_systems(const tracklib::Library &lib,
                                              std::span<const std::string> plan_systems);
// The flex-type button's text: "any length (one piece)" for none, else
// "{part} (max {mm} mm)" with the length in whole mm.
std::string flex_type_text(const std::optional<FlexCard> &choice);
// A flex menu row's text: "{part}  {description} (max {mm} mm)", the
// length in its shortest decimal form.
std::string flex_type_row_text(const FlexTypeRow &row);

// The flex product the tools lay for a choice; none for any length.
std::optional<FlexCard> flex_card_of(const std::optional<FlexChoice> &choice);

// The open end whose node lies within 0.5 mm of `p`, the first in the
// layout's order of open ends.
std::optional<EdgeEnd> open_end_at_point(const Layout &layout, Vec2 p);

} // namespace cv::gui
