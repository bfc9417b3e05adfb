#pragma once
// What the process's heap holds, and giving its free pages back. Both are
// glibc's: under another allocator (AddressSanitizer's own) there is
// nothing to give back and no figures to read.

#include <chrono>
#include <cstddef>
#include <optional>

namespace cv::gui {

// The pages the heap holds free given back to the system: glibc keeps
// them resident otherwise, between the blocks that stay. For a thread that
// freed much (a check run, a ground build, old simulators), off the
// frame's.
void give_back_free_memory();
// How long a worker that freed much waits with no work before it gives the
// pages back. The trim walks every arena under its lock, holding up the
// threads that allocate meanwhile, and hands back pages the next build or
// check run faults in again (on a club plan a sixth of the simulator
// worker's time when it followed every free): between edits that come one
// after another the memory freed is used again as it is, and at rest it
// goes back once.
inline constexpr std::chrono::milliseconds kQuietBeforeTrim{200};

// Bytes, all arenas together.
struct HeapFigures {
    std::size_t in_use = 0; // the program's blocks, the mapped big ones included
    std::size_t free = 0;   // held by the arenas for later blocks (resident until given back)
    std::size_t mapped = 0; // of `in_use`, the big blocks mapped on their own
};
// None where glibc's heap is not the one in use.
std::optional<HeapFigures> heap_figures();

} // namespace cv::gui
