#include "cv/json/kept.hpp"

#include <cstring>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "doc.hpp"

namespace cv::json {

namespace {

// Every object strictly in key order, so that the tree parsed back from the
// text writes the text again.
bool strictly_keyed(const Value &v) {
    if (v.is_array()) {
        for (const Value &e : v.as_array())
            if (!strictly_keyed(e))
                return false;
    } else if (v.is_object()) {
        const ObjectView o = v.as_object();
        for (std::size_t i = 0; i < o.size(); ++i) {
            if (i > 0 && !(o[i - 1].key < o[i].key))
                return false;
            if (!strictly_keyed(o[i].value))
                return false;
        }
    }
    return true;
}

} // namespace

Value kept_compact(const Value &v) {
    if (!kept_text(v).empty())
        return v;
    Writer w(false);
    w.value(v);
    const std::string &text = w.buffer();
    auto parsed = parse(text);
    if (!parsed.ok())
        return v;
    detail::DocHead *head = detail::Build::doc_of(*parsed);
    if (head && (v.is_array() || v.is_object()) && strictly_keyed(v)) {
        // Not shared yet: the document is this value's alone.
        auto *doc = static_cast<detail::Doc *>(head);
        char *t = static_cast<char *>(doc->arena.alloc(text.size()));
        std::memcpy(t, text.data(), text.size());
        doc->text = t;
        doc->text_size = text.size();
    }
    return std::move(*parsed);
}

Value shared(Value v) {
    if ((!v.is_array() && !v.is_object()) || detail::Build::doc_of(v))
        return v;
    // Nothing is laid out in the arena: its first block is never taken.
    auto *doc = new detail::Doc(64);
    doc->root = std::move(v);
    return detail::Build::holding(doc);
}

Value shared_with_text(Value v, std::string_view text) {
    if ((!v.is_array() && !v.is_object()) || detail::Build::doc_of(v))
        return shared(std::move(v));
    auto *doc = new detail::Doc(64);
    doc->root = std::move(v);
    char *t = static_cast<char *>(doc->arena.alloc(text.size()));
    std::memcpy(t, text.data(), text.size());
    doc->text = t;
    doc->text_size = text.size();
    return detail::Build::holding(doc);
}

std::string_view kept_text(const Value &v) {
    const detail::DocHead *head = detail::Build::doc_of(v);
    if (!head)
        return {};
    const auto *doc = static_cast<const detail::Doc *>(head);
    return {doc->text, doc->text_size};
}

} // namespace cv::json
