#pragma once
// The open ends and the piece count a report of the layout lists, kept
// from one report to the next. A plan of loose pieces has two open ends a
// piece, and every reply to an edit lists them all: worked out afresh, the
// list cost a reply what the whole plan costs, though an edit moves a few
// ends. Here the track's shape is compared with the one the list was made
// for; when the same ends stand on the same edges, only the headings of the
// edges whose course changed are worked out again, and only the entries
// whose place or heading changed are written again. Each entry is a value
// of its own shared by every reply that lists it, so a reply copies no
// entry, and it keeps its compact text, so a reply's line copies the text
// rather than writing the entry again. The lists are those
// `open_end_entries` gives.

#include <memory>
#include <mutex>
#include <vector>

#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit::detail {

struct OpenEndPlace;

// The open ends of `l` with their nodes and headings, in the order of the
// layout's open-end nodes; with `edges`, per end the position of the edge
// its heading is taken from.
std::vector<OpenEndPlace> open_end_places(const Layout &l, std::vector<std::size_t> *edges = nullptr);

// The entries of the ends in `asked` that are open, in the asked order:
// each end's first entry in `places`.
json::Array entries_of(const std::vector<OpenEndPlace> &places, json::ArrayView entries,
                       const std::vector<EdgeEnd> &asked);

class OpenEndList {
  public:
    OpenEndList();
    ~OpenEndList();
    OpenEndList(const OpenEndList &) = delete;
    OpenEndList &operator=(const OpenEndList &) = delete;

    struct Report {
        json::Value open_ends; // the array `open_end_entries(l)`
        json::Array new_ends;  // `entries_of` the asked ends
        std::size_t pieces = 0;
    };
    // Callers on several threads may share one list; each call brings it
    // to the layout it is given.
    Report report(const Layout &l, const std::vector<EdgeEnd> &new_ends) const;

  private:
    struct State;
    mutable std::mutex mutex_;
    mutable std::unique_ptr<State> state_;
};

} // namespace cv::edit::detail
