#pragma once
// A library part's geometry in its own frame: connection points, roads made
// of straight and arc segments, switch positions and the values only some
// kinds carry. Millimetres and degrees; a point's heading points out of the
// part.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/base/types.hpp"
#include "cv/json/codec.hpp"
#include "cv/layout/control.hpp"

namespace cv::tracklib {

// The order is part of the type: placement tests kinds by value.
enum class PartKind : std::uint8_t {
    Track,
    Buffer,
    Flex,
    Turnout,
    Crossing,
    SingleSlip,
    DoubleSlip,
    Crossover,
    Turntable,
    TransferTable,
    Other,
};

enum class SlipDrive : std::uint8_t { Single, Double };

// What a switch does when a train runs through it against its setting: the
// layout's own enumeration, which a placed turnout takes over.
using cv::Trailing;

// A value held behind a pointer so that a record can hold itself (a
// sub-part's inline definition); copies are deep, `==` compares the values.
template <class T>
class Indirect {
public:
    Indirect() = default;
    Indirect(T v) : p_(std::make_unique<T>(std::move(v))) {}
    Indirect(const Indirect &o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    Indirect(Indirect &&) noexcept = default;
    Indirect &operator=(const Indirect &o) {
        if (this != &o)
            p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
        return *this;
    }
    Indirect &operator=(Indirect &&) noexcept = default;

    bool has_value() const { return p_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    T &operator*() { return *p_; }
    const T &operator*() const { return *p_; }
    T *operator->() { return p_.get(); }
    const T *operator->() const { return p_.get(); }
    void reset() { p_.reset(); }
    T &emplace() {
        p_ = std::make_unique<T>();
        return *p_;
    }

    bool operator==(const Indirect &o) const {
        if (!p_ || !o.p_)
            return !p_ && !o.p_;
        return *p_ == *o.p_;
    }

private:
    std::unique_ptr<T> p_;
};

struct PointDef {
    double x = 0;
    double y = 0;
    double heading = 0;
    bool connect = false;
    bool operator==(const PointDef &) const = default;
};

struct SegStraight {
    double len = 0;
    bool operator==(const SegStraight &) const = default;
};

struct SegArc {
    double radius = 0;
    double sweep_deg = 0; // signed; positive turns toward increasing heading
    bool operator==(const SegArc &) const = default;
};

using Seg = std::variant<SegStraight, SegArc>;

struct Road {
    std::string name;
    std::size_t a = 0; // index into the part's points: start
    std::size_t b = 0; // index into the part's points: end
    std::vector<Seg> segs;
    std::optional<double> start_heading; // else point a's heading + 180
    bool operator==(const Road &) const = default;
};

struct PositionDef {
    std::string name;
    std::vector<std::size_t> roads; // indices into the part's roads
    bool operator==(const PositionDef &) const = default;
};

struct PartDef;

struct SubPart {
    std::string name;
    std::optional<std::string> part; // a part reference: "<file id>:<part no>" or a number
    Indirect<PartDef> def;           // an inline definition
    double x = 0;
    double y = 0;
    double heading = 0;
    bool operator==(const SubPart &) const = default;
};

struct PartDef {
    PartKind kind = PartKind::Track;
    std::vector<PointDef> points;
    std::vector<Road> roads;
    std::vector<PositionDef> positions;
    std::vector<std::string> transition; // track profiles of an adapter piece
    std::optional<double> max_len_mm;     // one piece of flex track as sold
    std::vector<std::array<double, 2>> extent;
    std::vector<Road> bridges; // paths of a movable bridge
    std::optional<double> bridge_width_mm;
    std::optional<SlipDrive> drive;
    std::vector<SubPart> compose;
    std::optional<Trailing> trailing;
    std::optional<cv::u64> switch_ms;
    bool operator==(const PartDef &) const = default;
};

// Reads a definition from a tree already parsed (a filled-in template): no
// text positions, array bodies of segments refused.
[[nodiscard]] Result<PartDef> part_def_from_value(json::Value v);

} // namespace cv::tracklib

namespace cv::json {

CV_JSON_DECLARE_ENUM(cv::tracklib::PartKind);
CV_JSON_DECLARE_ENUM(cv::tracklib::SlipDrive);
CV_JSON_DECLARE_RECORD(cv::tracklib::PointDef);
CV_JSON_DECLARE_RECORD(cv::tracklib::SegStraight);
CV_JSON_DECLARE_RECORD(cv::tracklib::SegArc);
CV_JSON_DECLARE_RECORD(cv::tracklib::Road);
CV_JSON_DECLARE_RECORD(cv::tracklib::PositionDef);
CV_JSON_DECLARE_RECORD(cv::tracklib::SubPart);
CV_JSON_DECLARE_RECORD(cv::tracklib::PartDef);

// A segment is a one-member object naming its variant: {"straight": {...}}.
template <>
struct Codec<tracklib::Seg> {
    static std::string expected() { return "enum Seg"; }
    static Status read(const Value &v, tracklib::Seg &out, const ReadCtx &ctx);
    static void write(Writer &w, const tracklib::Seg &s);
};

} // namespace cv::json
