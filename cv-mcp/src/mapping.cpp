// mapping_propose: the editor's "Propose the rest" on the layout file and
// the Orvinta snapshot. It needs the Orvinta plan matching, which this
// build does not have yet; the tool stays listed so that the table is
// whole.

#include "tools.hpp"

namespace cv::mcp {

Outcome mapping_propose(const json::Value &) {
    return fail("mapping_propose is not in this build yet (it needs the Orvinta plan matching)");
}

} // namespace cv::mcp
