// What the writer leaves out of the layout and trains files reads back as
// the value it had (omission_walk.hpp), for the first group of records; and
// the records with codecs of their own round-trip.

#include <gtest/gtest.h>

#include "file/omission_walk.hpp"

namespace cv {
namespace {

// The first group of records; omission_{1..9}_test.cpp hold the others.
TEST(LayoutFileDescriptions, EveryOmittedKeyReadsBackAsTheValueLeftOut) { walk_files<0>(); }

TEST(LayoutFileDescriptions, TableOpAndSectionPowerRoundTrip) {
    for (const TableOp &op : {TableOp{}, TableOp{{65535, "x"}, PortColor::green}})
        expect_round_trip(op, "TableOp");
    for (const SectionPower &p : {SectionPower{}, SectionPower{SectionPowerKind::output, "o1"}})
        expect_round_trip(p, "SectionPower");
    for (const VehicleKind &k :
         {VehicleKind{CarKind{}}, VehicleKind{LocoSpec{}}, VehicleKind{sample<LocoSpec>()}})
        expect_round_trip(k, "VehicleKind");
}

} // namespace
} // namespace cv
