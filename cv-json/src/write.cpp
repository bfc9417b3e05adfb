#include "cv/json/write.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "cv/base/check.hpp"
#include "number_text.hpp"
#include "cv/base/utf8.hpp"

namespace cv::json {

void Writer::before_item() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (counts_.empty())
        return;
    std::uint64_t &n = counts_.back();
    if (pretty_) {
        if (n != 0)
            out_.push_back(',');
        indent(counts_.size());
    } else if (n != 0) {
        out_.push_back(',');
    }
    ++n;
}

void Writer::indent(std::size_t depth) {
    // A line break and two spaces per level, from one run of both.
    static const std::string line = "\n" + std::string(2 * 130, ' ');
    std::size_t n = depth * 2;
    if (n < line.size()) {
        out_.append(line.data(), n + 1);
        return;
    }
    out_.append(line);
    n -= line.size() - 1;
    while (n > 0) {
        std::size_t k = n < line.size() - 1 ? n : line.size() - 1;
        out_.append(line.data() + 1, k);
        n -= k;
    }
}

void Writer::open(char c) {
    before_item();
    out_.push_back(c);
    counts_.push_back(0);
}

void Writer::close(char c) {
    CV_CHECK(!counts_.empty() && !after_key_, "unbalanced JSON writer");
    std::uint64_t n = counts_.back();
    counts_.pop_back();
    if (pretty_ && n != 0)
        indent(counts_.size());
    out_.push_back(c);
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view k) {
    CV_CHECK(!after_key_ && !counts_.empty(), "JSON key outside an object");
    check_text(k);
    before_item();
    append_string(out_, k);
    if (pretty_)
        out_.append(": ", 2);
    else
        out_.push_back(':');
    after_key_ = true;
}

void Writer::null() {
    before_item();
    out_.append("null");
}
void Writer::boolean(bool b) {
    before_item();
    out_.append(b ? "true" : "false");
}
void Writer::uint(std::uint64_t u) {
    before_item();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, u);
    out_.append(buf, r.ptr);
}
void Writer::sint(std::int64_t i) {
    before_item();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, i);
    out_.append(buf, r.ptr);
}

void Writer::note_non_finite() {
    if (refuse_non_finite_ && non_finite_at_.empty()) {
        non_finite_at_ = std::string(context_record_);
        if (!context_key_.empty())
            non_finite_at_ += " key `" + std::string(context_key_) + "`";
        if (non_finite_at_.empty())
            non_finite_at_ = "a number";
    }
}

void Writer::check_text(std::string_view s) {
    if (!check_text_ || !invalid_text_at_.empty() || is_utf8(s))
        return;
    invalid_text_at_ = std::string(context_record_);
    if (!context_key_.empty())
        invalid_text_at_ += " key `" + std::string(context_key_) + "`";
    if (invalid_text_at_.empty())
        invalid_text_at_ = "a text";
}

bool is_utf8(std::string_view s) { return utf8::valid(s); }

void Writer::number(double d) {
    before_item();
    if (!std::isfinite(d)) {
        note_non_finite();
        out_.append("null");
        return;
    }
    append_number(out_, d);
}
void Writer::number(float f) {
    before_item();
    if (!std::isfinite(f)) {
        note_non_finite();
        out_.append("null");
        return;
    }
    append_number(out_, f);
}
void Writer::string(std::string_view s) {
    check_text(s);
    before_item();
    append_string(out_, s);
}

void Writer::value(const Value &v) {
    switch (v.kind()) {
    case Kind::Null:
        null();
        break;
    case Kind::Bool:
        boolean(v.as_bool());
        break;
    case Kind::UInt:
        uint(v.as_uint());
        break;
    case Kind::NegInt:
        sint(v.as_negint());
        break;
    case Kind::Double:
        number(v.as_double());
        break;
    case Kind::String:
        string(v.as_string());
        break;
    case Kind::Array:
        begin_array();
        for (const Value &e : v.as_array())
            value(e);
        end_array();
        break;
    case Kind::Object:
        begin_object();
        for (const Member &m : v.as_object()) {
            key(m.key);
            value(m.value);
        }
        end_object();
        break;
    }
}

std::string to_string(const Value &v, bool pretty) {
    Writer w(pretty);
    w.value(v);
    return w.take();
}

namespace {
bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }
} // namespace

void append_string(std::string &out, std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    // Most texts (ids, keys, names) need no escape: one copy.
    size_t first = 0;
    while (first < s.size() && !needs_escape(static_cast<unsigned char>(s[first])))
        ++first;
    if (first == s.size()) {
        size_t at = out.size();
        out.append(s.size() + 2, '"');
        std::memcpy(out.data() + at + 1, s.data(), s.size());
        return;
    }
    out.push_back('"');
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(s.data() + start, i - start);
        start = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\r':
            out.append("\\r");
            break;
        default:
            out.append("\\u00");
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    out.append(s.data() + start, s.size() - start);
    out.push_back('"');
}

void append_number(std::string &out, double d) { detail::append_decimal(out, d, true); }
void append_number(std::string &out, float f) { detail::append_decimal(out, f, true); }

} // namespace cv::json
