#pragma once
// Matching Orvinta's drawn plan to the real track: from the switches that
// are known to draw a turnout, the drawn runs and the real edges are walked
// side by side; where both reach a switch the two are paired and walked from
// in turn. Every port whose two walks end alike is an agreed stretch; every
// disagreement is a text.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cv/orvinta/schematic.hpp"

namespace cv {
struct Layout;
}

namespace cv::ov {

// An Orvinta uuid → the object's name.
using NameMap = std::map<std::string, std::string, std::less<>>;

// A drawn element and the turnout assigned to the same Orvinta object.
struct Seed {
    std::size_t element = 0; // into the schematic's `elements`
    std::size_t turnout = 0; // into the layout's `turnouts`
    bool operator==(const Seed &) const = default;
};

// The side of a turnout at which a walk starts or arrives.
struct TurnoutEntry {
    std::optional<std::size_t> leg; // none: the toe

    static TurnoutEntry toe() { return {}; }
    static TurnoutEntry of_leg(std::size_t k) { return {k}; }
    bool is_toe() const { return !leg; }
    bool operator==(const TurnoutEntry &) const = default;
};

// Where a walk along the real track stops.
struct TrackReach {
    struct Turnout {
        std::size_t turnout = 0; // into the layout's `turnouts`
        TurnoutEntry entry;
        bool operator==(const Turnout &) const = default;
    };
    struct BufferStop {
        std::string node;
        bool operator==(const BufferStop &) const = default;
    };
    struct OpenEnd {
        std::string node;
        bool operator==(const OpenEnd &) const = default;
    };
    // More than one edge goes on at a node that is no turnout, or the walk
    // ran in a circle.
    struct NoSingleTrack {
        std::string node;
        bool operator==(const NoSingleTrack &) const = default;
    };
    std::variant<Turnout, BufferStop, OpenEnd, NoSingleTrack> v = OpenEnd{};
    bool operator==(const TrackReach &) const = default;
};

// One port whose drawn and real walks ended alike.
struct AgreedStretch {
    std::size_t turnout = 0; // where the real walk started
    TurnoutEntry entry;
    RunEnd drawn_end; // `Loop` also for a drawn walk that ran in a circle
    TrackReach track_end;
    std::vector<std::pair<std::size_t, bool>> runs;  // (run, walked from a to b)
    std::vector<std::pair<std::string, bool>> edges; // (edge id, entered at b)
    std::size_t element = 0;                         // where the drawn walk started
    std::size_t port = 0;
    double length_mm = 0; // of the listed edges; an id naming no edge adds 0
    bool operator==(const AgreedStretch &) const = default;
};

struct PlanMatch {
    std::vector<AgreedStretch> stretches;
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    std::vector<std::string> loose_runs;             // one per run no stretch walked
    std::map<std::size_t, std::size_t> switch_pairs; // element → turnout
    bool operator==(const PlanMatch &) const = default;
};

// Never fails and changes neither input: whatever does not match is text.
PlanMatch match_plan(const Schematic &schematic, const Layout &layout,
                     const std::vector<Seed> &seeds, const NameMap &names);

// The port that every named route of a switch element passes; none for
// double slips, crossings and plain drawn track.
std::optional<std::size_t> toe_port(const SchematicElement &e);

} // namespace cv::ov
