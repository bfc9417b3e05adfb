#pragma once
// Building a document tree in code without an allocation per value: the
// values, keys, strings and containers are laid out in one arena as the
// parser lays out what it reads, and the finished root holds that arena.
// The tree then reads, compares, copies and writes like a parsed one; asking
// it for mutable access turns it into a tree of its own first.
//
// Calls nest as the text would: a value is the root, an element of the open
// array, or the value of the open object's last key. An object keeps its
// members in ascending byte order of the keys with one member per key (of
// repeated keys the later one wins), as `make_object` does.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "cv/json/value.hpp"

namespace cv::json {

namespace detail {
struct Doc;
}

class Builder {
  public:
    // `first_block`: bytes of the arena's first block; later ones double.
    explicit Builder(std::size_t first_block = std::size_t{16} << 10);
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;
    ~Builder();

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The key of the open object's next member; its value follows.
    void key(std::string_view k);

    void null();
    void boolean(bool b);
    void uint(std::uint64_t u);
    void sint(std::int64_t i);
    void number(double d);
    void string(std::string_view s);
    // A copy of `v`, its objects' members in the order they stand.
    void value(const Value &v);

    // The root, once every container is closed; the builder is empty after.
    Value take();

  private:
    struct Frame {
        std::size_t base;   // its first entry on the stack
        std::size_t target; // the entry that takes it; none for the root
        bool object;
    };
    static constexpr std::size_t kRoot = static_cast<std::size_t>(-1);

    Member &push();
    // Where the next value goes, as an entry index (kRoot for the root).
    std::size_t place();
    Value &at(std::size_t target);
    void begin(bool object);
    void close_object(bool as_is);
    void copy(const Value &v);
    const char *keep(std::string_view s);

    std::unique_ptr<detail::Doc> doc_;
    std::size_t first_block_;
    // Members (arrays use their values only) of the open containers; raw
    // memory, since the values view the arena and are moved as bytes.
    Member *stack_ = nullptr;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
    std::vector<Frame> frames_;
    std::vector<std::uint32_t> order_;
    bool key_set_ = false;
    bool root_set_ = false;
};

} // namespace cv::json
