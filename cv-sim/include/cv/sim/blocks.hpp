#pragma once
// The simulator's blocks: the sections each layout block really owns, the
// track stretches they cover with the unsectioned track between them, and
// the block's ends with the approach side and the block beyond each.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv/json/value.hpp"
#include "cv/layout/index.hpp"
#include "cv/sim/path.hpp"

namespace cv::sim {

struct Sim;

struct SimBlock {
    std::string name;                  // the layout block's id
    std::vector<std::size_t> sections; // layout section indices it owns
    // The sections' stretches in section and interval order, then the joins.
    std::vector<EdgeInterval> intervals;
    // Track between the block's sections that no section covers but the
    // block owns; empty for a block of at most one section.
    std::vector<EdgeInterval> joins;
    bool operator==(const SimBlock &) const = default;
};

// A section is protected (detected) when it has a feedback address or an
// Orvinta id; only those split the track into blocks.
bool section_protected(const Section &s);

// The unsectioned track joining the spans of one block: from both ends of
// every span a walk over the passable edge ends, at most 6000 mm of track
// and 20000 steps, that counts only when it reaches one of the block's own
// spans before any other stop. Sorted by edge, from, to; entries within
// 0.5 mm of the one before on the same edge dropped.
std::vector<EdgeInterval> gap_intervals(const LayoutIndex &index,
                                        std::span<const EdgeInterval> block_spans,
                                        std::span<const EdgeInterval> stop_spans);

// Takes unprotected sections out of a block when they lie wholly in the
// gaps of another block and not wholly in its own; the spans of a block
// that lost sections are rebuilt from the rest.
void prune_shared_sections(std::vector<SimBlock> &blocks, const Layout &layout,
                           const LayoutIndex &index);

// One SimBlock per layout block, in layout order, pruned and with its joins.
std::vector<SimBlock> build_blocks(const Layout &layout, const LayoutIndex &index);
// The same, given each section's stretches as `indexed_intervals` looks
// them up (one entry per section of `layout`), when the caller has them.
std::vector<SimBlock> build_blocks(const Layout &layout, const LayoutIndex &index,
                                   std::vector<std::vector<EdgeInterval>> section_spans);

struct BlockInterval {
    std::size_t edge = 0;
    double from_mm = 0;
    double to_mm = 0;
    bool from_section = false;
    std::size_t section = 0; // meaningful only with from_section
    bool operator==(const BlockInterval &) const = default;
};

struct BlockEnd {
    std::string edge;
    std::string section;               // empty at the end of a join
    std::optional<std::string> side;   // "A" or "B"
    std::optional<std::string> beyond; // the next block out this way, or "track end"
    double offset_mm = 0;              // from end A, rounded to 0.1 mm
    std::size_t edge_index = 0;
    Dir outward = Dir::AtoB; // pointing out of the block
    bool operator==(const BlockEnd &) const = default;

    // {"beyond", "edge", "offset_mm", "outward", "section", "side"}; absent
    // texts as null.
    json::Value to_json() const;
};

// `block` must be a block index of the simulator.
std::vector<BlockInterval> block_intervals(const Sim &sim, std::size_t block);
std::vector<BlockEnd> block_ends(const Sim &sim, std::size_t block);
// Sum of the block's stretches; none for a name no layout block has.
std::optional<double> block_length(const Sim &sim, std::string_view name);
// The ends pointing out "AtoB" or "BtoA" (ASCII case ignored).
std::vector<BlockEnd> ends_facing(std::span<const BlockEnd> ends, std::string_view direction);
// side A towards B2 ("e1 AtoB"); a missing side or beyond reads "?".
std::string describe_end(const BlockEnd &end);

} // namespace cv::sim
