#pragma once
// The simulator's blocks: the sections each layout block really owns, the
// track stretches they cover with the unsectioned track between them, and
// the block's ends with the approach side and the block beyond each.

#include <cstddef>
#include <memory>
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

// What the blocks' gap walks read, in the index of the build that walked
// them, kept with the blocks so that a later build on track renumbered
// after a delete takes over the walks that read nothing it changed. A walk
// reads the stops and the length of each edge it passes and the ends at
// the nodes it reaches over them; it starts from its block's own spans.
struct BlockWalks {
    struct Walk {
        std::vector<EdgeInterval> own;   // the spans the walk starts from
        std::vector<std::size_t> passed; // edges looked at, ascending, once each
        std::vector<EdgeInterval> gaps;  // what it found
        bool operator==(const Walk &) const = default;
    };
    // Per block, its pruning walk (between its protected sections, for a
    // block of two or more) and its join walk (between its sections once
    // pruned, for a block of two or more); empty for the others.
    std::vector<Walk> pruned, joined;
    // What the stops were made of: per block its protected sections (the
    // pruning's), per section whether a block holds it once pruned (the
    // joins'), and each section's stretches.
    std::vector<std::vector<std::size_t>> guarded;
    std::vector<bool> named;
    std::vector<std::vector<EdgeInterval>> section_spans;
    // How many of the walks the build walked, not taken over; not compared.
    std::size_t walked = 0;
    bool operator==(const BlockWalks &o) const {
        return pruned == o.pruned && joined == o.joined && guarded == o.guarded &&
               named == o.named && section_spans == o.section_spans;
    }
};

// A build before on this track but for edges taken out: where each of its
// edges went (`kEdgeTakenOut` for one taken out), its nodes kept that lost
// an edge's end or a turnout, and the index, blocks and walks it built.
struct BlocksBefore {
    const LayoutIndex &index;
    const std::vector<SimBlock> &blocks;
    const BlockWalks &walks;
    std::span<const std::size_t> edge_at;
    std::span<const std::size_t> touched_nodes;
};

struct BuiltBlocks {
    std::vector<SimBlock> blocks;
    std::shared_ptr<const BlockWalks> walks;
};

// `build_blocks`, given the sections' stretches if the caller has them,
// with what its walks read; each walk of `before` that read nothing that
// differs here is taken over rather than walked again. The blocks equal a
// fresh build's.
BuiltBlocks build_blocks_walked(const Layout &layout, const LayoutIndex &index,
                                std::optional<std::vector<std::vector<EdgeInterval>>> section_spans,
                                const BlocksBefore *before);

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
