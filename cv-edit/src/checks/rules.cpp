/*
 * Builds the rule sets a layout can be checked against and turns single rules into limits and
 * display text. Sets come from three sources: the layout's own settings, JSON texts built into the
 * program, and files in the user's rules folder, which pass through one mutex-guarded cache shared
 * by the process. Lookups by id try them in that order and fall back to the settings. Saving and
 * importing go through own_set_id, which makes ids fit for file names and apart from the reserved
 * ones, and a save then empties the cache. A rule is first fitted to a scale with for_scale, then
 * asked for its number or text.
 */
#include "cv/edit/rules.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "checks/builtin_rules.hpp"
#include "cv/base/atomic_file.hpp"
#include "cv/base/check.hpp"
#include "cv/base/read_file.hpp"
#include "cv/base/unicode_case.hpp"
#include "cv/base/utf8.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/nem.hpp"
#include "cv/tracklib/config_dir.hpp"
#include "json/rules_codecs.hpp"

namespace cv::edit::drc {

namespace {

struct KindInfo {
    RuleKind kind;
    std::string_view name;
    std::string_view title;
};

// Rows must stand in the order of RuleKind, since kind_name and kind_title index this table by the
// enumerator's value. A forgotten row leaves a zeroed entry at the end, whose kind no longer
// equals its index, so the assertion below stops the build.
constexpr KindInfo kKinds[kRuleKindCount]{
    {RuleKind::min_radius, "min_radius", "Smallest radius"},
    {RuleKind::max_grade, "max_grade", "Steepest grade"},
    {RuleKind::min_vertical_radius, "min_vertical_radius", "Vertical radius"},
    {RuleKind::clearance, "clearance", "Clearance above track"},
    {RuleKind::straight_between_reverse_curves, "straight_between_reverse_curves",
     "Straight between opposite curves"},
    {RuleKind::track_spacing, "track_spacing", "Track spacing"},
    {RuleKind::board_edge, "board_edge", "Distance from the layout's edge"},
    {RuleKind::transition_curves, "transition_curves", "Transition curves"},
    {RuleKind::turnouts_level, "turnouts_level", "Turnouts level"},
    {RuleKind::turnouts_across_joints, "turnouts_across_joints", "Turnouts not across joints"},
    {RuleKind::open_ends, "open_ends", "Open ends"},
    {RuleKind::end_plates, "end_plates", "End plates"},
    {RuleKind::turnout_angle, "turnout_angle", "Turnout angle"},
    {RuleKind::lineside_clearance, "lineside_clearance", "Room beside the track"},
    {RuleKind::useful_length, "useful_length", "Useful length"},
    {RuleKind::vehicle_radius, "vehicle_radius", "Vehicles' smallest radius"},
    {RuleKind::car_radius, "car_radius", "Car system: the trucks' smallest radius"},
    {RuleKind::car_grade, "car_grade", "Car system: steepest grade"},
    {RuleKind::car_passing, "car_passing", "Car system: where two trucks cannot pass"},
    {RuleKind::unknown, "unknown", "Unknown rule (from a newer version)"},
};

constexpr bool kinds_in_order() {
    for (std::size_t i = 0; i < kRuleKindCount; ++i)
        if (static_cast<std::size_t>(kKinds[i].kind) != i)
            return false;
    return true;
}
static_assert(kinds_in_order(), "the kind table follows the enumeration");

// User files larger than this are not rule sets anyone wrote by hand.
constexpr std::uintmax_t kMaxUserFile = 16u << 20;

// Both the folder listing and the save path use this ending, so a saved set is found again.
constexpr std::string_view kSuffix = ".cv-rules.json";

// For texts compiled into the program, where a parse failure is a programming error and not the
// user's. The message asks for error() only when the parse failed.
RuleSet parse_builtin(std::string_view text, const char *what) {
    auto set = RuleSet::from_json(text);
    CV_CHECK(set.ok(), std::string(what) + ": " + (set.ok() ? std::string() : set.error()));
    return std::move(*set);
}

// What identifies one state of a user file. Two equal listings mean that no file was added,
// removed, resized or given a new time, so the parsed sets can be used again.
struct Entry {
    std::filesystem::path path;
    std::filesystem::file_time_type mtime;
    std::uintmax_t size = 0;
    bool operator==(const Entry &) const = default;
};

// The lock guards all other fields. While filled is false the rest means nothing. Only one folder
// is remembered: asking for another one replaces the contents.
struct UserCache {
    std::mutex lock;
    bool filled = false;
    std::filesystem::path folder;
    std::vector<Entry> entries;
    std::vector<RuleSet> sets;
};

UserCache &user_cache() {
    static UserCache cache;
    return cache;
}

// Needed after a save, because a rewrite of equal size within the file clock's resolution would
// leave the Entry unchanged and the old sets in use. It takes the lock itself, and the mutex is
// not recursive, so do not call it with the lock held.
void forget_user_sets() {
    UserCache &c = user_cache();
    std::lock_guard g(c.lock);
    c.filled = false;
    c.entries.clear();
    c.sets.clear();
}

// A folder that is missing or cannot be opened gives an empty list, not an error.
std::vector<Entry> list_entries(const std::filesystem::path &folder) {
    std::vector<Entry> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return out;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const std::filesystem::path &p = it->path();
        std::string name = utf8::replace_invalid(p.filename().string());
        if (!name.ends_with(kSuffix))
            continue;
        // A file whose time or size cannot be read, for example because it was just deleted, is
        // left out.
        std::error_code e1, e2;
        auto mtime = it->last_write_time(e1);
        auto size = it->file_size(e2);
        if (e1 || e2)
            continue;
        out.push_back(Entry{p, mtime, size});
    }
    // Directory order is unspecified, while the cache compares listings element by element, so
    // they need a fixed order. It also settles the order of sets with equal names.
    std::sort(out.begin(), out.end(), [](const Entry &a, const Entry &b) { return a.path < b.path; });
    return out;
}

// Whole scales print without decimals: 87 gives "87", 22.5 gives "22.5".
std::string ratio_text(double scale) {
    if (std::abs(scale - std::trunc(scale)) < 1e-9)
        return fmt::format("{:.0f}", scale);
    return fmt::format("{:.1f}", scale);
}

// These ids are reserved for sets parsed from built-in texts. "car-system" is not among them on
// purpose of use: an own set may carry it, and car_rule_set then prefers that one.
bool is_builtin_id(std::string_view id) {
    return id == "nem" || id == "fremo-h0" || id == "maerklin-3rail";
}

} // namespace

std::string_view kind_name(RuleKind k) { return kKinds[static_cast<std::size_t>(k)].name; }
std::string_view kind_title(RuleKind k) { return kKinds[static_cast<std::size_t>(k)].title; }

// A name not in the table becomes RuleKind::unknown instead of an error.
RuleKind kind_from_name(std::string_view name) {
    for (const KindInfo &k : kKinds)
        if (k.name == name)
            return k.kind;
    return RuleKind::unknown;
}

std::string_view severity_name(RuleSeverity s) { return json::name(s); }

char32_t upper_group(char32_t g) { return g >= U'a' && g <= U'z' ? g - U'a' + U'A' : g; }

// Position in a rule's per_group array. Lower-case letters count as their capitals, and every
// group other than B and C, A included, uses the first entry.
std::size_t group_index(char32_t group) {
    switch (upper_group(group)) {
    case U'B':
        return 1;
    case U'C':
        return 2;
    default:
        return 0;
    }
}

// Fills in the values that depend on the scale; the rule itself stays unchanged and a copy is
// returned. Rules without the nem flag, and kinds that have no formula here, come back as they
// are, without the size note in source.
Rule Rule::for_scale(double scale) const {
    if (!nem)
        return *this;
    Rule r = *this;
    switch (kind) {
    case RuleKind::clearance:
        r.value = nem::clearance_height(scale);
        break;
    case RuleKind::track_spacing: {
        auto [open, station_mm] = nem::track_spacing(scale);
        r.value = open;
        r.station = station_mm;
        break;
    }
    case RuleKind::lineside_clearance: {
        // The gauge is that of the nearest listed scale, multiplied by the factor that
        // nearest_scale returns with it.
        nem::Nearest n = nem::nearest_scale(scale);
        r.value = nem::lineside_half_width(scale, n.scale.gauge_mm * n.factor, false);
        break;
    }
    default:
        return *this;
    }
    std::string size(nem::nearest_scale(scale).scale.name);
    if (nem::is_nem_scale(scale))
        r.source += "; size " + size;
    else
        r.source += "; 1:" + ratio_text(scale) + " scaled from size " + size;
    return r;
}

// Track without a class counts as main line. An empty class list covers every class but tram, so a
// rule for tram track must name it.
bool Rule::covers_class(std::optional<TrackClass> c) const {
    TrackClass cls = c.value_or(TrackClass::main);
    if (classes.empty())
        return cls != TrackClass::tram;
    return std::find(classes.begin(), classes.end(), cls) != classes.end();
}

// The narrow-gauge value goes before the group values, and those before the plain value. With
// in_gauges the chosen number is a multiple of the gauge: 22.5 at a gauge of 16 gives 360. The
// result is empty when the rule has no number, as with turnouts_level in the home set.
std::optional<double> Rule::limit_for(char32_t group, double gauge, bool narrow_gauge) const {
    std::optional<double> v;
    if (narrow_gauge && narrow)
        v = narrow;
    else if (per_group)
        v = (*per_group)[group_index(group)];
    else
        v = value;
    if (v && in_gauges)
        *v *= gauge;
    return v;
}

std::string Rule::limit_text(char32_t group, double gauge) const {
    std::string unit;
    // Kinds not listed are lengths, so a new kind reads as "mm" unless it gets a case here.
    switch (kind) {
    case RuleKind::max_grade:
    case RuleKind::car_grade:
        unit = "%";
        break;
    case RuleKind::turnout_angle:
        unit = "°";
        break;
    case RuleKind::turnouts_level:
    case RuleKind::turnouts_across_joints:
    case RuleKind::open_ends:
    case RuleKind::end_plates:
    case RuleKind::vehicle_radius:
    case RuleKind::unknown:
        break;
    default:
        unit = "mm";
    }
    std::string letter;
    utf8::append(letter, group);
    // Without a finite gauge no length can be worked out, so the text states the multiples
    // themselves, marked G.
    if (in_gauges && !std::isfinite(gauge)) {
        std::string base;
        if (per_group)
            base = fmt::format("{} G", (*per_group)[group_index(group)]);
        else if (value)
            base = fmt::format("{} G", *value);
        std::string narrow_part = narrow ? fmt::format("; narrow gauge {} G", *narrow) : std::string();
        if (per_group)
            return fmt::format("{}, group {}{}", base, letter, narrow_part);
        return base + narrow_part;
    }
    std::string base;
    // With in_gauges both forms are shown: an entry of 22.5 at a gauge of 16 for group B reads
    // "360 mm (22.5 G), group B".
    if (per_group) {
        double entry = (*per_group)[group_index(group)];
        double v = in_gauges ? entry * gauge : entry;
        std::string gauge_part = in_gauges ? fmt::format(" ({} G)", entry) : std::string();
        base = fmt::format("{:.0f} {}{}, group {}", v, unit, gauge_part, letter);
    } else if (value) {
        double v = in_gauges ? *value * gauge : *value;
        if (unit == "%") {
            base = fmt::format("{:.1f} %", v);
        } else if (unit == "°") {
            base = fmt::format("{:.0f}°", v);
        } else {
            base = fmt::format("{:.0f} {}", v, unit);
            if (station)
                base += fmt::format(", {:.0f} {} in stations", *station, unit);
            if (curves_nem112)
                base += ", wider in curves (NEM 112)";
        }
    }
    if (!narrow)
        return base;
    if (in_gauges)
        return fmt::format("{}; narrow gauge {} G", base, *narrow);
    return fmt::format("{}; narrow gauge {:.0f} {}", base, *narrow, unit);
}

// The texts are parsed once, on the first call. Callers get a copy, so they may move sets out of
// it without emptying the static vector.
std::vector<RuleSet> builtin_rule_sets() {
    static const std::vector<RuleSet> sets{
        parse_builtin(builtin::kNem, "built-in rule set"),
        parse_builtin(builtin::kFremoH0, "built-in rule set"),
        parse_builtin(builtin::kMaerklin3Rail, "built-in rule set"),
    };
    return sets;
}

RuleSet home_rule_set(const Layout &l) {
    Limits lim = l.settings.limits();
    const std::string src = "the layout's settings";
    auto rule = [&](RuleKind k, RuleSeverity s, std::optional<double> v, std::string source) {
        Rule r;
        r.kind = k;
        r.severity = s;
        r.value = v;
        r.source = std::move(source);
        return r;
    };
    RuleSet set;
    set.id = "home";
    set.name = "Home layout";
    set.description = "The layout's own design values (Settings): radius, grades, vertical radius, clearance.";
    // Grade appears twice: above warn_grade_pct it is a warning, above max_grade_pct an error. The
    // last two rules carry no number, since their kinds have no limit to compare with.
    set.rules = {
        rule(RuleKind::min_radius, RuleSeverity::warning, lim.min_radius_mm, src),
        rule(RuleKind::max_grade, RuleSeverity::error, lim.max_grade_pct, src),
        rule(RuleKind::max_grade, RuleSeverity::warning, lim.warn_grade_pct, src + " (warning limit)"),
        rule(RuleKind::min_vertical_radius, RuleSeverity::warning, lim.min_vertical_radius_mm, src),
        rule(RuleKind::clearance, RuleSeverity::error, lim.clearance_mm, src),
        rule(RuleKind::turnouts_level, RuleSeverity::warning, std::nullopt, src),
        rule(RuleKind::open_ends, RuleSeverity::note, std::nullopt, src),
    };
    return set;
}

std::vector<RuleSet> user_rule_sets_in(const std::optional<std::filesystem::path> &folder) {
    if (!folder)
        return {};
    // Listed before any file is read: a file changed in between shows a different entry next time
    // and is read again.
    std::vector<Entry> entries = list_entries(*folder);
    UserCache &c = user_cache();
    std::lock_guard g(c.lock);
    // One changed entry is enough to read the whole folder again.
    if (c.filled && c.folder == *folder && c.entries == entries)
        return c.sets;
    std::vector<RuleSet> sets;
    for (const Entry &e : entries) {
        // A file that cannot be read or parsed is skipped without a message, so it does not hide
        // the others. Its entry still counts in the listing, so it is tried again only once the
        // listing changes or a save empties the cache.
        auto text = read_file(e.path, FileLimit{kMaxUserFile, "a rule-set file"});
        if (!text.ok())
            continue;
        auto set = RuleSet::from_json(*text);
        if (set.ok())
            sets.push_back(std::move(*set));
    }
    // Stable, so sets with the same name keep their path order.
    std::stable_sort(sets.begin(), sets.end(), [](const RuleSet &a, const RuleSet &b) { return a.name < b.name; });
    c.filled = true;
    c.folder = *folder;
    c.entries = std::move(entries);
    c.sets = sets;
    return sets;
}

std::optional<std::filesystem::path> own_rules_dir() {
    auto dir = tracklib::config_dir();
    if (!dir)
        return std::nullopt;
    return *dir / "rules";
}

// Home comes first, then the built-in sets, then the user's by name. The car system's set is not
// added here; car_rule_set supplies it.
std::vector<RuleSet> rule_sets(const Layout &l) {
    std::vector<RuleSet> out;
    out.push_back(home_rule_set(l));
    for (RuleSet &s : builtin_rule_sets())
        out.push_back(std::move(s));
    for (RuleSet &s : user_rule_sets_in(own_rules_dir()))
        out.push_back(std::move(s));
    return out;
}

// No id, an empty one and "home" all mean the layout's settings. So does an id that no set has,
// for example when the set's file is not on this computer, so the caller always gets a set.
// Built-in sets are searched before own ones.
RuleSet rule_set_by_id(const Layout &l, const std::optional<std::string> &id) {
    if (!id || id->empty() || *id == "home")
        return home_rule_set(l);
    for (RuleSet &s : builtin_rule_sets())
        if (s.id == *id)
            return std::move(s);
    for (RuleSet &s : user_rule_sets_in(own_rules_dir()))
        if (s.id == *id)
            return std::move(s);
    return home_rule_set(l);
}

// An own set with the id "car-system" replaces the built-in one completely; their rules are not
// merged.
RuleSet car_rule_set() {
    for (RuleSet &s : user_rule_sets_in(own_rules_dir()))
        if (s.id == "car-system")
            return std::move(s);
    return parse_builtin(builtin::kCarSystem, "built-in car system rule set");
}

// Turns a name into an id of ASCII letters, digits and hyphens. "Größe 1:87" is lowered, its ö and
// ß become "oe" and "ss", and the space and colon become hyphens: "groesse-1-87". With unique set,
// ids already used by own sets are avoided too.
std::string own_set_id(std::string_view name, bool unique) {
    std::string lower = lower_unicode(name);
    auto replace_all = [&](std::string_view from, std::string_view to) {
        std::string out;
        for (std::size_t i = 0; i < lower.size();) {
            if (lower.compare(i, from.size(), from) == 0) {
                out += to;
                i += from.size();
            } else {
                out += lower[i++];
            }
        }
        lower = std::move(out);
    };
    // Runs after lowering, so the capital umlauts are covered as well. Left to the loop below,
    // these letters would turn into hyphens.
    replace_all("ä", "ae");
    replace_all("ö", "oe");
    replace_all("ü", "ue");
    replace_all("ß", "ss");
    std::string id;
    for (std::size_t i = 0; i < lower.size();) {
        utf8::Decoded d = utf8::decode(lower, i);
        char32_t c = d.code_point;
        bool alnum = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
        id += alnum ? static_cast<char>(c) : '-';
        // Steps over a whole character, so one of several bytes gives one hyphen; the minimum of 1
        // keeps the loop moving even if the decoder reports no length.
        i += std::max<std::size_t>(d.length, 1);
    }
    // Hyphens are trimmed at both ends only. A name without a usable character leaves nothing and
    // becomes "own".
    std::size_t b = id.find_first_not_of('-');
    id = b == std::string::npos ? std::string() : id.substr(b, id.find_last_not_of('-') - b + 1);
    if (id.empty())
        id = "own";
    // Reserved ids get a suffix: "nem" becomes "nem-own".
    while (id == "home" || is_builtin_id(id))
        id += "-own";
    if (!unique)
        return id;
    std::vector<RuleSet> own = user_rule_sets_in(own_rules_dir());
    auto taken = [&](const std::string &candidate) {
        return std::any_of(own.begin(), own.end(), [&](const RuleSet &s) { return s.id == candidate; });
    };
    // Numbers are added to the unchanged base, so a taken "club" leads to "club-2", then "club-3",
    // not "club-2-3".
    std::string base = id;
    for (unsigned n = 2; taken(id); ++n)
        id = base + "-" + std::to_string(n);
    return id;
}

Result<std::filesystem::path> save_rule_set_in(const std::optional<std::filesystem::path> &folder,
                                               const RuleSet &set) {
    // The id becomes part of the file name, so it must already be in the form own_set_id produces.
    // "nem" would come back as "nem-own" and "a/b" as "a-b", so both are refused.
    if (own_set_id(set.id, false) != set.id)
        return fail(set.id + " cannot be an own set's id");
    if (!folder)
        return fail("no config folder");
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    if (ec)
        return fail(ec.message());
    std::filesystem::path path = *folder / (set.id + std::string(kSuffix));
    Status st = write_atomic(path, set.to_json());
    if (!st.ok())
        return st.take_error();
    // Only after a successful write; the next lookup then reads the folder again.
    forget_user_sets();
    return path;
}

Result<std::filesystem::path> save_rule_set(const RuleSet &set) { return save_rule_set_in(own_rules_dir(), set); }

Result<RuleSet> import_rule_set(std::string_view text) {
    auto read = RuleSet::from_json(text);
    if (!read.ok())
        return fail("not a rule set: " + read.error());
    RuleSet set = std::move(*read);
    if (set.rules.empty())
        return fail("the rule set has no rules");
    auto blank = [](std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; };
    // Done before the id is rewritten, so the name keeps the id's original spelling.
    if (blank(set.name))
        set.name = set.id;
    // A blank id is derived from the name. Uniqueness is not asked for, so importing a set with
    // the same id again writes to the same file instead of adding a numbered copy.
    set.id = own_set_id(blank(set.id) ? set.name : set.id, false);
    auto saved = save_rule_set(set);
    if (!saved.ok())
        return saved.take_error();
    return set;
}

} // namespace cv::edit::drc
