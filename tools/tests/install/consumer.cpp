// A program of another project that links Corvane's editing library: it
// opens the layout named on its command line and counts its track.
#include <cstdio>

#include "cv/edit/session.hpp"
#include "cv/tracklib/library.hpp"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer <layout>\n");
        return 2;
    }
    auto session = cv::edit::EditSession::open(cv::tracklib::Library::global(), argv[1]);
    if (!session.ok()) {
        std::fprintf(stderr, "%s\n", session.error().c_str());
        return 1;
    }
    std::printf("%zu nodes, %zu edges\n", session->layout().nodes.size(), session->layout().edges.size());
    return 0;
}
