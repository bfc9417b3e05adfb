#include "cv/protocol/any_value.hpp"

#include <algorithm>
#include <vector>

#include "cv/json/kept.hpp"

namespace cv::protocol {

namespace {

bool strictly_ordered(json::ObjectView o) {
    for (std::size_t i = 1; i < o.size(); ++i)
        if (!(o[i - 1].key < o[i].key))
            return false;
    return true;
}

// Nothing inside it to sort: the writer's one pass over the tree writes it
// as the walk below would.
bool flat(json::ObjectView o) {
    for (const json::Member &m : o)
        if (m.value.is_array() || m.value.is_object())
            return false;
    return true;
}

} // namespace

void write_sorted(json::Writer &w, const json::Value &v) {
    // A kept text was written from a tree whose keys are all in order.
    if (!json::kept_text(v).empty()) {
        w.value(v);
        return;
    }
    switch (v.kind()) {
    case json::Kind::Array:
        w.begin_array();
        for (const json::Value &e : v.as_array())
            write_sorted(w, e);
        w.end_array();
        return;
    case json::Kind::Object: {
        const auto &o = v.as_object();
        const bool ordered = strictly_ordered(o);
        if (ordered && flat(o)) {
            w.value(v);
            return;
        }
        w.begin_object();
        if (ordered) {
            for (const json::Member &m : o) {
                w.key(m.key);
                write_sorted(w, m.value);
            }
        } else {
            std::vector<const json::Member *> order;
            order.reserve(o.size());
            for (const json::Member &m : o)
                order.push_back(&m);
            std::stable_sort(order.begin(), order.end(),
                             [](const json::Member *a, const json::Member *b) { return a->key < b->key; });
            for (std::size_t i = 0; i < order.size(); ++i) {
                // Of repeated keys the later one, as a reader keeps it.
                if (i + 1 < order.size() && order[i + 1]->key == order[i]->key)
                    continue;
                w.key(order[i]->key);
                write_sorted(w, order[i]->value);
            }
        }
        w.end_object();
        return;
    }
    default:
        w.value(v);
    }
}

json::Value canonical(json::Value v) {
    if (v.is_array()) {
        for (json::Value &e : v.as_array())
            e = canonical(std::move(e));
    } else if (v.is_object()) {
        auto &&o = v.as_object();
        for (json::Member &m : o)
            m.value = canonical(std::move(m.value));
        if (!strictly_ordered(o))
            o = json::make_object(std::move(o));
    }
    return v;
}

} // namespace cv::protocol
