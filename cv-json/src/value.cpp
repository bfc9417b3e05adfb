#include "cv/json/value.hpp"

#include <algorithm>

#include "cv/base/check.hpp"
#include "doc.hpp"

namespace cv::json {

namespace detail {
void release(DocHead *doc) noexcept {
    if (doc->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete static_cast<Doc *>(doc);
}
} // namespace detail

std::string_view Value::held_string() const {
    return rep_ == Rep::Owned ? std::string_view(*p_.s) : std::string_view(root().as_string());
}
ArrayView Value::held_array() const {
    return rep_ == Rep::Owned ? ArrayView(*p_.a) : root().as_array();
}
ObjectView Value::held_object() const {
    return rep_ == Rep::Owned ? ObjectView(*p_.o) : root().as_object();
}

void Value::copy_from(const Value &o) {
    offset_ = o.offset_;
    key_offset_ = o.key_offset_;
    kind_ = o.kind_;
    switch (o.rep_) {
    case Rep::Plain:
        p_ = o.p_;
        n_ = o.n_;
        rep_ = Rep::Plain;
        return;
    case Rep::Doc:
        // A parsed root shares its document.
        o.p_.doc->refs.fetch_add(1, std::memory_order_relaxed);
        p_ = o.p_;
        rep_ = Rep::Doc;
        return;
    case Rep::View:
    case Rep::Owned:
        break;
    }
    // A copy of a string or container is a tree of its own.
    n_ = 0;
    switch (o.kind_) {
    case Kind::String:
        p_.s = new std::string(o.as_string());
        break;
    case Kind::Array: {
        ArrayView a = o.as_array();
        p_.a = new Array(a.begin(), a.end());
        break;
    }
    case Kind::Object: {
        ObjectView m = o.as_object();
        p_.o = new Object(m.begin(), m.end());
        break;
    }
    default:
        CV_CHECK(false, "JSON value holds a scalar out of place");
    }
    rep_ = Rep::Owned;
}

void Value::destroy() noexcept {
    if (rep_ == Rep::Doc) {
        detail::release(p_.doc);
        return;
    }
    switch (kind_) {
    case Kind::String:
        delete p_.s;
        break;
    case Kind::Array:
        delete p_.a;
        break;
    case Kind::Object:
        delete p_.o;
        break;
    default:
        break;
    }
}

void Value::own_slow() {
    // Only a parsed root is handed out for change; a view inside a document
    // is reached through const access alone.
    CV_CHECK(rep_ == Rep::Doc, "a parsed JSON value changed in place");
    Value mine;
    // The only holder of a shared tree built in code (`shared`) takes the
    // tree rather than copying it; a parsed tree lives in its arena.
    if (p_.doc->root.rep_ == Rep::Owned && p_.doc->refs.load(std::memory_order_acquire) == 1)
        mine.take(p_.doc->root);
    else
        mine.copy_from(root());
    mine.offset_ = offset_;
    detail::release(p_.doc);
    rep_ = Rep::Plain;
    take(mine);
}

bool Value::operator==(const Value &o) const {
    if (kind_ != o.kind_)
        return false;
    switch (kind_) {
    case Kind::Null:
        return true;
    case Kind::Bool:
        return p_.b == o.p_.b;
    case Kind::UInt:
        return p_.u == o.p_.u;
    case Kind::NegInt:
        return p_.i == o.p_.i;
    case Kind::Double:
        return p_.d == o.p_.d;
    case Kind::String:
        return as_string() == o.as_string();
    case Kind::Array:
        return as_array() == o.as_array();
    case Kind::Object:
        return as_object() == o.as_object();
    }
    return false;
}

namespace {
bool key_ordered(ObjectView o) {
    for (size_t i = 1; i < o.size(); ++i)
        if (!(o[i - 1].key < o[i].key))
            return false;
    return true;
}
} // namespace

const Value *Value::find(std::string_view key) const {
    if (!is_object())
        return nullptr;
    ObjectView o = as_object();
    if (o.size() > 8 && key_ordered(o)) {
        auto it = std::lower_bound(o.begin(), o.end(), key,
                                   [](const Member &m, std::string_view k) { return m.key.view() < k; });
        return it != o.end() && it->key == key ? &it->value : nullptr;
    }
    // The last of repeated keys wins, as when the tree is built.
    const Value *found = nullptr;
    for (const Member &m : o)
        if (m.key == key)
            found = &m.value;
    return found;
}

Value *Value::find(std::string_view key) {
    if (!is_object())
        return nullptr;
    own();
    return const_cast<Value *>(static_cast<const Value *>(this)->find(key));
}

// Objects built in code that are not in key order have a handful of members.
constexpr std::size_t kInsertionSortMembers = 16;

Object make_object(std::vector<Member> members) {
    auto before = [](const Member &a, const Member &b) { return a.key < b.key; };
    // Most objects are written in key order already: they are the object
    // as they stand, with no sort's buffer and no second vector.
    if (std::adjacent_find(members.begin(), members.end(), [](const Member &a, const Member &b) {
            return !(a.key < b.key);
        }) == members.end())
        return members;
    if (members.size() <= kInsertionSortMembers) {
        // Stable as the sort below, without the buffer it takes.
        for (std::size_t i = 1; i < members.size(); ++i) {
            if (!(members[i].key < members[i - 1].key))
                continue;
            Member m = std::move(members[i]);
            std::size_t j = i;
            for (; j > 0 && m.key < members[j - 1].key; --j)
                members[j] = std::move(members[j - 1]);
            members[j] = std::move(m);
        }
    } else {
        std::stable_sort(members.begin(), members.end(), before);
    }
    // Of equal keys, the last written stays, in the place of the first.
    auto kept = members.begin();
    for (auto m = members.begin() + 1; m != members.end(); ++m) {
        if (kept->key == m->key)
            kept->value = std::move(m->value);
        else if (++kept != m)
            *kept = std::move(*m);
    }
    members.erase(kept + 1, members.end());
    return members;
}

void set_member(Object &obj, std::string_view key, Value value) {
    auto it = std::lower_bound(obj.begin(), obj.end(), key,
                               [](const Member &m, std::string_view k) { return m.key.view() < k; });
    if (it != obj.end() && it->key == key)
        it->value = std::move(value);
    else
        obj.insert(it, Member{Key(key), std::move(value)});
}

} // namespace cv::json
