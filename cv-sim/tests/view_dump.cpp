// Writes the layout view document of a fixture layout (the demo with a
// signal, a board, a building, a magnet and an IR output added) to stdout,
// for the independent reader in view_document_check.py.

#include <cstdio>

#include "cv/json/write.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/sim/layout_view.hpp"
#include "cv/sim/lib.hpp"

int main() {
    using namespace cv;
    Layout l = sim::demo::layout();
    Signal s;
    s.id = "sig1";
    s.edge = "e0";
    s.offset_mm = 200;
    l.signals.push_back(s);
    Board b;
    b.name = "main";
    b.outline = {{-200, -200}, {2200, -200}, {2200, 1200}, {-200, 1200}};
    b.backdrop_sides = {2};
    l.boards.push_back(b);
    Building h;
    h.id = "station";
    h.maker = "Faller";
    h.part_no = "110115";
    h.pos = {1000, 300};
    l.buildings.push_back(h);
    l.edges[0].guide = false;
    Magnet m;
    m.id = "m1";
    m.edge = "e1";
    m.offset_mm = 50;
    m.code = "SN";
    l.magnets.push_back(m);
    IrModule ir;
    ir.id = "ir";
    IrOutput o;
    o.name = "1";
    o.edge = "e2";
    o.offset_mm = 20;
    ir.outputs.push_back(o);
    l.ir_modules.push_back(ir);
    auto made = sim::Sim::create(std::move(l), sim::SimConfig{});
    if (!made.ok()) {
        std::fprintf(stderr, "%s\n", made.error().c_str());
        return 1;
    }
    json::Writer w(true);
    w.value(sim::view::layout_json(*made));
    std::fputs(w.take().c_str(), stdout);
    std::fputs("\n", stdout);
    return 0;
}
