#include "cv/edit/attribute_commands.hpp"

#include "cv/edit/transform.hpp"

namespace cv::edit::command {

std::set<std::string> mark_pieces(Layout &l, const std::vector<std::string> &edges,
                                  const std::function<void(Edge &)> &mark) {
    std::set<std::string> wide =
        transform::expand_to_pieces(l, std::set<std::string>(edges.begin(), edges.end()));
    for (Edge &e : l.edges)
        if (wide.contains(e.id))
            mark(e);
    return wide;
}

} // namespace cv::edit::command
