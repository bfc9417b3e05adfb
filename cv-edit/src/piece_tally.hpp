#pragma once
// The piece count of a plan, kept from one plan to the next: a reply to
// every edit lists the plan's pieces, and counted afresh (each edge's key
// sorted, each id hashed to find a repeated one) a delete on a plan of ten
// thousand edges cost a reply what the whole plan costs. Here the edges
// are compared with those of the plan before, and only the run between
// the edges that stayed at the front and at the back is counted again:
// an edit's own pieces, as a delete, an add or their undo leave the rest
// of the list in its order.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::edit::detail {

class PieceTally {
  public:
    // `piece_count(l)`.
    std::size_t count(const Layout &l);

  private:
    // What of an edge its key and its id are made from.
    struct Seen {
        std::string id, plan;
        std::size_t index = 0;
        bool flex = false;
    };
    static bool same(const Seen &s, const Edge &e);
    void add(const Seen &s);
    void drop(const Seen &s);

    std::vector<Seen> edges_;
    std::unordered_map<std::string, std::size_t> keys_, ids_; // edges with each key, each id
    std::size_t repeated_ = 0;                                // ids on more than one edge
};

} // namespace cv::edit::detail
