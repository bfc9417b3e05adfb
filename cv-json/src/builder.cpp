/*
 * Builds a JSON document from a sequence of calls, with unfinished containers on a stack and
 * finished ones in an arena. A value call gets its slot from place(), at() turns that into a
 * reference, and Build fills it in. Opening a container records a frame; closing it copies the
 * entries above the frame's base into the arena, drops them from the stack and writes the
 * container into the slot taken at its opening. Inside an object each value needs a key first, and
 * take() needs a complete root.
 */
#include "cv/json/builder.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cv/base/check.hpp"
#include "doc.hpp"

namespace cv::json {

using detail::Build;

Builder::Builder(std::size_t first_block)
    : doc_(new detail::Doc(first_block)), first_block_(first_block) {}

Builder::~Builder() {
    // Stacked members only view the arena and own nothing, so the memory goes back without running
    // destructors.
    std::free(static_cast<void *>(stack_));
}

const char *Builder::keep(std::string_view s) {
    CV_CHECK(s.size() <= UINT32_MAX, "JSON string too long");
    if (s.empty())
        return "";
    char *d = static_cast<char *>(doc_->arena.alloc(s.size()));
    std::memcpy(d, s.data(), s.size());
    return d;
}

// The stack starts at 64 members and doubles. Growing may move it, so a reference from here or
// from at() holds only until the next push; frames therefore keep indices.
Member &Builder::push() {
    if (size_ == cap_) [[unlikely]] {
        const std::size_t cap = cap_ ? cap_ * 2 : 64;
        void *p = std::realloc(static_cast<void *>(stack_), cap * sizeof(Member));
        if (!p)
            throw std::bad_alloc();
        stack_ = static_cast<Member *>(p);
        cap_ = cap;
    }
    return *new (stack_ + size_++) Member();
}

// Gives the index of the next value's slot. In an object this is the member key() has already
// pushed, and taking it clears key_set_, so a second value without a new key fails the check. In
// an array a new member is pushed, of which only the value part is used.
std::size_t Builder::place() {
    if (frames_.empty()) {
        CV_CHECK(!root_set_, "a JSON document with two roots");
        root_set_ = true;
        return kRoot;
    }
    if (frames_.back().object) {
        CV_CHECK(key_set_, "a JSON object member without a key");
        key_set_ = false;
        return size_ - 1;
    }
    push();
    return size_ - 1;
}

Value &Builder::at(std::size_t target) {
    return target == kRoot ? doc_->root : stack_[target].value;
}

void Builder::key(std::string_view k) {
    CV_CHECK(!frames_.empty() && frames_.back().object && !key_set_,
             "a JSON key outside an object");
    Member &m = push();
    Build::key(m.key, keep(k), static_cast<std::uint32_t>(k.size()));
    key_set_ = true;
}

void Builder::null() {
    Build::null(at(place()));
}
void Builder::boolean(bool b) {
    Build::boolean(at(place()), b);
}
void Builder::uint(std::uint64_t u) {
    Build::uint(at(place()), u);
}
void Builder::sint(std::int64_t i) {
    // Non-negative numbers are stored as UInt, so 5 gets the same kind through sint as through
    // uint.
    if (i >= 0)
        Build::uint(at(place()), static_cast<std::uint64_t>(i));
    else
        Build::negint(at(place()), i);
}
void Builder::number(double d) {
    Build::number(at(place()), d);
}
void Builder::string(std::string_view s) {
    const char *p = keep(s);
    Build::string(at(place()), p, static_cast<std::uint32_t>(s.size()));
}

void Builder::begin(bool object) {
    const std::size_t target = place();
    // size_ is read after place(), so the base of a nested container lies just above its own slot,
    // which survives when closing cuts the stack back to the base.
    frames_.push_back({size_, target, object});
}
void Builder::begin_object() {
    begin(true);
}
void Builder::begin_array() {
    begin(false);
}

void Builder::end_array() {
    CV_CHECK(!frames_.empty() && !frames_.back().object, "no JSON array to close");
    const Frame f = frames_.back();
    frames_.pop_back();
    const std::size_t n = size_ - f.base;
    CV_CHECK(n <= UINT32_MAX, "JSON array too long");
    Value *items = nullptr;
    if (n != 0) {
        items = static_cast<Value *>(doc_->arena.alloc(n * sizeof(Value)));
        // An array holds bare values, so each is lifted out of its member rather than all copied
        // as one block.
        for (std::size_t i = 0; i < n; ++i)
            std::memcpy(static_cast<void *>(items + i),
                        static_cast<const void *>(&stack_[f.base + i].value), sizeof(Value));
    }
    size_ = f.base;
    Build::array(at(f.target), items, static_cast<std::uint32_t>(n));
}

void Builder::end_object() {
    close_object(false);
}

// As the parser lays out an object's members: in ascending key order, of
// repeated keys the later one kept; ordering sorts indices, so each member
// is copied once, into the arena. `as_is` keeps them in the order given.
void Builder::close_object(bool as_is) {
    CV_CHECK(!frames_.empty() && frames_.back().object && !key_set_, "no JSON object to close");
    const Frame f = frames_.back();
    frames_.pop_back();
    const std::size_t n = size_ - f.base;
    CV_CHECK(n <= UINT32_MAX, "JSON object too long");
    Member *dst = nullptr;
    std::size_t kept = 0;
    if (n != 0) {
        dst = static_cast<Member *>(doc_->arena.alloc(n * sizeof(Member)));
        const Member *src = stack_ + f.base;
        // The comparison is strict, so a repeated key also counts as unordered and reaches the
        // branch that drops it.
        bool ordered = true;
        if (!as_is)
            for (std::size_t i = 1; i < n && ordered; ++i)
                ordered = detail::byte_order(src[i - 1].key.view(), src[i].key.view()) < 0;
        if (ordered) {
            std::memcpy(static_cast<void *>(dst), static_cast<const void *>(src),
                        n * sizeof(Member));
            kept = n;
        } else {
            order_.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                order_[i] = static_cast<std::uint32_t>(i);
            // A stable sort leaves equal keys in the order given, the newest last. Keys b, a, b
            // give the order 1, 0, 2; member 0 is then skipped because its successor has the same
            // key, and 1 and 2 are kept.
            std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
                return detail::byte_order(src[a].key.view(), src[b].key.view()) < 0;
            });
            for (std::size_t i = 0; i < n; ++i) {
                if (i + 1 < n && src[order_[i]].key.view() == src[order_[i + 1]].key.view())
                    continue;
                std::memcpy(static_cast<void *>(dst + kept++),
                            static_cast<const void *>(src + order_[i]), sizeof(Member));
            }
        }
    }
    size_ = f.base;
    Build::object(at(f.target), dst, static_cast<std::uint32_t>(kept));
}

void Builder::copy(const Value &v) {
    switch (v.kind()) {
    case Kind::Null:
        null();
        return;
    case Kind::Bool:
        boolean(v.as_bool());
        return;
    case Kind::UInt:
        uint(v.as_uint());
        return;
    case Kind::NegInt:
        Build::negint(at(place()), v.as_negint());
        return;
    case Kind::Double:
        number(v.as_double());
        return;
    case Kind::String:
        string(v.as_string());
        return;
    case Kind::Array:
        begin_array();
        for (const Value &e : v.as_array())
            copy(e);
        end_array();
        return;
    case Kind::Object:
        begin_object();
        for (const Member &m : v.as_object()) {
            key(m.key.view());
            copy(m.value);
        }
        close_object(true);
        return;
    }
}

void Builder::value(const Value &v) {
    copy(v);
}

Value Builder::take() {
    CV_CHECK(frames_.empty() && root_set_ && !key_set_, "a JSON document not yet finished");
    Value out;
    const Kind k = doc_->root.kind();
    // A null, boolean or number is complete in itself and is copied out. The other kinds point
    // into the arena, so the result takes over the whole document and the builder starts a new
    // one.
    if (k != Kind::String && k != Kind::Array && k != Kind::Object)
        out = doc_->root;
    else
        out = Build::holding(doc_.release());
    doc_.reset(new detail::Doc(first_block_));
    root_set_ = false;
    return out;
}

} // namespace cv::json
