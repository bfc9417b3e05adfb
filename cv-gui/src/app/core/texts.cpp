/*
 * Turns plain values, findings, rule sources, kits and scales into the strings the interface
 * shows. Finding texts take the longest path: issue_arguments writes the numbers in the current
 * language, issue_text fills the translated message with them, and rule_source_text translates the
 * source put after it. Translations are looked up by comparing the whole English text with a
 * table, and a text that isn't listed is shown as it came. The functions keep no state of their
 * own but read the current language on each call, so a string kept across a language change is
 * stale.
 */
#include "app/core/texts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "cv/base/file_names.hpp"
#include "cv/base/utf8.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/json/codec.hpp"
#include "cv/tracklib/kits.hpp"
#include "cv/tracklib/scales.hpp"
#include "cv/tracklib/system_file.hpp"

namespace cv::gui {

namespace {

// Whether the text gives the same float again, within a small relative error. The text must still
// have its decimal point, so localized runs only after this test.
bool reads_back(const std::string &text, float b) {
    const float a = std::strtof(text.c_str(), nullptr);
    if (a == b)
        return true;
    // About 1.9e-6. Relative to the larger of the two, it allows 0.0019 at 1000; when both are at
    // or below it they count as equal, which also avoids dividing by zero.
    constexpr float e = 16 * std::numeric_limits<float>::epsilon();
    const float larger = std::max(std::abs(a), std::abs(b));
    return larger <= e || std::abs(a - b) / larger <= e;
}

// Replaces every point, not just the decimal one, so it is meant for a single bare number and not
// for a sentence or a name.
std::string localized(std::string s) {
    if (i18n::language().id() == i18n::Language::De)
        std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

std::string number_text(const json::Value &v) {
    switch (v.kind()) {
    case json::Kind::NegInt:
        return std::to_string(v.as_negint());
    case json::Kind::UInt:
        // Up to 9223372036854775807 the digits are written exactly. A larger value leaves the
        // switch and is written from a double, as fractions are, which can't hold every whole
        // number of that size.
        if (v.as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::to_string(v.as_uint());
        break;
    default:
        break;
    }
    return i18n::fmt_decimal(v.to_double(), 1);
}

std::string trimmed(std::string_view s) {
    constexpr std::string_view ws = " \t\r\n\f\v";
    const auto a = s.find_first_not_of(ws);
    if (a == std::string_view::npos)
        return {};
    // Some character that isn't blank was found above, so the search from the end finds one too
    // and the length is at least 1.
    return std::string(s.substr(a, s.find_last_not_of(ws) - a + 1));
}

} // namespace

// Tries one decimal more each time until the text reads back as the value. With 1 to 4 decimals,
// 1.25 fails as a text with one decimal and is returned as 1.25, or 1,25 in German.
std::string drag_value_text(double value, std::size_t min_decimals, std::size_t max_decimals) {
    const std::size_t max = std::min<std::size_t>(max_decimals, 16);
    // A minimum above the maximum is lowered to it; the loop then doesn't run and the maximum
    // decides.
    const std::size_t min = std::min(min_decimals, max);
    // Compared as a float, so the noise of double arithmetic adds no decimals: 0.1 + 0.2 is
    // written 0.3 and not 0.30000000000000004.
    const float b = static_cast<float>(value);
    for (std::size_t d = min; d < max; ++d) {
        std::string t = fmt::format("{:.{}f}", value, d);
        if (reads_back(t, b))
            return localized(std::move(t));
    }
    // No shorter text read back, so the value is rounded to the most decimals permitted, whether
    // or not that reads back.
    return localized(fmt::format("{:.{}f}", value, max));
}

std::string event_value_text(const json::Value &v) {
    if (v.is_number())
        return number_text(v);
    if (v.is_string())
        return std::string(v.as_string());
    // Strings were returned above without quotes; what remains, such as booleans, null, arrays and
    // objects, is written as JSON.
    return json::to_text(v, false);
}

// Appends to out without clearing it. Each code point that is no ASCII letter or digit gives one
// dash, however many bytes it has, and neither case nor runs of dashes are changed: "Gleis 2ü"
// adds "Gleis-2-".
void to_slug(std::string_view text, std::string &out) {
    for (std::size_t i = 0; i < text.size();) {
        const auto d = utf8::decode(text, i);
        const char32_t c = d.code_point;
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += keep ? static_cast<char>(c) : '-';
        // Moves on by at least one byte, so a decode that reports length 0 can't hold the loop in
        // place.
        i += std::max<std::size_t>(d.length, 1);
    }
}

std::vector<std::string> import_plan_names(std::span<const std::filesystem::path> plans) {
    std::vector<std::string> out;
    // Invalid UTF-8 is replaced, so a result may differ from the real path and is for showing, not
    // for opening the file.
    for (const auto &p : plans)
        out.push_back(utf8::replace_invalid(p.string()));
    return out;
}

std::vector<RecentEntry> recent_menu_entries(std::span<const std::string> recent) {
    std::vector<RecentEntry> out;
    for (const std::string &r : recent) {
        // Stored paths may come from either desktop: both separators count.
        const auto cut = r.find_last_of("/\\");
        std::string name = cut == std::string::npos ? r : r.substr(cut + 1);
        // A path ending in a separator, such as D:\, leaves no name after the cut, and a bare
        // drive says too little; both show the whole path.
        if (name.empty() || (name.size() == 2 && name[1] == ':'))
            name = r;
        // Only the shown name is repaired; the path beside it stays byte for byte as stored, so
        // that it still names the file.
        out.push_back(RecentEntry{utf8::replace_invalid(name), r});
    }
    return out;
}

std::vector<std::string> section_address_labels(const Layout &layout,
                                                std::span<const std::string> ids) {
    std::vector<std::string> out;
    for (const std::string &id : ids) {
        const Section *s = section_by_id(layout, id);
        // An id that isn't in the layout gets the same label as a section without an address, so
        // each id gives one label, in the order asked.
        if (s && s->address)
            out.push_back(fmt::format("{} ({})", id, *s->address));
        else
            out.push_back(id + " (no address)");
    }
    return out;
}

std::vector<std::string> json_list_text(const json::Value &values) {
    std::vector<std::string> out;
    if (!values.is_array())
        return out;
    for (const json::Value &v : values.as_array())
        out.push_back(event_value_text(v));
    return out;
}

std::string run_label_text(std::string_view label) {
    // Only the length after the last blank is a number; a layer's name keeps its points.
    if (!label.ends_with(" m"))
        return std::string(label);
    const std::string_view rest = label.substr(0, label.size() - 2);
    // With no blank left the number starts at 0. In German "Main 1.2 12.5 m" becomes "Main 1.2
    // 12,5 m": the cut falls before 12.5 and the layer's 1.2 is left alone.
    const std::size_t at = rest.rfind(' ') == std::string_view::npos ? 0 : rest.rfind(' ') + 1;
    return std::string(label.substr(0, at)) + i18n::localize_decimal(std::string(rest.substr(at))) +
           " m";
}

// Gives one pair for each argument, in the same order; issue_text matches the two lists by index
// and depends on it.
std::vector<std::pair<std::string, std::string>> issue_arguments(const IssueArgs &args) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &[name, arg] : args) {
        if (const auto *n = std::get_if<IssueNum>(&arg))
            out.emplace_back(name, i18n::fmt_decimal(n->value, n->decimals));
        else if (name == "run")
            out.emplace_back(name, run_label_text(std::get<IssueText>(arg).text));
        else
            out.emplace_back(name, std::get<IssueText>(arg).text);
    }
    return out;
}

// Without a key, or with one that has no message, the English text is returned unchanged and
// nothing is added to it.
std::string issue_text(std::string_view key, const IssueArgs &args, std::string_view english) {
    if (key.empty() || !i18n::has_message(key))
        return std::string(english);
    std::vector<i18n::MessageArg> margs;
    std::optional<std::string> source;
    for (auto &[name, text] : issue_arguments(args)) {
        // Copied before the text is moved into the message's arguments below. Only the first
        // source counts.
        if (name == "source" && !source)
            source = text;
        // Exactly one push for each argument: the loop that puts numbers back in by index needs
        // margs[i] to belong to args[i].
        margs.push_back({std::move(name), i18n::ArgValue(std::move(text))});
    }
    // A kit named by its maker and number is named as the palette names it.
    const auto text_of = [&](std::string_view name) -> const std::string * {
        for (const auto &[n, a] : args)
            if (n == name)
                if (const auto *t = std::get_if<IssueText>(&a))
                    return &t->text;
        return nullptr;
    };
    // Both names must be given as text and lead to a known kit; otherwise the kit argument keeps
    // the text it came with.
    if (const std::string *maker = text_of("maker"), *part = text_of("part"); maker && part)
        if (const tracklib::Kit *kit = tracklib::kits::find_kit(*maker, *part))
            for (i18n::MessageArg &m : margs)
                if (m.name == "kit")
                    m.value = i18n::ArgValue(kit_name_text(*kit));
    // A whole number is passed as a number, which a message's plural forms
    // select on ("1 Abstellgleis"); it reads the same as its text.
    for (std::size_t i = 0; i < args.size() && i < margs.size(); ++i)
        if (const auto *n = std::get_if<IssueNum>(&args[i].second);
            n && n->decimals == 0 && std::abs(n->value) < 1e15 && n->value == std::trunc(n->value))
            margs[i].value = i18n::ArgValue(n->value);
    std::string out = i18n::tr(key, margs);
    // Where a rule comes from follows every translation, whether its
    // message names it or not.
    if (source)
        out = fmt::format("{} — {}", out, rule_source_text(*source));
    return out;
}

namespace {

// The sources the built-in rule sets and the layout's own set give their
// rules (cv-edit's builtin_rules.cpp and drc::home_rule_set), by their
// translation's key. One that is the same in both languages is not listed.
constexpr std::pair<std::string_view, std::string_view> kRuleSources[] = {
    {"the layout's settings", "rules-home-source"},
    {"the layout's settings (warning limit)", "rules-home-source-warning"},
    {"own", "rules-src-own"},
    {"own (NEM has no limit; common practice)", "rules-src-own-no-limit"},
    {"own (FREMO avoids superelevation, 4.2.6)", "rules-src-own-level"},
    {"own (modules join in any order)", "rules-src-own-modules"},
    {"NEM 111 §3.1, 2016 (2024 reprint) (smallest permitted; narrow gauge 15 G)",
     "rules-src-nem111-smallest-narrow"},
    {"NEM 111 §3.1, 2016 (2024 reprint) (smallest permitted)", "rules-src-nem111-smallest"},
    {"NEM 111 §3.1 (recommended, main lines of main railways)", "rules-src-nem111-main"},
    {"NEM 111 §3.1 (recommended, main lines of branch lines)", "rules-src-nem111-branch"},
    {"NEM 111 §3.1 (recommended, secondary tracks in stations)", "rules-src-nem111-station"},
    {"NEM 112, 2024 (open line, in stations, wider in curves)", "rules-src-nem112"},
    {"NEM 113 §1, 2016 (recommended below 60 G)", "rules-src-nem113"},
    {"NEM 102, 2019 (HL4); narrow gauge NEM 104, 2007 (H)", "rules-src-nem102"},
    {"NEM 102, 2019 (BL1; BL3 up to HL1), widened in curves by NEM 103, 2024; narrow gauge NEM "
     "104, 2007",
     "rules-src-nem102-beside"},
    {"FREMO H0 2023-1, 4.1.5 (turnout angle at most 12°)", "rules-src-fremo-angle"},
    {"FREMO H0 2023-1, 4.2.3 (through main track)", "rules-src-fremo-main"},
    {"FREMO H0 2023-1, 4.2.5 (on every track, also between the diverging roads of two turnouts)",
     "rules-src-fremo-reverse"},
    {"FREMO H0 2023-1, 3.2.7 (closer only with a guard against falling; less in stations)",
     "rules-src-fremo-edge"},
    {"FREMO H0 2023-1, 3.3.2 (double track 46 mm after NEM 112); NEM 112 in stations and curves",
     "rules-src-fremo-spacing"},
    {"FREMO H0 2023-1, 3.3 and 4.1.1 (profiles; track square to the end plate)",
     "rules-src-fremo-plates"},
    {"Märklin C track R1", "rules-src-maerklin-r1"},
    {"Märklin C track R2 (main lines)", "rules-src-maerklin-r2"},
    {"the trucks' smallest radius, measured on tape (car catalogue)", "rules-src-car-radius"},
    {"Viessmann 8018, estimated until measured", "rules-src-car-grade"},
    {"the trucks' bodies, swinging out in curves", "rules-src-car-passing"},
};

} // namespace

// Takes the size off the end, translates the rest by calling itself, and puts both into one
// message. Each call gets a shorter text, so it ends. "NEM 113 §1, 2016 (recommended below 60 G);
// size H0" is split into the listed source and H0.
std::string rule_source_text(std::string_view source) {
    // A rule whose values come from the NEM tables names the size they
    // were taken for after its source: "; size H0", or "; 1:100 scaled
    // from size H0" for a scale NEM does not name.
    constexpr std::string_view kSize = "; size ", kScaled = " scaled from size ", kRatio = "; 1:";
    if (const std::size_t at = source.rfind(kSize); at != std::string_view::npos) {
        const std::string size(source.substr(at + kSize.size()));
        return i18n::tr("rules-src-nem-size",
                        {{"source", rule_source_text(source.substr(0, at))}, {"size", size}});
    }
    if (const std::size_t at = source.rfind(kScaled); at != std::string_view::npos) {
        // Searches backwards from the scale phrase for the nearest ratio. In "; 1:100 scaled from
        // size H0" the text between the two is 100. The two patterns can't overlap, so the length
        // taken doesn't go below zero.
        const std::size_t ratio = source.rfind(kRatio, at);
        if (ratio != std::string_view::npos) {
            const std::string scale(
                source.substr(ratio + kRatio.size(), at - ratio - kRatio.size()));
            return i18n::tr("rules-src-nem-scaled",
                            {{"source", rule_source_text(source.substr(0, ratio))},
                             {"ratio", i18n::localize_decimal(scale)},
                             {"size", std::string(source.substr(at + kScaled.size()))}});
        }
    }
    // The match is exact, so a source reworded where the rule is defined shows in English until
    // its entry here is changed too.
    for (const auto &[english, key] : kRuleSources)
        if (source == english)
            return i18n::tr(key);
    return std::string(source);
}

// The English name is used only in English and only when there is one; every other case shows the
// kit's main name.
std::string kit_name_text(const tracklib::Kit &kit) {
    if (i18n::language() == i18n::Language::En && !kit.name_en.empty())
        return kit.name_en;
    return kit.name;
}

std::string kit_note_text(std::string_view note) {
    // The notes of the built-in kit files (cv-track-lib/data/kits), by
    // their translation's key.
    static constexpr std::pair<std::string_view, std::string_view> kNotes[] = {
        {"Outer size of the assembled kit; the model is a plain block of that size.", "kit-note-assembled"},
        {"Sizes of the piece as sold.", "kit-note-as-sold"},
        {"Sizes at 1:87 from the prototype; the model is a simple block model.", "kit-note-prototype"},
    };
    // Compared as a whole, so a note that differs by even one character is shown as written in the
    // kit.
    for (const auto &[english, key] : kNotes)
        if (note == english)
            return i18n::tr(key);
    return std::string(note);
}

// Splits the label at its dots, translates the parts and joins them again. In German "H0 · 1:87 ·
// 16.5 mm · standard gauge" gets 16,5 mm and the translated gauge class; the designation is left
// as it is.
std::string scale_label_text(const tracklib::SystemFile &s) {
    static constexpr std::pair<std::string_view, std::string_view> kClasses[] = {
        {"standard gauge", "gauge-standard"},
        {"standard gauge (exact)", "gauge-standard-exact"},
        {"standard gauge (finescale, 1:152)", "gauge-standard-finescale"},
        {"standard gauge (NEM 010 3.1)", "gauge-standard-nem"},
        {"metre gauge (850\u20131250 mm)", "gauge-metre"},
        {"narrow gauge (650\u2013850 mm)", "gauge-narrow"},
        {"industrial (400\u2013650 mm)", "gauge-industrial"},
        {"park railway (300\u2013400 mm)", "gauge-park"},
    };
    // "<designation> · 1:<ratio> · <gauge> mm · <gauge class>"
    constexpr std::string_view kDot = " \u00B7 ";
    std::vector<std::string> parts;
    const std::string label = tracklib::scale_label(s);
    for (std::size_t at = 0;;) {
        const std::size_t next = label.find(kDot, at);
        parts.push_back(label.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos)
            break;
        // Steps over the whole separator, which is four bytes in UTF-8 because the dot takes two.
        at = next + kDot.size();
    }
    // The parts are known only by position, so a label of any other shape is returned untouched.
    if (parts.size() != 4)
        return label;
    parts[1] = i18n::localize_decimal(parts[1]);
    parts[2] = i18n::localize_decimal(parts[2]);
    for (const auto &[english, key] : kClasses)
        if (parts[3] == english)
            parts[3] = i18n::tr(key);
    return fmt::format("{}{}{}{}{}{}{}", parts[0], kDot, parts[1], kDot, parts[2], kDot, parts[3]);
}

std::vector<std::string>
checklist_lines(const std::map<std::string, std::pair<std::size_t, std::size_t>> &entries) {
    std::vector<std::string> out;
    // The map is sorted, so the lines come out by name; a pair of 3 and 5 is written 3/5.
    for (const auto &[name, counts] : entries)
        out.push_back(fmt::format("{} {}/{}", name, counts.first, counts.second));
    return out;
}

// One entry for each edge, in the order of the edges. Repeated and empty part numbers stay in, so
// the result can be counted but is no list of distinct parts.
std::vector<std::string> used_part_numbers(const Layout &layout) {
    std::vector<std::string> out;
    for (const Edge &e : layout.edges)
        out.push_back(trimmed(e.source.part_no));
    return out;
}

} // namespace cv::gui
