// The built-in catalogue as the programs carry it: the 72 track systems,
// the kit files with their models and previews, and the car files.

#include <gtest/gtest.h>

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cv/tracklib/cars.hpp"
#include "cv/tracklib/geometry.hpp"
#include "cv/tracklib/kits.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/part_check.hpp"

using namespace cv::tracklib;

namespace {

// Checks the built-in catalogue against facts written into the tests: how its systems resolve,
// whether part geometry agrees with itself and with nominal values, and whether kits, 3D models
// and preview pictures match up. The system and part tests share one Library, which catalogue()
// builds on first use and hands out as const, so they can run in any order. Parts go from a lookup
// or same-as resolution to road_end_pose, whose result is measured against the stored points. Kit
// tests read the embedded kit files themselves and follow each model name into the embedded table.
const Library &catalogue() {
    static const Library lib = [] {
        auto [built, messages] =
            Library::build_from(Library::parse_builtin(), std::nullopt, std::nullopt);
        // Any message from building counts as a failure. messages.front() is evaluated only when
        // the expectation fails, so it is not called on an empty list. EXPECT is needed here
        // because an ASSERT returns without a value, which this lambda cannot do.
        EXPECT_TRUE(messages.empty()) << messages.front();
        // A structured binding is not moved implicitly on return, so without std::move this would
        // ask for a copy of the whole library.
        return std::move(built);
    }();
    return lib;
}

TEST(CatalogueSystems, SeventyTwoInFileNameOrderAndResolveCleanly) {
    // The order is that of file names with their extension, in which '-' sorts before '.'. That is
    // why a longer id such as "lgb-nickel" comes before "lgb". A new system has to be inserted by
    // the same rule, and the count below raised with it.
    const std::vector<std::string> ids = {"arnold-n",
                                          "atlas-h0-code-100",
                                          "atlas-h0-code-83",
                                          "atlas-n-code-80",
                                          "bachmann-e-z-track-h0",
                                          "bemo-h0e",
                                          "bemo-h0m-code-70",
                                          "bemo-h0m-standard",
                                          "car-system-h0",
                                          "egger-h0e",
                                          "fleischmann-h0-modellgleis",
                                          "fleischmann-h0-profigleis",
                                          "fleischmann-n-ohne-bettung",
                                          "fleischmann-n",
                                          "hornby-00",
                                          "hornby-n",
                                          "huebner-1",
                                          "huebner-1e",
                                          "kato-unitrack-n",
                                          "km-1e-wood",
                                          "km1-wood",
                                          "kuehn-tt",
                                          "lenz-spur-0",
                                          "lgb-nickel",
                                          "lgb",
                                          "lima-h0-nem120",
                                          "lionel-fastrack",
                                          "maerklin-h0-alpha",
                                          "maerklin-h0-c",
                                          "maerklin-h0-k",
                                          "maerklin-h0-m",
                                          "maerklin-spur-1",
                                          "maerklin-z",
                                          "mein-gleis",
                                          "minitrains-h0e",
                                          "minitrix-betonschwellen",
                                          "minitrix",
                                          "peco-0-streamline",
                                          "peco-009-setrack",
                                          "peco-h0-code-83-us",
                                          "peco-h0-finescale",
                                          "peco-h0-setrack",
                                          "peco-h0-streamline",
                                          "peco-h0m",
                                          "peco-hon3",
                                          "peco-n-finescale",
                                          "peco-n-setrack",
                                          "peco-n-streamline",
                                          "piko-a-bettung",
                                          "piko-a",
                                          "piko-g",
                                          "roco-geoline",
                                          "roco-h0e",
                                          "roco-line-h0",
                                          "roco-n",
                                          "roco-tt",
                                          "rocoline-h0-mit-bettung",
                                          "rokuhan-z",
                                          "tillig-h0-elite-code-83",
                                          "tillig-h0-standard",
                                          "tillig-h0e",
                                          "tillig-h0m",
                                          "tillig-tram-h0",
                                          "tillig-tram-h0m",
                                          "tillig-tt-bettungsgleis-braun",
                                          "tillig-tt-bettungsgleis",
                                          "tillig-tt-modellgleis",
                                          "tillig-tt-standard",
                                          "trix-express-h0",
                                          "trix-h0-c",
                                          "trix-international-h0",
                                          "viessmann-carmotion-h0"};
    // Guards the list above against a slip in editing, before it is used to judge the library.
    ASSERT_EQ(ids.size(), 72u);

    // Resolving the catalogue alone must succeed outright, not by fallback.
    auto resolved = Library::resolve(Library::parse_builtin());
    ASSERT_TRUE(resolved.ok()) << resolved.error().text();

    const Library &lib = catalogue();
    std::vector<std::string> got;
    std::set<std::string> names;
    for (const SystemFile &s : lib.systems()) {
        got.push_back(s.id);
        EXPECT_EQ(s.format_version, 1u) << s.id;
        // insert() reports false in its second member when the name is already in the set, so a
        // repeated system name fails at the later of the two files.
        EXPECT_TRUE(names.insert(s.system).second)
            << s.id << ": system name " << s.system << " used twice";
        // Every system is found by its own name.
        EXPECT_EQ(lib.system(s.system), &s) << s.id;
    }
    // Comparing whole vectors catches a missing, an extra and a misplaced system alike.
    EXPECT_EQ(got, ids);
}

TEST(CatalogueSystems, InheritedValuesAndImporterCodes) {
    const Library &lib = catalogue();
    struct Height {
        const char *system;
        double mm;
    };
    // The heights are compared exactly, with no tolerance. That works because values such as 5.5
    // and 11.0 have exact binary forms and are expected to come through unchanged.
    for (const Height &h : {Height{"Trix H0 C", 11.0}, Height{"Maerklin H0 K", 5.5},
                            Height{"Car system H0", 0.0}, Height{"Roco N", 11.0}})
        EXPECT_EQ(lib.height_mm(h.system), h.mm) << h.system;

    // The first argument picks whose naming is meant and the second is the code used there. The
    // result is a pointer that is checked before its id is read.
    const SystemFile *arnold = lib.system_known_as("anyrail", "NAR1995");
    ASSERT_NE(arnold, nullptr);
    EXPECT_EQ(arnold->id, "arnold-n");
    const SystemFile *k = lib.system_known_as("wintrack", "KGleis");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->id, "maerklin-h0-k");

    // A Märklin C number in Trix C comes from its base; a Trix number is a
    // link to the Märklin piece of the same shape.
    auto base = lib.find_part("Trix H0 C", "24188");
    // A part taken from the base reports the base as its system, although another system was
    // asked. The linked part below keeps the asked system, and only its def_system names the file
    // that holds the geometry.
    ASSERT_TRUE(base);
    EXPECT_EQ(base->system->id, "maerklin-h0-c");
    auto linked = lib.find_part("Trix H0 C", "62611");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->system->id, "trix-h0-c");
    EXPECT_EQ(linked->def_system->id, "maerklin-h0-c");
    // This compares the two def values themselves and not the geometry behind them, so the link
    // has to lead to the very same definition. An equal copy would not do.
    EXPECT_EQ(linked->def, lib.find_part("Maerklin H0 C", "24611")->def);
}

TEST(CatalogueSystems, TrackSpacingIsAStepOfTheMakersCurves) {
    const Library &lib = catalogue();
    EXPECT_EQ(lib.track_spacing_mm("Maerklin H0 C"), 77.5);
    EXPECT_EQ(lib.track_spacing_mm(" Trix H0 C "), 77.5) << "through its base, the name trimmed";
    // A known system without a spacing and an unknown name both give nullopt, so a caller cannot
    // tell the two apart from this result.
    EXPECT_EQ(lib.track_spacing_mm("Maerklin H0 M"), std::nullopt);
    EXPECT_EQ(lib.track_spacing_mm("No such system"), std::nullopt);
    // Where a file gives one, two of its plain curves lie that far apart.
    std::size_t given = 0;
    // This reads the field of each file and not the lookup through a base, because the radii it is
    // compared with are collected from the same file.
    for (const SystemFile &f : lib.systems()) {
        if (!f.track_spacing_mm)
            continue;
        ++given;
        // Only track pieces with one road made of one arc count as plain curves. Entries without a
        // definition of their own are skipped by the p.def test, which must come first because the
        // rest dereferences it.
        std::vector<double> radii;
        for (const PartEntry &p : f.parts)
            if (p.def && p.def->kind == PartKind::Track && p.def->roads.size() == 1 &&
                p.def->roads[0].segs.size() == 1)
                if (const auto *arc = std::get_if<SegArc>(&p.def->roads[0].segs[0]))
                    radii.push_back(arc->radius);
        bool step = false;
        // Each pair is tried in both orders, so the list needs no sorting. Radii of 360.0 and
        // 437.5 give 77.5 in one order and -77.5 in the other, and only the first matches a
        // spacing of 77.5. The tolerance would accept a step of 77.54 but not one of 77.56.
        for (double a : radii)
            for (double b : radii)
                step = step || std::fabs(b - a - *f.track_spacing_mm) < 0.05;
        EXPECT_TRUE(step) << f.system << ": no two curves " << *f.track_spacing_mm << " mm apart";
    }
    // Without a lower bound the loop would pass even if no file gave a spacing at all.
    EXPECT_GE(given, 10u);
}

// The difference is normalized before its sign is dropped, so that headings of 359.9 and 0.1 count
// as 0.2 apart and not 359.8. The callers rely on a result between 0 and 180, which needs
// normalize_deg to fold into -180 to 180.
double heading_gap(double a, double b) {
    return std::fabs(normalize_deg(a - b));
}

// A road must end on its point b. On rails it must also meet its connection
// points in their headings (within the 0.5° that joins facing points), or it
// kinks where the next piece joins; an inner point may be shared by roads
// that run through it in opposite directions (a transfer table's bridges),
// so there only the line must agree. A car system's guide may leave a
// junction at an angle (the servo junction's tongue), so it is exempt.
void expect_road_ends(const std::string &what, const PartDef &def, const std::vector<Road> &roads,
                      bool rails) {
    for (const Road &r : roads) {
        SCOPED_TRACE(what + " road " + r.name);
        // Both indices are checked before they are used on def.points. A failed ASSERT leaves only
        // this helper: the remaining roads of this list are skipped, while the calling test goes
        // on.
        ASSERT_LT(r.a, def.points.size());
        ASSERT_LT(r.b, def.points.size());
        const PointDef &pa = def.points[r.a];
        const PointDef &pb = def.points[r.b];
        auto end = road_end_pose(def, r);
        ASSERT_TRUE(end);
        // The end computed from the road's segments may miss the stored point by up to 0.1 mm. The
        // known parts further down are held to a tighter 0.01 mm.
        EXPECT_LE(cv::Vec2::distance(end->pos, cv::Vec2{pb.x, pb.y}), 0.1)
            << "ends at (" << end->pos.x << ", " << end->pos.y << "), point " << r.b << " is at ("
            << pb.x << ", " << pb.y << ")";
        if (!rails)
            continue;
        // Connection headings point out of the piece while a road sets off into it, hence the half
        // turn. A point heading 180 gives 180 + 180 = 360, which agrees with a road starting at 0.
        // A road without a start_heading has nothing to compare here.
        if (r.start_heading && pa.connect) {
            EXPECT_LE(heading_gap(*r.start_heading, pa.heading + 180.0), 0.5)
                << "sets off heading " << *r.start_heading << ", point " << r.a << " heads "
                << pa.heading;
        }
        const double gap = heading_gap(end->heading, pb.heading);
        // On arrival the road already runs outwards, so the headings are compared without a half
        // turn. At an inner point the gap is folded: a road arriving 179.8 degrees off gives
        // min(179.8, 0.2) = 0.2 and passes, since it lies on the same line the other way round.
        EXPECT_LE(pb.connect ? gap : std::min(gap, 180.0 - gap), 0.5)
            << "arrives heading " << end->heading << ", point " << r.b << " heads " << pb.heading;
    }
}

TEST(CatalogueParts, EveryDefinitionPassesThePartCheck) {
    const Library &lib = catalogue();
    std::size_t defs = 0;
    for (const SystemFile &s : lib.systems())
        for (const PartEntry &e : s.parts) {
            const std::string what = s.id + ":" + e.part_no;
            auto r = lib.resolve_same_as(s, e);
            // An entry may borrow its geometry, so everything below works on the resolved
            // definition and not on the entry's own def. These ASSERTs end the whole test at the
            // first unresolved part, whereas the EXPECTs after them let the loop go on.
            ASSERT_TRUE(r.ok()) << what << ": " << r.error();
            ASSERT_NE(r->def, nullptr) << what;
            EXPECT_EQ(check_part(*r->def), std::nullopt) << what;
            // The guide flag is taken from the system that owns the definition, because its
            // geometry is what gets checked, and not from the system that lists the part.
            const bool rails = !r->def_system->guide;
            expect_road_ends(what, *r->def, r->def->roads, rails);
            expect_road_ends(what + " bridge", *r->def, r->def->bridges, rails);
            ++defs;
        }
    // Ties the number of entries walked to the library's own count, so parts cannot drop out of
    // the loop unnoticed.
    EXPECT_EQ(defs, lib.part_count());
}

// One expected part: how to look it up, and then the geometry that must match it field by field.
// Roads refer to points by index, so the order of both lists matters.
struct KnownPart {
    const char *system;
    const char *part_no;
    PartKind kind;
    std::vector<PointDef> points;
    std::vector<Road> roads;
    std::vector<PositionDef> positions;
};

// Builds an expected road with its last, optional field left empty. The segments are taken by
// value and moved in.
Road road(const char *name, std::size_t a, std::size_t b, std::vector<Seg> segs) {
    return Road{name, a, b, std::move(segs), std::nullopt};
}

// The makers' nominal geometry; the end points are those of the XTrackCAD
// entries (inches × 25.4, y flipped, to 0.1 µm), which the nominal roads
// reproduce.
const std::vector<PositionDef> kTurnoutPositions = {{"straight", {0}}, {"turnout", {1}}};
// The shared first point of all the cases: at the origin, facing backwards along x, so that roads
// leave it towards positive x.
const PointDef kToe{0.0, 0.0, 180.0, true};

TEST(CatalogueParts, KnownPartsHaveTheMakersGeometry) {
    // Negative angles turn towards negative y. For an arc of radius r and angle a the end lies at
    // x = r sin a and y = -r (1 - cos a). With r = 360 and a = 30 degrees that gives 180.0 and
    // -48.2309, as in the second case. Plain track has an empty list of positions.
    const std::vector<KnownPart> cases = {
        {"Maerklin H0 C",
         "24188",
         PartKind::Track,
         {kToe, {188.3, 0.0, 0.0, true}},
         {road("straight", 0, 1, {SegStraight{188.3}})},
         {}},
        {"Maerklin H0 C",
         "24130",
         PartKind::Track,
         {kToe, {180.0, -48.2309, -30.0, true}},
         {road("curve", 0, 1, {SegArc{360.0, -30.0}})},
         {}},
        // XTrackCAD fits this turnout with a 360.98 mm arc between straights;
        // Märklin's 437.5 mm arc lands on the same end point.
        {"Maerklin H0 C",
         "24611",
         PartKind::Turnout,
         {kToe, {188.3, 0.0, 0.0, true}, {180.0375, -38.7611, -24.3, true}},
         {road("straight", 0, 1, {SegStraight{188.3}}),
          road("diverging", 0, 2, {SegArc{437.5, -24.3}})},
         kTurnoutPositions},
        {"Roco Line H0",
         "42422",
         PartKind::Track,
         {kToe, {179.0, -47.9629, -30.0, true}},
         {road("curve", 0, 1, {SegArc{358.0, -30.0}})},
         {}},
        {"Peco H0 SeTrack",
         "ST-241",
         PartKind::Turnout,
         {kToe, {168.0, 0.0, 0.0, true}, {167.6153, -33.3408, -22.5, true}},
         {road("straight", 0, 1, {SegStraight{168.0}}),
          road("diverging", 0, 2, {SegArc{438.0, -22.5}})},
         kTurnoutPositions},
        // The source's end point is 0.14 µm short of the nominal 183 mm.
        {"Tillig H0 Elite Code 83",
         "85140",
         PartKind::Track,
         {kToe, {182.9999, -49.0346, -30.0, true}},
         {road("curve", 0, 1, {SegArc{366.0, -30.0}})},
         {}},
        {"Fleischmann H0 Profigleis",
         "6120",
         PartKind::Track,
         {kToe, {210.721, -68.4674, -36.0, true}},
         {road("curve", 0, 1, {SegArc{358.5, -36.0}})},
         {}},
    };
    const Library &lib = catalogue();
    for (const KnownPart &c : cases) {
        SCOPED_TRACE(std::string(c.system) + " " + c.part_no);
        auto found = lib.find_part(c.system, c.part_no);
        ASSERT_TRUE(found);
        const PartDef &d = *found->def;
        EXPECT_EQ(d.kind, c.kind);
        // The sizes must agree first, because the loop indexes the catalogue's points by the
        // length of the expected list.
        ASSERT_EQ(d.points.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            // These comparisons are exact. The table therefore has to carry the same decimals as
            // the catalogue, and a coordinate stored there with one more digit would fail.
            EXPECT_EQ(d.points[i].x, c.points[i].x) << "point " << i;
            EXPECT_EQ(d.points[i].y, c.points[i].y) << "point " << i;
            EXPECT_EQ(d.points[i].heading, c.points[i].heading) << "point " << i;
            EXPECT_EQ(d.points[i].connect, c.points[i].connect) << "point " << i;
        }
        ASSERT_EQ(d.roads.size(), c.roads.size());
        for (std::size_t i = 0; i < c.roads.size(); ++i) {
            EXPECT_TRUE(d.roads[i] == c.roads[i]) << "road " << i << " " << d.roads[i].name;
            // The nominal road meets its point within 0.01 mm.
            auto end = road_end_pose(d, d.roads[i]);
            ASSERT_TRUE(end);
            const PointDef &p = d.points[d.roads[i].b];
            EXPECT_LE(cv::Vec2::distance(end->pos, cv::Vec2{p.x, p.y}), 0.01) << "road " << i;
        }
        EXPECT_TRUE(d.positions == c.positions);
    }
}

TEST(CatalogueKits, KitAndCarFilesRead) {
    auto files = KitCatalogue::read_builtin(builtin_kit_data().files);
    ASSERT_TRUE(files.ok()) << files.error();
    // The size is asserted before the files are indexed, and the order of the three is part of the
    // expectation.
    ASSERT_EQ(files->size(), 3u);
    EXPECT_EQ((*files)[0].maker, "Faller");
    EXPECT_EQ((*files)[1].maker, "DB");
    EXPECT_EQ((*files)[2].maker, "Märklin");
    std::set<std::string> named;
    for (const KitFile &f : *files)
        for (const Kit &k : f.kits)
            if (k.model) {
                // A kit may have no model, but two kits may not name the same one.
                EXPECT_TRUE(named.insert(*k.model).second) << *k.model << " named twice";
            }
    EXPECT_EQ(named.size(), 52u);
    // The model table holds exactly the models the kits name.
    std::set<std::string> table;
    // The table stores names without an extension while kits write them with ".glb", so it is
    // added here to make the two sets comparable. Equality works both ways: a model that no kit
    // uses fails just like a kit whose model is absent.
    for (const BuiltinModel &m : builtin_kit_data().models)
        table.insert(std::string(m.name) + ".glb");
    EXPECT_EQ(table, named);

    auto cars = CarCatalogue::build(builtin_car_files());
    ASSERT_TRUE(cars.ok()) << cars.error();
    EXPECT_EQ(cars->profiles.size(), 1u);
    EXPECT_EQ(cars->ir_modules.size(), 2u);
    EXPECT_EQ(cars->vehicles.size(), 3u);
}

// Finds the table entry for a model name as a kit writes it, by dropping a trailing ".glb" and
// scanning the table. A name without the extension works too. The result is null when nothing
// matches, so callers check it before use.
const BuiltinModel *model_named(std::string_view model) {
    if (model.ends_with(".glb"))
        model.remove_suffix(4);
    for (const BuiltinModel &m : builtin_kit_data().models)
        if (m.name == model)
            return &m;
    return nullptr;
}

// Returns the first node with this name, or null. The pointer goes into m.nodes, so it is valid
// only while the model lives and its node list is not changed.
const tinygltf::Node *node_named(const tinygltf::Model &m, const std::string &name) {
    auto it = std::find_if(m.nodes.begin(), m.nodes.end(),
                           [&](const tinygltf::Node &n) { return n.name == name; });
    return it == m.nodes.end() ? nullptr : &*it;
}

// Looks only at the mesh attached directly to this node, not at its children. tinygltf uses -1 for
// an absent mesh or material, so each index is tested against zero and the list size before use,
// and a bad one simply counts as no match.
bool node_has_material(const tinygltf::Model &m, const tinygltf::Node &n,
                       const std::string &material) {
    if (n.mesh < 0 || static_cast<std::size_t>(n.mesh) >= m.meshes.size())
        return false;
    for (const tinygltf::Primitive &p : m.meshes[static_cast<std::size_t>(n.mesh)].primitives)
        if (p.material >= 0 && static_cast<std::size_t>(p.material) < m.materials.size() &&
            m.materials[static_cast<std::size_t>(p.material)].name == material)
            return true;
    return false;
}

TEST(CatalogueKits, EveryModelIsGltf2WithTheNodesItsKitMoves) {
    auto files = KitCatalogue::read_builtin(builtin_kit_data().files);
    ASSERT_TRUE(files.ok()) << files.error();
    for (const KitFile &f : *files)
        for (const Kit &k : f.kits) {
            if (!k.model)
                continue;
            SCOPED_TRACE(*k.model);
            const BuiltinModel *bm = model_named(*k.model);
            ASSERT_NE(bm, nullptr);
            // A binary glTF file begins with these four bytes. Checking them first gives a plainer
            // failure than a loader error would.
            ASSERT_EQ(bm->glb.substr(0, 4), "glTF");

            tinygltf::TinyGLTF loader;
            tinygltf::Model m;
            std::string err, warn;
            const bool ok = loader.LoadBinaryFromMemory(
                &m, &err, &warn, reinterpret_cast<const unsigned char *>(bm->glb.data()),
                static_cast<unsigned int>(bm->glb.size()));
            ASSERT_TRUE(ok) << err;
            EXPECT_EQ(err, "");
            // A model that loads but draws a warning from the loader also fails.
            EXPECT_EQ(warn, "");
            EXPECT_EQ(m.asset.version, "2.0");
            EXPECT_FALSE(m.meshes.empty());
            // A missing animated node is only reported, so the others are still checked. For lamps
            // the node is dereferenced right afterwards, which is why that check is an ASSERT.
            for (const Animated &a : k.animation)
                EXPECT_NE(node_named(m, a.node), nullptr) << "animated node " << a.node;
            for (const Lamp &l : k.lamps) {
                const tinygltf::Node *n = node_named(m, l.node);
                ASSERT_NE(n, nullptr) << "lamp node " << l.node;
                EXPECT_TRUE(node_has_material(m, *n, l.material))
                    << l.node << " has no " << l.material;
            }
        }
}

// Reads four bytes with the highest first, the order PNG uses: 00 00 00 0D gives 13. The cast to
// unsigned char matters where char is signed, as a byte of 0x90 would otherwise be sign-extended
// and overwrite the higher bits. The caller must make sure that at + 4 does not exceed the size.
std::uint32_t be32(std::string_view s, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

TEST(CatalogueKits, EveryPreviewIsAWholePng) {
    const std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    // The explicit length is needed because the text starts with zero bytes, at which a plain
    // literal would end. The twelve bytes are a zero length, the type IEND and the checksum, which
    // is constant since the chunk carries no data.
    const std::string_view iend("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    // Together with the set comparison in the kit test, this count also rules out duplicates in
    // the table: 52 entries yield 52 different names.
    ASSERT_EQ(builtin_kit_data().models.size(), 52u);
    for (const BuiltinModel &m : builtin_kit_data().models) {
        SCOPED_TRACE(std::string(m.name));
        const std::string_view png = m.png;
        // The smallest size that holds the signature (8), the IHDR chunk (4 length, 4 type, 13
        // data, 4 checksum) and the closing chunk (12). It also keeps the fixed offsets below
        // inside the data and stops size() - 12 from wrapping around.
        ASSERT_GE(png.size(), 8u + 25u + 12u);
        EXPECT_EQ(png.substr(0, 8), signature);
        // The first chunk is a 13-byte IHDR with a picture that is not empty.
        EXPECT_EQ(be32(png, 8), 13u);
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        // The IHDR data begins at 8 + 4 + 4 = 16 with the width, followed by the height at 20.
        EXPECT_GT(be32(png, 16), 0u);
        EXPECT_GT(be32(png, 20), 0u);
        // The closing chunk must be the very last bytes, so a picture that is cut short fails, and
        // so does one with anything after its end.
        EXPECT_EQ(png.substr(png.size() - 12), iend);
    }
}

} // namespace
