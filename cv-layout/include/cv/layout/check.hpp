#pragma once
// The consistency check of a layout: references that point nowhere, nodes
// whose degree contradicts what stands on them, turnouts and tables whose
// positions do not fit, sections and point sensors off their track, shared
// feedback and decoder addresses, overlapping sections, broken blocks and ids
// longer than a new one may be (`long_ids`). It changes nothing and never
// fails; a damaged layout just yields more issues.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cv/layout/id_map.hpp"
#include "cv/layout/issue.hpp"
#include "cv/layout/layout.hpp"

namespace cv::check {

// The check group of every issue of `check_layout`.
inline constexpr std::string_view kGraphCheck = "graph";

// Issues sorted by severity (highest first) and object id; the three keyed
// findings (node alone, degree, open toe) follow in the order they were found.
// Linear in the number of records; runs after every edit.
std::vector<Issue> check_layout(const Layout &l);

// `check_layout` in parts, each read from fewer of the layout's records,
// for a caller that keeps a part while what it reads stands:
//   track     the edges' nodes and links, the nodes' degrees against the
//             turnouts, track ends and tables standing there, the track ends
//   turnouts  the turnouts' toes, ports, positions and addresses (these ask
//             whether the plan is wired: its sections, point sensors,
//             blocks, outputs and the turnouts' and signals' ports)
//   sections  the tables' positions, the sections, point sensors, their
//             feedback addresses and overlaps, the blocks; of the edges
//             only the ids and lengths of those they name
//   decoder   the decoder addresses of `decoder_uses` (each turnout's piece
//             by its first leg's edge)
//   long_ids  the ids of every record
enum class FindingsPart : std::uint8_t { track, turnouts, sections, decoder, long_ids };
constexpr unsigned part_bit(FindingsPart p) { return 1u << static_cast<unsigned>(p); }
inline constexpr unsigned kAllParts = (1u << 5) - 1;

// Whether any object of the plan is wired to the control (what the
// turnouts part asks).
bool wired(const Layout &l);

// A part's findings as made: the main list unsorted, the keyed ones apart;
// the sections' findings that come after the decoder addresses' in the
// main list (overlaps, blocks) in `later`.
struct PartFindings {
    std::vector<Issue> main, keyed, later;
};
struct LayoutFindings {
    PartFindings parts[5]; // by `FindingsPart`
};

// Makes the parts of `l` whose bits `wanted` holds (`part_bit`) anew in
// `into`, with one index of the ids for those that read it; the others are
// left as they are.
void check_parts(const Layout &l, unsigned wanted, LayoutFindings &into);

// The list `check_layout` makes, from its parts.
std::vector<Issue> join_parts(const LayoutFindings &found);

// The track part kept from call to call and made anew only around what
// changed: the nodes and edges that went or came between the runs both
// lists share at the front and the back, and the nodes at their ends. The
// node index is shifted with the list. A plan with two nodes of one id, a
// node gone that an edge kept still names, or a node come while an edge
// names a missing one is checked whole, as a fresh run would.
class TrackFindings {
  public:
    // Called on each finding as it is made; false drops it.
    using Finish = bool (*)(Issue &);
    explicit TrackFindings(Finish finish = nullptr) : finish_(finish) {}
    ~TrackFindings();
    TrackFindings(const TrackFindings &) = delete;
    TrackFindings &operator=(const TrackFindings &) = delete;

    // Brings `into` to the track part of `l`; `roles_same`: the turnouts,
    // track ends and tables are those of the last call. False when it
    // stands as it was.
    bool update(const Layout &l, bool roles_same, PartFindings &into);

  private:
    struct KeptEdge {
        std::string id, a, b;
        PieceRef source;
    };
    struct NodeState {
        std::size_t degree = 0;
        std::size_t edge_sum = 0; // the positions of the edge ends here: the one edge at degree 1
        std::uint8_t role = 0;
        bool touched = true;
        bool keyed = false;
        std::shared_ptr<Issue> issue; // copied with the list, never changed once made
    };
    void whole(const Layout &l, PartFindings &into);
    void emit(const Layout &l, PartFindings &into) const;
    bool finish(Issue &i) const { return !finish_ || finish_(i); }

    Finish finish_;
    bool made_ = false;
    std::vector<std::string> node_ids_;
    IdMap node_index_;
    std::vector<NodeState> nodes_;
    std::vector<KeptEdge> edges_;
    std::vector<std::array<std::size_t, 2>> ends_; // node positions, or kMissing
    std::size_t missing_ = 0;                      // ends at no node
};

// The sections' part kept from call to call: each section's own findings
// (its address, its intervals against their edges) and each step's over
// all of them (the shared feedback addresses, the overlaps by edge, the
// blocks against the ids) are made anew only where what they read
// changed: the sections that went or came between the runs the list
// shares at the front and the back, those naming an edge that went, came
// or changed, and the overlaps on those sections' edges. Tables and point
// sensors are read anew when theirs change. Past 256 sections changed, or
// with the changed edges not known, it is made whole.
class SectionFindings {
  public:
    using Finish = TrackFindings::Finish;
    explicit SectionFindings(Finish finish = nullptr) : finish_(finish) {}
    ~SectionFindings();
    SectionFindings(const SectionFindings &) = delete;
    SectionFindings &operator=(const SectionFindings &) = delete;

    // Brings `into` to the sections' part of `l`. `changed`: the ids of the
    // edges that went, came or changed since the last call (null: not
    // known). False when it stands as it was.
    bool update(const Layout &l, const std::vector<std::string> *changed, PartFindings &into);

  private:
    struct Overlap {
        std::string edge;
        Issue issue;
    };
    void finish_all(std::vector<Issue> &list) const;
    void emit(PartFindings &into) const;

    Finish finish_;
    bool made_ = false;
    std::vector<Table> tables_;
    std::vector<Section> sections_;
    std::vector<PointSensor> sensors_;
    std::vector<Block> blocks_;
    std::vector<std::vector<Issue>> section_issues_; // per section
    std::vector<Issue> table_issues_, sensor_issues_, address_issues_, block_issues_;
    std::vector<Overlap> overlaps_; // by section and message
};

// Appends an issue of the "graph" group without key.
void push_issue(std::vector<Issue> &list, Severity severity, std::string object,
                std::string message);

} // namespace cv::check
