/*
 * Builds the lists and texts behind the parts palette and changes the track systems bar through
 * editor commands. Search text is cut by search_words; palette_items then takes a system's entries
 * from PaletteIndex, which has resolved them and sorted them into categories with
 * palette_category_of, and filters them. The index is the state kept between calls: its two
 * library scans depend on one library address and are dropped together, its category words depend
 * on the language code. add_bar_system and carry_out_removal apply the settings first and touch
 * the chosen system only after the step succeeded. flex_choices and flex_type_systems share one
 * catalogue scan.
 */
#include "app/palette/palette.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "app/core/texts.hpp"
#include "app/core/editor.hpp"
#include "app/palette/part_names.hpp"
#include "cv/base/text.hpp"
#include "cv/base/unicode_case.hpp"
#include "cv/base/utf8.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/tracklib/geometry.hpp"
#include "cv/tracklib/scales.hpp"

namespace cv::gui {

namespace {

struct CategoryInfo {
    std::string_view key;
    // Must be written in lower case: category_texts appends them as they stand, and the search
    // words compared with them are lower-cased.
    std::string_view synonyms; // the same in every language
};

// Indexed by the value of PartCategory, so the rows must keep the enum's order; a swapped row
// would give a category another one's heading and search words.
constexpr std::array<CategoryInfo, kPartCategoryCount> kCategories{{
    {"cat-straight", "straight gerade"},
    {"cat-curve", "curve curved bogen"},
    {"cat-turnout", "turnout switch point weiche"},
    {"cat-merge", "fork merge gabelung zusammenführung"},
    {"cat-crossing", "crossing slip kreuzung"},
    {"cat-special", "buffer prellbock"},
}};

// Words in a straight track's description that make it a special piece.
constexpr std::array<std::string_view, 11> kSpecialWords{
    "uncoupl", "feeder", "contact", "circuit", "adapter", "transition",
    "isolat",  "signal", "spoke",   "turntable", " set",
};

// Compares bytes, case included, so callers lower-case both sides first. An empty word is found in
// every text.
bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// The full lower-case mapping; plain ASCII, most of the library, without
// the round trip through ICU.
std::string lower(std::string_view s) {
    // The cast matters where char is signed: a byte of a multi-byte character would be negative
    // there, pass as below 0x80 and miss the Unicode mapping.
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(s);
        for (char &c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return out;
    }
    return lower_unicode(s);
}

// `s` must point at an element of this library's own systems() array, since the index is the
// distance from its first element; a copy of a SystemFile will not do.
std::size_t lib_index(const tracklib::Library &lib, const tracklib::SystemFile *s) {
    return static_cast<std::size_t>(s - lib.systems().data());
}

} // namespace

// `c` must be one of the six enumerators, as it indexes the table directly; the chip's
// kAllCategories has no row.
std::string_view category_key(PartCategory c) {
    return kCategories[static_cast<std::size_t>(c)].key;
}

std::optional<PartCategory> palette_category_of(const tracklib::PartDef &def,
                                                std::string_view description) {
    using tracklib::PartKind;
    switch (def.kind) {
    case PartKind::Track: {
        // The word test comes before the geometry, so a curved feeder track is Special and not
        // Curve. Matching is by substring: "uncoupl" catches both "uncoupler" and "uncoupling",
        // while the blank in " set" keeps "offset" from counting.
        const std::string text = lower(description);
        for (std::string_view w : kSpecialWords)
            if (contains(text, w))
                return PartCategory::Special;
        // The first road alone decides, and one arc anywhere in it is enough: a straight followed
        // by an arc is a Curve. A track without roads falls through to Straight, but
        // PaletteIndex::parts leaves such a part out.
        if (!def.roads.empty())
            for (const tracklib::Seg &s : def.roads.front().segs)
                if (std::holds_alternative<tracklib::SegArc>(s))
                    return PartCategory::Curve;
        return PartCategory::Straight;
    }
    case PartKind::Buffer:
    case PartKind::Turntable:
        return PartCategory::Special;
    case PartKind::Turnout:
        // A turnout's trailing behaviour, not its description, separates the Merge chip from the
        // Turnout chip.
        return def.trailing == Trailing::merge ? PartCategory::Merge : PartCategory::Turnout;
    case PartKind::Crossing:
    case PartKind::SingleSlip:
    case PartKind::DoubleSlip:
    case PartKind::Crossover:
        return PartCategory::Crossing;
    case PartKind::Flex:
    case PartKind::TransferTable:
    case PartKind::Other:
        return std::nullopt;
    }
    return std::nullopt;
}

// Yields no empty words, whatever blanks lead, trail or repeat: " R2  Curve " gives "r2" and
// "curve", and a text of blanks gives an empty list, which the filters take as no restriction.
std::vector<std::string> search_words(std::string_view text) {
    const std::string low = lower(text);
    const std::string_view s = low;
    std::vector<std::string> out;
    std::string word;
    for (std::size_t i = 0; i < s.size();) {
        const utf8::Decoded d = utf8::decode(s, i);
        // A length of 0 means nothing could be decoded at `i`. Stepping one byte then keeps the
        // loop moving, and that byte stays part of the word.
        const std::size_t n = d.length ? d.length : 1;
        if (d.length && is_white_space(d.code_point)) {
            if (!word.empty())
                out.push_back(std::move(word));
            // The word may just have been moved from, which leaves its content unspecified;
            // clearing it gives the next word a known empty start.
            word.clear();
        } else {
            word.append(s.substr(i, n));
        }
        i += n;
    }
    if (!word.empty())
        out.push_back(std::move(word));
    return out;
}

// Edges with the same number share one entry, and the track system is not recorded. Only this side
// is trimmed; palette_items looks up the entry's number exactly as written.
std::set<std::string> plan_part_numbers(const Layout &layout) {
    std::set<std::string> out;
    for (const Edge &e : layout.edges)
        out.emplace(trim_unicode(e.source.part_no));
    return out;
}

// The returned pointer stays valid while further systems are indexed, because map nodes do not
// move; a call with another library clears the map and ends it.
const std::vector<IndexedPart> *PaletteIndex::parts(const tracklib::Library &lib,
                                                    std::string_view name) {
    // Both scans hang on lib_, so whichever function first sees a new library must drop both.
    // Clearing just its own would leave the other holding pointers into the old library with lib_
    // already matching.
    if (lib_ != &lib) {
        systems_.clear();
        transfer_tables_.reset();
        lib_ = &lib;
    }
    auto it = systems_.find(name);
    if (it != systems_.end())
        return it->second ? &*it->second : nullptr;
    // The slot is made before the lookup, so an unknown name is remembered as nullopt and later
    // calls return null without asking the library again.
    std::optional<std::vector<IndexedPart>> &slot = systems_[std::string(name)];
    const tracklib::SystemFile *system = lib.system(name);
    if (!system)
        return nullptr;
    std::vector<IndexedPart> &out = slot.emplace();
    for (const tracklib::PartEntry &entry : system->parts) {
        // An entry with a definition of its own is what the lookup finds
        // for its number; only aliases and inherited numbers need it.
        const tracklib::PartDef *def = nullptr;
        // Comparing addresses catches a number that the lookup resolves to a different entry; such
        // an entry takes the definition find_part returns instead of its own.
        if (entry.def && !entry.same_as &&
            lib.find_system_part(lib_index(lib, system), entry.part_no) == &entry) {
            def = &*entry.def;
        } else if (const auto found = lib.find_part(name, entry.part_no); found && found->def) {
            def = found->def;
        }
        if (!def)
            continue;
        // The category comes from this entry's own description even when the definition is
        // another's, so an alias described as a feeder is Special although its target may be a
        // plain Straight.
        const std::optional<PartCategory> cat = palette_category_of(*def, entry.description);
        if (!cat || def->roads.empty())
            continue;
        out.push_back({&entry, def, *cat, lower(entry.part_no + " " + entry.description)});
    }
    return &out;
}

// The reference is to the cached list and ends when either scan is called with another library.
const std::vector<UnlistedPart> &PaletteIndex::transfer_tables(const tracklib::Library &lib) {
    if (lib_ != &lib) {
        systems_.clear();
        transfer_tables_.reset();
        lib_ = &lib;
    }
    // Tests whether the scan was done, not whether it found something: a library without transfer
    // tables keeps an empty list and is not scanned again.
    if (transfer_tables_)
        return *transfer_tables_;
    std::vector<UnlistedPart> &out = transfer_tables_.emplace();
    for (const tracklib::SystemFile &system : lib.systems())
        for (const tracklib::PartEntry &entry : system.parts) {
            // Goes through the lookup instead of entry.def, so that aliases and inherited numbers
            // of a transfer table are found too.
            const auto found = lib.find_part(system.system, entry.part_no);
            if (found && found->def && found->def->kind == tracklib::PartKind::TransferTable)
                out.push_back(
                    {system.system, entry.part_no, lower(entry.part_no + " " + entry.description)});
        }
    return out;
}

std::vector<UnlistedPart> transfer_tables_found(PaletteIndex &index, const tracklib::Library &lib,
                                                std::span<const std::string> words) {
    std::vector<UnlistedPart> out;
    // all_of over no words is true, so without this return an empty search would report every
    // transfer table.
    if (words.empty())
        return out;
    for (const UnlistedPart &p : index.transfer_tables(lib))
        if (std::all_of(words.begin(), words.end(),
                        [&](const std::string &w) { return contains(p.text, w); }))
            out.push_back(p);
    return out;
}

// The reference stays good across calls, but its strings are rewritten when the language has
// changed.
const std::array<std::string, kPartCategoryCount> &PaletteIndex::category_texts() {
    const std::string lang(i18n::language().code());
    // An empty first text marks the very first call, even if the language code equals the initial
    // empty language_. Once filled it cannot be empty, since the synonyms are part of it.
    if (lang != language_ || category_texts_[0].empty()) {
        for (std::size_t i = 0; i < kPartCategoryCount; ++i)
            category_texts_[i] = lower(i18n::tr(kCategories[i].key)) + " " + std::string(kCategories[i].synonyms);
        language_ = lang;
    }
    return category_texts_;
}

// `searching` and `words` act separately: the flag lifts the category filter, the words narrow the
// list. Searching with no words therefore lists every category, and the used-only filter applies
// in either case.
std::vector<PaletteItem> palette_items(PaletteIndex &index, const tracklib::Library &lib,
                                       bool searching, std::span<const std::string> words,
                                       std::uint8_t category, bool used_only,
                                       const std::set<std::string> &plan_parts,
                                       std::span<const std::string> systems) {
    std::vector<PaletteItem> out;
    // Null doubles as the sign that there is no word filter, which also spares building the
    // category texts.
    const std::array<std::string, kPartCategoryCount> *texts =
        words.empty() ? nullptr : &index.category_texts();
    for (const std::string &name : systems) {
        const std::vector<IndexedPart> *parts = index.parts(lib, name);
        if (!parts)
            continue;
        for (const IndexedPart &p : *parts) {
            if (!searching && category != kAllCategories && static_cast<std::uint8_t>(p.category) != category)
                continue;
            if (texts) {
                const std::string &cat_text = (*texts)[static_cast<std::size_t>(p.category)];
                // Each word may match in a different place: for "r2 curve", "r2" can come from the
                // part number and "curve" from the category's synonyms.
                if (!std::all_of(words.begin(), words.end(), [&](const std::string &w) {
                        return contains(p.text, w) || contains(cat_text, w);
                    }))
                    continue;
            }
            if (used_only && !plan_parts.contains(p.entry->part_no))
                continue;
            out.push_back({name, p.entry->part_no, p.entry->description, p.category, p.definition});
        }
    }
    return out;
}

// The index lives for this one call, so the systems are resolved anew each time. The items may
// outlive it because they hold copies and pointers into the library, not into the index.
std::vector<PaletteItem> palette_items(const tracklib::Library &lib, bool searching,
                                       std::span<const std::string> words, std::uint8_t category,
                                       bool used_only, const std::set<std::string> &plan_parts,
                                       std::span<const std::string> systems) {
    PaletteIndex index;
    return palette_items(index, lib, searching, words, category, used_only, plan_parts, systems);
}

// Sorts by the enumerators' values, so the order of PartCategory is also the order of the
// headings.
void sort_by_category(std::vector<PaletteItem> &items) {
    std::stable_sort(items.begin(), items.end(), [](const PaletteItem &a, const PaletteItem &b) {
        return a.category < b.category;
    });
}

// Entries without a definition of their own do not count, so a system that merely aliases a
// merging part yields false, as does an unknown system.
bool system_has_merge_parts(const tracklib::Library &lib, std::string_view system) {
    const tracklib::SystemFile *s = lib.system(system);
    if (!s)
        return false;
    return std::any_of(s->parts.begin(), s->parts.end(), [](const tracklib::PartEntry &e) {
        return e.def && e.def->trailing == Trailing::merge;
    });
}

std::optional<PaletteItem> recent_part_entry(const tracklib::Library &lib, const PartKey &key) {
    const std::optional<tracklib::ResolvedPart> found = lib.find_part(key.first, key.second);
    if (!found || !found->def || !found->entry)
        return std::nullopt;
    const std::optional<PartCategory> cat = palette_category_of(*found->def, found->entry->description);
    // A part the palette does not list, such as flex, has no category and is shown as Special, so
    // it can still appear among the recent ones. The number shown is the one stored in the key.
    return PaletteItem{key.first, key.second, found->entry->description,
                       cat.value_or(PartCategory::Special), found->def};
}

// With A, B, C in the list, noting B gives B, A, C. The two views must not point into `recent`
// itself, because the erasing moves or destroys its strings before they are read for the new key.
void note_recent(std::vector<PartKey> &recent, std::string_view system, std::string_view part_no) {
    std::erase_if(recent, [&](const PartKey &k) { return k.first == system && k.second == part_no; });
    recent.insert(recent.begin(), PartKey{system, part_no});
    // Guarded because resize would also pad a shorter list with empty keys. The part dropped is
    // the one at the back, the oldest.
    if (recent.size() > kRecentParts)
        recent.resize(kRecentParts);
}

void note_part_used(PaletteState &palette, std::string_view system, std::string_view part_no) {
    note_recent(palette.palette_recent, system, part_no);
    palette.palette_part = PartKey{system, part_no};
}

std::string tile_subtitle(const tracklib::PartDef &def, std::string_view description) {
    // Measurements are used only when one segment describes the whole part; a track of several
    // segments or roads falls back to its description.
    if (def.kind == tracklib::PartKind::Track && def.roads.size() == 1 &&
        def.roads.front().segs.size() == 1) {
        const tracklib::Seg &s = def.roads.front().segs.front();
        // The sweep loses its sign, so arcs of 30 and -30 degrees read the same.
        if (const auto *arc = std::get_if<tracklib::SegArc>(&s))
            return "R " + i18n::fmt_decimal(arc->radius, 0) + " mm · " +
                   i18n::fmt_decimal(std::abs(arc->sweep_deg), 1) + "°";
        // std::get throws for any other alternative, so a new segment type in Seg needs its own
        // branch before this line.
        return i18n::fmt_decimal(std::get<tracklib::SegStraight>(s).len, 1) + " mm";
    }
    const std::size_t comma = description.find(", ");
    if (comma == std::string_view::npos)
        return part_name_text(description);
    const std::string low = lower(description);
    const std::string head = lower(description.substr(0, comma));
    const bool plain = low.starts_with("straight") || low.starts_with("curve") ||
                       low.starts_with("gerade") || low.starts_with("bogen");
    const bool names_switch =
        contains(head, "turnout") || contains(head, "weiche") || contains(head, "switch");
    // "Straight track, 200 mm" becomes "200 mm". "Curved turnout, left" also starts with "curve",
    // but "turnout" before the comma keeps it whole. Only the head is checked for switch words, so
    // one after the comma does not prevent the cut.
    if (plain && !names_switch)
        return std::string(description.substr(comma + 2));
    return part_name_text(description);
}

BarSystems bar_systems_and_choice(const Editor &ed) {
    return bar_systems_and_choice(ed, ed.layout_systems());
}

// `systems` must hold at least one name, since the fallback takes its first.
BarSystems bar_systems_and_choice(const Editor &ed, std::vector<std::string> systems) {
    const PaletteState &palette = ed.palette_state();
    BarSystems out{std::move(systems), {}};
    const auto &bar = out.systems;
    // Being on the bar is not enough: a plan can name a system this library lacks, and choosing it
    // would leave the palette without parts. The palette's stored system is not changed here.
    const bool keep = !palette.palette_system.empty() &&
                      std::find(bar.begin(), bar.end(), palette.palette_system) != bar.end() &&
                      ed.edit_session().library().system(palette.palette_system);
    out.chosen = keep ? palette.palette_system : bar.front();
    return out;
}

// The groups point into the library's systems, so they must not outlive it.
std::vector<SystemGroup> system_groups(const tracklib::Library &lib) {
    std::vector<std::pair<tracklib::ScaleSortKey, const tracklib::SystemFile *>> order;
    for (const tracklib::SystemFile &s : lib.systems())
        order.emplace_back(tracklib::scale_sort_key(s), &s);
    // Stable, so systems with equal sort keys stay in library order.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<SystemGroup> out;
    SystemGroup legacy{"legacy", i18n::tr("lib-legacy"), {}};
    for (const auto &[key, s] : order) {
        if (s->discontinued) {
            legacy.systems.push_back(s);
            continue;
        }
        std::string label = tracklib::scale_label(*s);
        // Only the latest group is compared, which relies on the sort bringing equal labels
        // together. Discontinued systems are taken out before this, so one lying between two
        // systems of a label does not split their group.
        if (out.empty() || out.back().key != label)
            out.push_back({label, scale_label_text(*s), {}});
        out.back().systems.push_back(s);
    }
    if (!legacy.systems.empty())
        out.push_back(std::move(legacy));
    return out;
}

namespace {

bool set_bar(Editor &ed, std::vector<std::string> systems) {
    edit::SetSettings cmd;
    // The command carries the complete settings, so the present ones are copied in first;
    // otherwise the step would reset everything but the systems to defaults.
    static_cast<LayoutSettings &>(cmd) = ed.layout().settings;
    cmd.systems = std::move(systems);
    return ed.apply(edit::EditCommand(std::move(cmd))).ok();
}

} // namespace

void add_bar_system(Editor &ed, std::span<const std::string> bar, std::string_view system,
                    std::string &chosen) {
    const Layout &l = ed.layout();
    const std::vector<std::string> &own = l.settings.systems;
    // When the settings have no list of their own, the bar's systems are written along with the
    // new one: bar A, B plus C gives A, B, C. Writing C alone would drop A and B from the plan's
    // list.
    std::vector<std::string> systems =
        own.empty() ? std::vector<std::string>(bar.begin(), bar.end()) : own;
    systems.emplace_back(system);
    const tracklib::SystemFile *file = ed.edit_session().library().system(system);
    const std::optional<double> ratio = file ? tracklib::scale_ratio(*file) : std::nullopt;
    // Copied before the step, like `empty` below, because the message needs the scale from before
    // and `l` refers to the layout being edited.
    const double was = l.settings.limits().scale;
    // A plan without track is drawn at the scale of the track about to be
    // laid; one with track keeps the scale it was laid at.
    const bool empty = l.edges.empty();
    edit::SetSettings cmd;
    static_cast<LayoutSettings &>(cmd) = l.settings;
    cmd.systems = std::move(systems);
    // Going into the same command makes the system and the scale one undo step. On an empty plan
    // at 87, adding a system of ratio 160 sets the scale to 160; with track laid it stays 87 and
    // the status line names both.
    if (empty && ratio)
        cmd.scale = *ratio;
    if (!ed.apply(edit::EditCommand(std::move(cmd))).ok())
        return;
    chosen = std::string(system);
    // With an unknown ratio, or one equal to the plan's, there is nothing to tell and the status
    // line keeps its text.
    if (!ratio || *ratio == was)
        return;
    const auto scale_text = [](double r) { return i18n::localize_decimal(tracklib::number_text(r)); };
    ed.core_state().status =
        empty ? i18n::tr("palette-scale-taken", {{"system", tracklib::display_system_name(system)},
                                                 {"scale", scale_text(*ratio)}})
              : i18n::tr("palette-scale-other", {{"system", tracklib::display_system_name(system)},
                                                 {"scale", scale_text(*ratio)},
                                                 {"plan", scale_text(was)}});
}

void carry_out_removal(Editor &ed, std::span<const std::string> bar,
                       const std::optional<std::string> &removal, std::string &chosen) {
    if (!removal)
        return;
    std::vector<std::string> systems;
    // Starts from the bar as shown, not from the settings' own list, so systems shown there
    // without being in the settings are written into them by a removal.
    for (const std::string &s : bar)
        if (s != *removal)
            systems.push_back(s);
    if (!set_bar(ed, std::move(systems)))
        return;
    // Asked anew after the step, since `bar` is still the old list and its first may be the very
    // system removed. A refused step has returned already and leaves the choice alone.
    if (*removal == chosen)
        chosen = ed.layout_systems().front();
}

namespace {

// The flex parts with a maximum length of the system file, in catalogue
// order, aliases skipped.
std::vector<FlexTypeRow> flex_rows_of(const tracklib::Library &lib, const tracklib::SystemFile &s) {
    std::vector<FlexTypeRow> out;
    for (const tracklib::PartEntry &e : s.parts) {
        if (e.same_as)
            continue;
        // Resolved through the library, so an entry that has no definition of its own but inherits
        // a flex part is offered too.
        const std::optional<tracklib::ResolvedPart> found = lib.find_part(s.system, e.part_no);
        if (found && found->def && found->def->kind == tracklib::PartKind::Flex &&
            found->def->max_len_mm)
            out.push_back(
                {FlexChoice{s.system, e.part_no, *found->def->max_len_mm}, e.description});
    }
    return out;
}

} // namespace

std::vector<std::optional<FlexChoice>> flex_choices(const tracklib::Library &lib,
                                                    std::string_view system) {
    std::vector<std::optional<FlexChoice>> out;
    for (const tracklib::SystemFile &s : lib.systems()) {
        if (s.system != system)
            continue;
        for (FlexTypeRow &row : flex_rows_of(lib, s))
            out.emplace_back(std::move(row.choice));
    }
    // Always the last element, so the result is never empty, even for an unknown system or one
    // without flex.
    out.emplace_back(std::nullopt);
    return out;
}

// Walks the library instead of `plan_systems`, so a name repeated there does not repeat its rows,
// and a name the library lacks is passed over.
std::vector<FlexTypeSystem> flex_type_systems(const tracklib::Library &lib,
                                              std::span<const std::string> plan_systems) {
    std::vector<FlexTypeSystem> out;
    for (const tracklib::SystemFile &s : lib.systems()) {
        if (std::find(plan_systems.begin(), plan_systems.end(), s.system) == plan_systems.end())
            continue;
        if (std::vector<FlexTypeRow> rows = flex_rows_of(lib, s); !rows.empty())
            out.push_back({s.system, std::move(rows)});
    }
    return out;
}

std::string flex_type_text(const std::optional<FlexCard> &choice) {
    if (!choice)
        return "any length (one piece)";
    // Rounded for the button: 888.6 reads "max 889 mm" here, while the menu row of
    // flex_type_row_text shows 888.6.
    return fmt::format("{} (max {:.0f} mm)", choice->part, choice->length_mm);
}

std::string flex_type_row_text(const FlexTypeRow &row) {
    return fmt::format("{}  {} (max {} mm)", row.choice.part_no, part_name_text(row.description),
                       row.choice.max_len_mm);
}

// The system's name is not passed on; the tools get the number and the length limit.
std::optional<FlexCard> flex_card_of(const std::optional<FlexChoice> &choice) {
    if (!choice)
        return std::nullopt;
    return FlexCard{choice->part_no, choice->max_len_mm};
}

// Takes the first end in reach, not the nearest. For an end at (100, 0), the point (100.3, 0.3) is
// about 0.42 mm away and hits; (100.4, 0.4) is about 0.57 mm away and misses.
std::optional<EdgeEnd> open_end_at_point(const Layout &layout, Vec2 p) {
    constexpr double kSameMm = 0.5;
    for (const std::string &id : open_end_nodes(layout)) {
        const Node *n = node_by_id(layout, id);
        if (!n || std::hypot(n->pos.x - p.x, n->pos.y - p.y) >= kSameMm)
            continue;
        // A node in reach that yields no end does not stop the search; the next one is tried.
        if (std::optional<EdgeEnd> end = open_end_at(layout, id))
            return end;
    }
    return std::nullopt;
}

} // namespace cv::gui
