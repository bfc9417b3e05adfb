/*
 * Turns a catalogue part name into the user's language by reading its numbers out of a fixed
 * English form and putting them into the translated message of that form. part_name_text tries the
 * plain forms first, then the forms that follow a word of special use, and falls back to the text
 * as given. Both passes go through worded, which has read_form match the text and then asks the
 * translation lookup for the wording. Nothing is kept between calls, so a change of language shows
 * at the next call.
 */
#include "app/palette/part_names.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"

namespace cv::gui {

namespace {

// One form of the catalogue's names: "{x}" stands for a number (digits
// with at most one point), passed to the message as argument x.
struct NameForm {
    std::string_view english, key;
};

// The first form that fits wins, but the order carries no meaning: a form must match the whole
// text, and a number starts with a digit. "Left turnout R437.5 24.3°" fails "Left turnout {deg}°"
// at the R and goes on to the form with {r}.
constexpr NameForm kForms[] = {
    {"Straight {mm} mm", "part-straight"},
    {"Curve R{r} {deg}°", "part-curve"},
    {"Track {mm} mm", "part-track"},
    {"Flexible track {mm} mm", "part-flex"},
    {"Buffer stop {mm} mm", "part-buffer"},
    {"Left turnout {deg}°", "part-turnout-left"},
    {"Right turnout {deg}°", "part-turnout-right"},
    {"Left turnout R{r} {deg}°", "part-turnout-left-r"},
    {"Right turnout R{r} {deg}°", "part-turnout-right-r"},
    {"Left curved turnout {deg}°", "part-curved-left"},
    {"Right curved turnout {deg}°", "part-curved-right"},
    {"Left curved turnout R{r} {deg}°", "part-curved-left-r"},
    {"Right curved turnout R{r} {deg}°", "part-curved-right-r"},
    {"Left curved turnout R{r}/R{outer} {deg}°", "part-curved-left-rr"},
    {"Right curved turnout R{r}/R{outer} {deg}°", "part-curved-right-rr"},
    {"Wye turnout {a}°/{b}°", "part-wye"},
    {"Three-way turnout {deg}°", "part-three-way"},
    {"Three-way turnout R{r} {deg}°", "part-three-way-r"},
    {"Left catch point {mm} mm", "part-catch-left"},
    {"Right catch point {mm} mm", "part-catch-right"},
    {"Crossing {deg}° {mm} mm", "part-crossing"},
    {"Double slip {deg}°", "part-double-slip"},
    {"Single slip {deg}°", "part-single-slip"},
    {"Double crossover {mm} mm", "part-double-crossover"},
    {"Left crossover {mm} mm", "part-crossover-left"},
    {"Right crossover {mm} mm", "part-crossover-right"},
    {"Turntable {mm} mm, {n} tracks", "part-turntable"},
    {"Transfer table, {n} tracks", "part-transfer-table"},
    {"Transfer table, {n} stalls, {m} bridge positions", "part-transfer-stalls"},
    {"Double track straight {mm} mm", "part-double-straight"},
    {"Double track curve R{r}/R{outer} {deg}°", "part-double-curve"},
    {"Double track {mm} mm", "part-double-track"},
    {"Guide wire", "part-guide-wire"},
    {"Guide tape", "part-guide-tape"},
    {"Tape crossing", "part-tape-crossing"},
    {"Fork left (cut tape, merges)", "part-fork-left"},
    {"Fork right (cut tape, merges)", "part-fork-right"},
    {"Three-way fork (cut tape, merges)", "part-fork-three"},
    {"Servo junction, left", "part-servo-left"},
    {"Servo junction, right", "part-servo-right"},
    {"Servo junction, left and right", "part-servo-both"},
};

// The words the catalogue puts before "straight", "curve" or "track" for a
// piece of a special use, by their translation's key.
constexpr std::pair<std::string_view, std::string_view> kUses[] = {
    {"Adjustable", "part-use-adjustable"}, {"Uncoupling", "part-use-uncoupling"},
    {"Contact", "part-use-contact"},       {"Feeder", "part-use-feeder"},
    {"Isolating", "part-use-isolating"},   {"Rerailing", "part-use-rerailing"},
    {"Adapter", "part-use-adapter"},       {"Bridge", "part-use-bridge"},
};

// Matched against what follows the use word and its space, hence the small first letters. The
// messages get the translated word as the extra argument "use".
constexpr NameForm kUseForms[] = {
    {"straight {mm} mm", "part-use-straight"},
    {"curve R{r} {deg}°", "part-use-curve"},
    {"track {mm} mm", "part-use-track"},
    {"straight {mm} mm to M track", "part-use-straight-to-m"},
    {"straight {mm} mm to K track", "part-use-straight-to-k"},
};

// Plain ASCII digits whatever the locale, so no byte of a character like "°" is taken for part of
// a number.
bool digit(char c) {
    return c >= '0' && c <= '9';
}

// The arguments of `text` when it has the form, each number as written.
std::optional<std::vector<std::pair<std::string, std::string>>> read_form(std::string_view form,
                                                                          std::string_view text) {
    std::vector<std::pair<std::string, std::string>> args;
    std::size_t f = 0, t = 0;
    while (f < form.size()) {
        // Fixed text is compared byte by byte, so "°" matches without any decoding.
        if (form[f] != '{') {
            if (t >= text.size() || text[t] != form[f])
                return std::nullopt;
            ++f;
            ++t;
            continue;
        }
        // Each "{" in a form needs its "}", since the argument's name and the next position in the
        // form are both taken from it.
        const std::size_t close = form.find('}', f);
        const std::size_t start = t;
        bool point = false;
        // A point counts only after a digit and only once: "188.3" is read whole, ".5" gives no
        // number, and "1.2.3" stops before the second point.
        while (t < text.size() && (digit(text[t]) || (text[t] == '.' && !point && t > start))) {
            point = point || text[t] == '.';
            ++t;
        }
        // No digits at all, or a number ending in its point as in "188.", is not the form.
        if (t == start || text[t - 1] == '.')
            return std::nullopt;
        args.emplace_back(std::string(form.substr(f + 1, close - f - 1)),
                          std::string(text.substr(start, t - start)));
        f = close + 1;
    }
    // Text left over means another form: "straight 90 mm to M track" must not pass as "straight
    // {mm} mm".
    if (t != text.size())
        return std::nullopt;
    return args;
}

// None when the text does not fit, so the caller can try its next form. Arguments in `extra` go
// ahead of the numbers read.
std::optional<std::string> worded(std::string_view form, std::string_view key,
                                  std::string_view text, std::vector<i18n::MessageArg> extra = {}) {
    const auto args = read_form(form, text);
    if (!args)
        return std::nullopt;
    std::vector<i18n::MessageArg> margs = std::move(extra);
    for (const auto &[name, number] : *args) {
        // Counts select their plural form; measures keep their digits.
        if (name == "n" || name == "m")
            margs.push_back({name, i18n::ArgValue(std::stod(number))});
        else
            margs.push_back({name, i18n::ArgValue(i18n::localize_decimal(number))});
    }
    return i18n::tr(key, margs);
}

} // namespace

std::string part_name_text(std::string_view description) {
    for (const NameForm &f : kForms)
        if (auto text = worded(f.english, f.key, description))
            return *text;
    for (const auto &[word, key] : kUses) {
        // The size is tested before the character after the word is read, and the space keeps a
        // longer word that merely begins with a use word from matching.
        if (!description.starts_with(word) || description.size() <= word.size() ||
            description[word.size()] != ' ')
            continue;
        // "Feeder curve R360 30°" leaves "curve R360 30°", which gives r = 360 and deg = 30, with
        // the translated "Feeder" as `use`.
        const std::string_view rest = description.substr(word.size() + 1);
        for (const NameForm &f : kUseForms)
            if (auto text = worded(f.english, f.key, rest, {{"use", i18n::tr(key)}}))
                return *text;
    }
    return std::string(description);
}

} // namespace cv::gui
