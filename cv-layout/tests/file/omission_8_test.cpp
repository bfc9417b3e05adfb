// What the writer leaves out of the layout and trains files reads back as
// the value it had (omission_walk.hpp), for the layout record itself:
// its default, every field set, and the first half of its fields.

#include <gtest/gtest.h>

#include "file/omission_walk.hpp"

namespace cv {
namespace {

TEST(LayoutFileDescriptions, EveryOmittedKeyOfGroup8ReadsBackAsTheValueLeftOut) { walk_files<8>(); }

} // namespace
} // namespace cv
