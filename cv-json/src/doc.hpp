#pragma once
// The arena a parsed document lives in, and the parser's way of laying out
// values there.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "cv/json/value.hpp"

namespace cv::json::detail {

// Memory handed out in order from blocks that grow with the document and
// are freed together. Nothing in it has a destructor to run.
class Arena {
  public:
    explicit Arena(std::size_t first_block) : next_size_(first_block) {}
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;
    ~Arena() {
        while (head_) {
            Block *next = head_->next;
            ::operator delete(static_cast<void *>(head_));
            head_ = next;
        }
    }

    // Hands out the newest block again from its start and frees the others:
    // a scratch arena that holds one small document at a time stays in the
    // cache.
    void reset() {
        if (!head_)
            return;
        Block *b = head_->next;
        while (b) {
            Block *next = b->next;
            ::operator delete(static_cast<void *>(b));
            b = next;
        }
        head_->next = nullptr;
        cur_ = reinterpret_cast<char *>(head_) + kHeader;
        end_ = cur_ + head_->size;
    }

    // More than one block: what was handed out since the last reset no
    // longer fits the first.
    bool grown() const { return head_ && head_->next; }

    void *alloc(std::size_t n) {
        // Everything laid out here has an alignment of at most 8.
        n = (n + 7) & ~std::size_t{7};
        if (static_cast<std::size_t>(end_ - cur_) < n) [[unlikely]]
            grow(n);
        void *p = cur_;
        cur_ += n;
        return p;
    }

  private:
    struct Block {
        Block *next;
        std::size_t size;
    };
    static constexpr std::size_t kHeader = (sizeof(Block) + 7) & ~std::size_t{7};
    static constexpr std::size_t kMaxBlock = std::size_t{8} << 20;

    void grow(std::size_t n) {
        std::size_t size = next_size_;
        if (next_size_ < kMaxBlock)
            next_size_ *= 2;
        if (size < n)
            size = n;
        auto *b = static_cast<Block *>(::operator new(kHeader + size));
        b->next = head_;
        b->size = size;
        head_ = b;
        cur_ = reinterpret_cast<char *>(b) + kHeader;
        end_ = cur_ + size;
    }

    Block *head_ = nullptr;
    char *cur_ = nullptr;
    char *end_ = nullptr;
    std::size_t next_size_;
};

struct Doc : DocHead {
    explicit Doc(std::size_t first_block) : arena(first_block) {}
    Arena arena;
    // The root's compact text, in the arena, when it is known to be what
    // writing the root gives (`kept_compact`).
    const char *text = nullptr;
    std::size_t text_size = 0;
};

// Writes values and keys that view a document's arena. Such values are
// plain bytes: they are moved with memcpy and never destroyed.
struct Build {
    static void null(Value &v) {
        v.p_.u = 0;
        plain(v, Kind::Null);
    }
    static void boolean(Value &v, bool b) {
        v.p_.u = 0;
        v.p_.b = b;
        plain(v, Kind::Bool);
    }
    static void uint(Value &v, std::uint64_t u) {
        v.p_.u = u;
        plain(v, Kind::UInt);
    }
    static void negint(Value &v, std::int64_t i) {
        v.p_.i = i;
        plain(v, Kind::NegInt);
    }
    static void number(Value &v, double d) {
        v.p_.d = d;
        plain(v, Kind::Double);
    }
    static void string(Value &v, const char *p, std::uint32_t n) {
        v.p_.str = p;
        view(v, Kind::String, n);
    }
    static void array(Value &v, const Value *p, std::uint32_t n) {
        v.p_.arr = p;
        view(v, Kind::Array, n);
    }
    static void object(Value &v, const Member *p, std::uint32_t n) {
        v.p_.obj = p;
        view(v, Kind::Object, n);
    }
    static void key(Key &k, const char *p, std::uint32_t n) {
        k.p_ = p;
        k.n_ = n;
        k.owned_ = false;
    }
    // A root holding `doc`, whose root is already laid out.
    static Value holding(Doc *doc) {
        Value v;
        v.p_.doc = doc;
        v.kind_ = doc->root.kind_;
        v.offset_ = doc->root.offset_;
        v.rep_ = Value::Rep::Doc;
        return v;
    }

    // The document a root holds (a parsed one, or one made by `shared`),
    // or null.
    static DocHead *doc_of(const Value &v) { return v.rep_ == Value::Rep::Doc ? v.p_.doc : nullptr; }

  private:
    static void plain(Value &v, Kind k) {
        v.kind_ = k;
        v.rep_ = Value::Rep::Plain;
    }
    static void view(Value &v, Kind k, std::uint32_t n) {
        v.n_ = n;
        v.kind_ = k;
        v.rep_ = Value::Rep::View;
    }
};

} // namespace cv::json::detail
