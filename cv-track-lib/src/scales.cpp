/*
 * Resolves a track system's written scale or bare gauge to a row of a fixed designation table and,
 * through that row's scale name, to a model ratio. The functions that take a SystemFile start from
 * scale_name, which prefers the scale given in the file and otherwise infers one from the gauge;
 * find_designation and model_scale then do the lookups. Both tables are constant, so the pointers
 * handed out stay valid for the whole run. Row order in the designation table matters, because
 * lookups take the first match and the sort key uses the row's position.
 */
#include "cv/tracklib/scales.hpp"

#include "cv/base/text.hpp"

#include <array>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "cv/base/saturate.hpp"
#include "cv/tracklib/geometry.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::tracklib {

namespace {

// scale_name compares with this exact text and is_narrow_gauge tests for the prefix "standard", so
// rewording it changes which rows count as standard gauge.
constexpr std::string_view kStd = "standard gauge";
constexpr std::string_view kM = "metre gauge (850\u20131250 mm)";
constexpr std::string_view kE = "narrow gauge (650\u2013850 mm)";
constexpr std::string_view kI = "industrial (400\u2013650 mm)";
constexpr std::string_view kP = "park railway (300\u2013400 mm)";

// The second column must equal a name in kScales, or the row has no ratio. One gauge serves
// several scales (9.0 is N, TTm, H0e and more), so a gauge alone does not identify a row.
constexpr ScaleDesignation kDesignations[] = {
    {"Z", "Z", kStd, 6.5},        {"Zm", "Z", kM, 4.5},
    {"N", "N", kStd, 9.0},        {"Nm", "N", kM, 6.5},         {"Ne", "N", kE, 4.5},
    {"TT", "TT", kStd, 12.0},     {"TTm", "TT", kM, 9.0},       {"TTe", "TT", kE, 6.5},
    {"TTi", "TT", kI, 4.5},
    {"H0", "H0", kStd, 16.5},     {"H0m", "H0", kM, 12.0},      {"H0e", "H0", kE, 9.0},
    {"H0i", "H0", kI, 6.5},       {"H0p", "H0", kP, 4.5},
    {"S", "S", kStd, 22.5},       {"Sm", "S", kM, 16.5},        {"Se", "S", kE, 12.0},
    {"Si", "S", kI, 9.0},         {"Sp", "S", kP, 6.5},
    {"0", "0", kStd, 32.0},       {"0m", "0", kM, 22.5},        {"0e", "0", kE, 16.5},
    {"0i", "0", kI, 12.0},        {"0p", "0", kP, 9.0},
    {"I", "I", kStd, 45.0},       {"Im", "I", kM, 32.0},        {"Ie", "I", kE, 22.5},
    {"Ii", "I", kI, 16.5},        {"Ip", "I", kP, 12.0},
    {"II", "II", kStd, 64.0},     {"IIm", "II", kM, 45.0},      {"IIe", "II", kE, 32.0},
    {"IIi", "II", kI, 22.5},      {"IIp", "II", kP, 16.5},
    {"III", "III", kStd, 89.0},   {"IIIm", "III", kM, 64.0},    {"IIIe", "III", kE, 45.0},
    {"IIIi", "III", kI, 32.0},    {"IIIp", "III", kP, 22.5},
    {"V", "V", kStd, 127.0},      {"Vm", "V", kM, 89.0},        {"Ve", "V", kE, 64.0},
    {"Vi", "V", kI, 45.0},        {"Vp", "V", kP, 32.0},
    {"VII", "VII", kStd, 184.0},  {"VIIm", "VII", kM, 127.0},   {"VIIe", "VII", kE, 89.0},
    {"VIIi", "VII", kI, 64.0},    {"VIIp", "VII", kP, 45.0},
    {"X", "X", kStd, 260.0},      {"Xm", "X", kM, 184.0},       {"Xe", "X", kE, 127.0},
    {"Xi", "X", kI, 89.0},        {"Xp", "X", kP, 64.0},
    {"T", "T", kStd, 3.0},
    {"ZZ", "ZZ", kStd, 4.8},
    {"N (UK)", "N (UK)", kStd, 9.0},
    {"2 mm", "N (UK)", "standard gauge (finescale, 1:152)", 9.42},
    {"N (JP)", "N (JP)", kStd, 9.0},
    {"3 mm", "3 mm", kStd, 12.0},
    {"13 mm", "1:80", "3 ft 6 in", 13.0},
    {"16 \u756A", "1:80", kStd, 16.5},
    {"00", "00", kStd, 16.5},
    {"EM", "00", kStd, 18.2},
    {"P4", "00", "standard gauge (exact)", 18.83},
    {"00n3", "00", "3 ft", 12.0},
    {"009", "00", "2 ft \u2013 2 ft 6 in", 9.0},
    {"O (US)", "O (US)", kStd, 31.75},
    {"Proto:48", "O (US)", "standard gauge (exact)", 29.9},
    {"On3", "O (US)", "3 ft", 19.05},
    {"On30", "O (US)", "2 ft 6 in", 16.5},
    {"On2", "O (US)", "2 ft", 12.7},
    {"O (UK/F)", "O (UK/F)", kStd, 32.0},
    {"O16.5", "O (UK/F)", "2 ft \u2013 2 ft 6 in", 16.5},
    {"O14", "O (UK/F)", "2 ft", 14.0},
    {"F", "F", kStd, 70.69},
    {"Fn3", "F", "3 ft", 45.0},
    {"16 mm", "16 mm", "2 ft", 32.0},
    {"SE", "SE", "2 ft", 45.0},
    {"HOn3", "H0", "3 ft", 10.5},
    {"HOn2", "H0", "2 ft", 7.0},
    {"HOn30", "H0", "2 ft 6 in (= H0e)", 9.0},
    {"HOj", "H0", "3 ft 6 in", 12.0},
    {"Nn3", "N", "3 ft", 6.5},
    {"Sn3", "S", "3 ft", 14.3},
    {"014", "0", "2 ft (NEM 010 3.2)", 14.0},
    {"1:20", "1:20", "standard gauge (NEM 010 3.1)", 72.0},
    {"1:10", "1:10", "standard gauge (NEM 010 3.1)", 144.0},
};
static_assert(std::size(kDesignations) == 88);

constexpr ModelScale kScales[] = {
    {"T", "JP", 450},       {"ZZ", "JP", 300},      {"Z", "NEM", 220},       {"N", "NEM", 160},
    {"N (UK)", "UK", 148},  {"N (JP)", "JP", 150},  {"TT", "NEM", 120},      {"3 mm", "UK", 101.6},
    {"H0", "NEM", 87},      {"1:80", "JP", 80},     {"00", "UK", 76.2},      {"S", "NEM", 64},
    {"1:20", "NEM", 20},    {"O (US)", "NMRA", 48}, {"0", "NEM", 45},        {"O (UK/F)", "UK", 43.5},
    {"I", "NEM", 32},       {"II", "NEM", 22.5},    {"F", "NMRA", 20.32},    {"16 mm", "UK", 19.05},
    {"III", "NEM", 16},     {"SE", "UK", 13.71},    {"V", "NEM", 11},        {"VII", "NEM", 8},
    {"X", "NEM", 5.5},      {"1:10", "NEM", 10},
};
static_assert(std::size(kScales) == 26);

// Case-sensitive; null if no row has this designation.
const ScaleDesignation *exact(std::string_view t) {
    for (const ScaleDesignation &d : kDesignations)
        if (d.designation == t)
            return &d;
    return nullptr;
}

std::string o_as_zero(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        if (c == 'O')
            c = '0';
    return out;
}


} // namespace

std::span<const ScaleDesignation> scale_designations() { return kDesignations; }

// Tries the text as written first, so a real designation is never rewritten, and only then the
// alternative spellings. "1f" becomes "1i" and then "Ii"; "HOe" is found as "H0e". Returns null if
// nothing fits, also for empty text.
const ScaleDesignation *find_designation(std::string_view text) {
    const std::string_view t = trim_unicode(text);
    if (const auto *d = exact(t))
        return d;
    std::string w(t);
    // A final f is taken as another spelling of the industrial suffix i, so "H0f" finds "H0i".
    if (!w.empty() && w.back() == 'f')
        w.back() = 'i';
    static constexpr std::pair<std::string_view, std::string_view> kRoman[] = {
        {"10", "X"}, {"7", "VII"}, {"5", "V"}, {"3", "III"}, {"2", "II"}, {"1", "I"}};
    for (const auto &[digits, roman] : kRoman) {
        if (!std::string_view(w).starts_with(digits))
            continue;
        std::string rest = w.substr(digits.size());
        bool letters = true;
        for (char c : rest)
            letters = letters && c >= 'a' && c <= 'z';
        // Only lower-case letters, or nothing, may follow the number: "10e" becomes "Xe", while
        // the 1 in "16 mm" or "1:20" is left alone.
        if (letters) {
            w = std::string(roman) + rest;
            break;
        }
    }
    if (const auto *d = exact(w))
        return d;
    const std::string wz = o_as_zero(w);
    // Rows whose scale begins with the letter O match only as written. "Om" therefore finds "0m",
    // but "0n3" does not find "On3".
    for (const ScaleDesignation &d : kDesignations)
        if (!d.scale.starts_with('O') && o_as_zero(d.designation) == wz)
            return &d;
    return nullptr;
}

const ModelScale *model_scale(std::string_view name) {
    for (const ModelScale &m : kScales)
        if (m.name == name)
            return &m;
    return nullptr;
}

std::string scale_name(const SystemFile &s) {
    if (!s.scale.empty())
        return s.scale;
    for (const ScaleDesignation &d : kDesignations) {
        const ModelScale *m = model_scale(d.scale);
        // Demanding NEM and the plain standard class keeps rows of equal gauge apart: 16.5 mm is
        // H0 here and not 00, which is listed under UK.
        if (d.gauge_class == kStd && m && m->standard == "NEM" && std::fabs(d.gauge_mm - s.gauge_mm) < 0.3)
            return std::string(d.designation);
    }
    return number_text(s.gauge_mm) + " mm";
}

// Produces for example "H0 · 1:87 · 16.5 mm · standard gauge". The gauge shown is the table's and
// not the file's; an unknown scale gives just its name.
std::string scale_label(const SystemFile &s) {
    std::string n = scale_name(s);
    const ScaleDesignation *r = find_designation(n);
    if (!r)
        return n;
    const ModelScale *m = model_scale(r->scale);
    std::string ratio = m ? "1:" + number_text(m->ratio) : std::string();
    return fmt::format("{} \u00B7 {} \u00B7 {} mm \u00B7 {}", r->designation, ratio,
                       number_text(r->gauge_mm), r->gauge_class);
}

std::optional<double> scale_ratio(const SystemFile &s) {
    const ScaleDesignation *r = find_designation(scale_name(s));
    const ModelScale *m = r ? model_scale(r->scale) : nullptr;
    if (!m)
        return std::nullopt;
    return m->ratio;
}

ScaleSortKey scale_sort_key(const SystemFile &s) {
    ScaleSortKey key;
    key.manufacturer = lower_latin1(s.manufacturer);
    key.system = lower_latin1(s.system);
    // The largest value stands for "unknown", so an ascending order puts such systems last.
    key.scale_key = key.row_key = ~cv::u64{0};
    if (const ScaleDesignation *r = find_designation(scale_name(s))) {
        // The complement turns the order round: 1:220 gets a smaller key than 1:87 and sorts
        // before it. The factor 1000 keeps the fractions of ratios such as 22.5 and 13.71.
        if (const ModelScale *m = model_scale(r->scale))
            key.scale_key = ~saturate_cast<cv::u64>(m->ratio * 1000.0);
        // The subtraction is valid because find_designation returns pointers into kDesignations
        // only.
        key.row_key = static_cast<cv::u64>(r - kDesignations);
    }
    return key;
}

// An unknown scale counts as not narrow. The prefix test also takes in classes such as "standard
// gauge (exact)".
bool is_narrow_gauge(const SystemFile &s) {
    const ScaleDesignation *r = find_designation(scale_name(s));
    return r && !r->gauge_class.starts_with("standard");
}

std::string display_system_name(std::string_view name) {
    std::string out(name);
    if (auto i = out.find("Maerklin"); i != std::string::npos)
        out.replace(i, 8, "M\u00E4rklin");
    return out;
}

} // namespace cv::tracklib
