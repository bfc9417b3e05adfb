/*
 * Gives rewritten JSON text back the spelling its numbers and strings had in an earlier text,
 * wherever the value at the same place is still equal. Scan walks each text and hands out its
 * numbers and strings with byte range and place; the first walk fills a map by place, the second a
 * list in text order. The result is then spliced from the written text and the earlier spellings.
 * If either walk fails, the written text comes back unchanged.
 */
#include "cv/json/scalar_texts.hpp"

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

#include "cv/json/parse.hpp"

namespace cv::json {

namespace {

// A number or string value: where it lies in its text, and its place in the
// tree as one string of steps (an object key after \x01, an array position
// after \x02).
struct Scalar {
    std::string place;
    // Half-open byte range; for a string it takes in both quotes.
    std::size_t begin = 0, end = 0;
};

// Walks JSON text that `parse` has taken and reports its scalars in order.
class Scan {
public:
    explicit Scan(std::string_view text) : t_(text) {}

    // True only when one value and white space fill the whole text. Scalars may have been reported
    // before a false, so the caller must drop what it gathered.
    bool run(const std::function<void(const Scalar &)> &take) {
        take_ = &take;
        std::string place;
        if (!value(place, 0))
            return false;
        space();
        return i_ == t_.size();
    }

private:
    void space() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r'))
            ++i_;
    }
    bool eat(char c) {
        space();
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // A string token from its opening quote; false when unterminated.
    bool string_token() {
        for (++i_; i_ < t_.size(); ++i_) {
            // The byte after a backslash is stepped over, so an escaped quote does not end the
            // token.
            if (t_[i_] == '\\')
                ++i_;
            else if (t_[i_] == '"')
                return ++i_, true;
        }
        return false;
    }
    bool value(std::string &place, int depth) {
        space();
        if (i_ >= t_.size() || depth > kMaxDepth)
            return false;
        const std::size_t begin = i_;
        const char c = t_[i_];
        if (c == '{' || c == '[') {
            ++i_;
            const bool object = c == '{';
            const char close = object ? '}' : ']';
            if (eat(close))
                return true;
            for (std::size_t index = 0;; ++index) {
                const std::size_t at = place.size();
                if (object) {
                    space();
                    const std::size_t key_begin = i_;
                    if (i_ >= t_.size() || t_[i_] != '"' || !string_token())
                        return false;
                    auto key = parse(t_.substr(key_begin, i_ - key_begin));
                    if (!key.ok() || !key->is_string() || !eat(':'))
                        return false;
                    place += '\x01';
                    place += key->as_string();
                } else {
                    // In {"a":[5]} the place of 5 is \x01, a, \x02, 0.
                    place += '\x02';
                    place += std::to_string(index);
                }
                if (!value(place, depth + 1))
                    return false;
                // Cut back to the container's own place, from which the next member or element
                // starts.
                place.resize(at);
                if (eat(close))
                    return true;
                if (!eat(','))
                    return false;
            }
        }
        if (c == '"') {
            if (!string_token())
                return false;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            while (i_ < t_.size() && std::string_view("+-.eE0123456789").find(t_[i_]) != std::string_view::npos)
                ++i_;
        } else {
            // true, false, null: kept as the writer spells them.
            while (i_ < t_.size() && t_[i_] >= 'a' && t_[i_] <= 'z')
                ++i_;
            // These words are not reported, so they stay as written. A byte that starts no value
            // leaves i_ at begin and fails the walk.
            return i_ > begin;
        }
        (*take_)(Scalar{place, begin, i_});
        return true;
    }

    std::string_view t_;
    std::size_t i_ = 0;
    const std::function<void(const Scalar &)> *take_ = nullptr;
};

} // namespace

std::string keep_scalar_texts(std::string_view original, std::string_view written) {
    // The later of repeated keys, as the tree keeps it.
    std::unordered_map<std::string, std::string_view> before;
    if (!Scan(original).run([&](const Scalar &s) { before[s.place] = original.substr(s.begin, s.end - s.begin); }))
        return std::string(written);
    std::vector<Scalar> after;
    if (!Scan(written).run([&](const Scalar &s) { after.push_back(s); }))
        return std::string(written);
    std::string out;
    out.reserve(written.size());
    std::size_t copied = 0;
    for (const Scalar &s : after) {
        auto it = before.find(s.place);
        if (it == before.end())
            continue;
        const std::string_view now = written.substr(s.begin, s.end - s.begin);
        if (it->second == now)
            continue;
        // Spellings differ but values may not: 1.50 and 1.5 are equal, so the earlier one returns;
        // a changed value keeps its new text.
        auto a = parse(it->second), b = parse(now);
        if (!a.ok() || !b.ok() || a->is_string() != b->is_string() || !(*a == *b))
            continue;
        // With [1.50,2] before and [1.5,2] written, this appends "[", then 1.50, and sets copied
        // to 4; the tail ",2]" follows after the loop. Scalars come in text order, so copied never
        // passes s.begin.
        out.append(written, copied, s.begin - copied);
        out.append(it->second);
        copied = s.end;
    }
    out.append(written, copied);
    return out;
}

} // namespace cv::json
