/*
 * Builds issues and turns them into English text. An issue carries a ready message and,
 * optionally, a catalogue key with named arguments; english_text prefers the catalogue text for
 * the key, fills in the arguments through arg_text, and falls back to the message when the key is
 * empty or unknown.
 */
#include "cv/layout/issue.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

namespace cv {

Issue Issue::make(Severity severity, std::string object, std::string message) {
    Issue i;
    i.severity = severity;
    i.object = std::move(object);
    i.message = std::move(message);
    return i;
}

// Callable only on a temporary or moved issue, so that calls chain onto make; the contents are
// moved on rather than copied, as in with_key.
Issue Issue::with_check(std::string_view name) && {
    check = std::string(name);
    return std::move(*this);
}

Issue Issue::with_key(std::string_view k, IssueArgs a) && {
    key = std::string(k);
    args = std::move(a);
    return std::move(*this);
}

std::string fmt_decimal(double value, unsigned decimals) {
    // More digits than a double holds only pad with zeros; keep the text bounded.
    return fmt::format("{:.{}f}", value, std::min(decimals, 17u));
}

namespace {

struct CatalogueEntry {
    std::string_view key;
    std::string_view text;
};

// Until the localisation library holds the catalogues, the English texts of
// the keys this library reports.
constexpr std::array kEnglish{
    CatalogueEntry{"issue-degree", "{ $n } tracks meet here without a turnout"},
    CatalogueEntry{"issue-node-alone", "A point without track"},
    CatalogueEntry{"issue-toe-open", "The turnout's toe is not connected"},
    CatalogueEntry{"issue-end-unlisted",
                   "An end of { $piece } is open, yet not listed as a track end"},
    CatalogueEntry{
        "issue-decoder-shared",
        "Decoder address { $address } switches { $objects } together: give each its own address"},
};

std::string arg_text(const IssueArg &a) {
    if (const auto *n = std::get_if<IssueNum>(&a))
        return fmt_decimal(n->value, n->decimals);
    return std::get<IssueText>(a).text;
}

} // namespace

std::optional<std::string_view> english_message(std::string_view key) {
    for (const CatalogueEntry &e : kEnglish)
        if (e.key == key)
            return e.text;
    return std::nullopt;
}

// With n given as 3 and no decimals, "{ $n } tracks meet here" becomes "3 tracks meet here".
// Inserted text goes straight to `out` and is not searched for further placeables.
std::string english_text(const Issue &issue) {
    auto text = issue.key.empty() ? std::nullopt : english_message(issue.key);
    if (!text)
        return issue.message;
    // Placeables are written "{ $name }"; an argument the issue lacks is left as written.
    std::string out;
    std::string_view t = *text;
    while (!t.empty()) {
        auto open = t.find("{ $");
        if (open == std::string_view::npos) {
            out += t;
            break;
        }
        auto close = t.find(" }", open);
        // An opening without its closing part is no placeable: the rest is copied as it stands.
        if (close == std::string_view::npos) {
            out += t;
            break;
        }
        out += t.substr(0, open);
        // The 3 skips the opening "{ $": for "{ $n }" at 0, `close` is 4 and the name has 4 - 0 -
        // 3 = 1 character.
        std::string_view name = t.substr(open + 3, close - open - 3);
        const IssueArg *arg = nullptr;
        for (const auto &[n, a] : issue.args)
            if (n == name) {
                arg = &a;
                break;
            }
        out += arg ? arg_text(*arg) : std::string(t.substr(open, close + 2 - open));
        t.remove_prefix(close + 2);
    }
    return out;
}

} // namespace cv
