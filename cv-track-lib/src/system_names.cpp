/*
 * Finds the track systems whose names come closest to a requested one and words the message for an
 * unknown name. The request and each library name are folded to a common spelling and split into
 * words; systems are ranked by matching words, then by edit distance of the whole names, then by
 * their place in the library.
 */
#include "cv/tracklib/system_names.hpp"

#include <algorithm>
#include <tuple>

#include "cv/base/unicode_case.hpp"
#include "cv/json/value.hpp"
#include "cv/json/write.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::tracklib {

namespace {

// Lower-casing comes first, so the four pairs cover capital umlauts too: "Märklin" and "Maerklin"
// both become "maerklin".
std::string folded(std::string_view name) {
    std::string lower = lower_unicode(name);
    std::string out;
    for (std::size_t i = 0; i < lower.size();) {
        bool replaced = false;
        for (auto [from, to] : {std::pair{"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"ß", "ss"}}) {
            const std::string_view f(from);
            if (lower.compare(i, f.size(), f) == 0) {
                out += to;
                i += f.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += lower[i++];
    }
    return out;
}

// Expects folded text, since capitals would act as separators. Bytes from 0x80 up belong to words,
// so a multi-byte character is never cut.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        const bool part = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80;
        if (part) {
            word += c;
        } else if (!word.empty()) {
            out.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        out.push_back(std::move(word));
    return out;
}

// Levenshtein distance in bytes; the names are short.
std::size_t distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // One row is reused; diagonal saves the previous row's left neighbour before it is
        // overwritten.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

} // namespace

std::vector<std::string> nearest_system_names(const Library &lib, std::string_view name, std::size_t count) {
    const std::string wanted = folded(name);
    const std::vector<std::string> wanted_words = words(wanted);
    // (words matched, negated so that more sorts first; distance; position)
    std::vector<std::tuple<long, std::size_t, std::size_t>> ranked;
    const auto &systems = lib.systems();
    for (std::size_t k = 0; k < systems.size(); ++k) {
        const std::string have = folded(systems[k].system);
        const std::vector<std::string> have_words = words(have);
        long matched = 0;
        for (const std::string &w : wanted_words)
            if (std::any_of(have_words.begin(), have_words.end(), [&](const std::string &h) {
                    // One edit is forgiven only from four bytes up: "trak" matches "track", but
                    // "h0" must not match "n0".
                    return h == w || (w.size() >= 4 && distance(h, w) <= 1);
                }))
                ++matched;
        ranked.emplace_back(-matched, distance(wanted, have), k);
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ranked.size() && out.size() < count; ++i)
        out.push_back(systems[std::get<2>(ranked[i])].system);
    return out;
}

// The name is written as a JSON string, so quotes and control characters in it are escaped.
std::string unknown_system_text(const Library &lib, std::string_view name) {
    std::string text = "no track system " + json::to_string(json::Value(std::string(name)), false);
    const std::vector<std::string> nearest = nearest_system_names(lib, name);
    for (std::size_t i = 0; i < nearest.size(); ++i)
        text += (i == 0 ? "; the nearest: " : ", ") + nearest[i];
    return text;
}

} // namespace cv::tracklib
