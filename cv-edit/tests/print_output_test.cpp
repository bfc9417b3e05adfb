// The PDF and PNG as readers see them: poppler's tools for the PDF, libpng
// for the pictures.
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <png.h>

#include "cv/edit/print.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/layout.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/testing/track.hpp"
#include "print_fixtures.hpp"
#include "print/render.hpp"
#include "render_query.hpp"

namespace cv {
namespace {

using test::count;
using test::one_to_one_a4_portrait;
using test::plan_1000_by_500;

using edit::PrintOptions;

// Collects what the command writes to its standard output; standard error is not caught. A pipe
// that cannot be opened gives an empty string, and the exit status is dropped, so a caller learns
// of a failed tool only by missing the text or file it expects.
std::string run(const std::string &command) {
    std::string out;
    FILE *p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    std::array<char, 4096> buf{};
    // fread may fill only part of the buffer, so just the n bytes read are appended. A read of 0
    // bytes ends the loop.
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;)
        out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

// A PDF written to a directory of its own so that command line tools can open it. dir must stay
// declared before file, because members are initialised in that order and file is built from dir's
// path.
struct Pdf {
    test::TempDir dir{"cv-print"};
    std::filesystem::path file;
    explicit Pdf(const std::string &bytes) : file(dir.path() / "plan.pdf") {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // info() or fonts() starts a tool on the file.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // Naming a last page makes pdfinfo print a size line for each page instead of one for the
    // first. 1000 is just more than these documents have.
    std::string info() const { return run("pdfinfo -l 1000 " + file.string()); }
    std::string fonts() const { return run("pdffonts " + file.string()); }
};

// Pixels row by row from the top, four bytes each, with no padding between rows. A picture that
// could not be decoded has width 0 and no bytes. at() checks no bounds: x must be below width and
// y below height.
struct Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    std::array<std::uint8_t, 4> at(std::uint32_t x, std::uint32_t y) const {
        // In a picture 920 wide, pixel (160, 160) starts at byte (160 × 920 + 160) × 4 = 589440. y
        // is widened first so that the product is not worked out in 32 bits.
        const std::size_t i = (std::size_t{y} * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

// Uses libpng's simplified reader in its two steps: the first reads the header and fills in the
// size, the second writes the pixels. Either one failing gives the empty Picture, which a caller
// sees as width 0.
Picture decode(const std::string &png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return {};
    // The format has to be set between the two steps: PNG_IMAGE_SIZE works out the buffer from it,
    // and the second step converts to it whatever the file holds.
    image.format = PNG_FORMAT_RGBA;
    Picture p{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr))
        return {};
    return p;
}

// Opaque colours that the tests compare exactly, so a sampled pixel must lie well inside its
// shape, where no smoothed edge mixes in the colour beside it.
constexpr std::array<std::uint8_t, 4> kWhite{255, 255, 255, 255}, kBoard{0xf5, 0xef, 0xe2, 255},
    kTrack{0x34, 0x49, 0x5e, 255};

TEST(PrintPdf, PagesAtOneToOneOnA4) {
    const Layout l = plan_1000_by_500();
    PrintOptions o = one_to_one_a4_portrait();
    // With empty pages kept, the whole grid prints. A page is 190 × 269 mm and steps by 180 × 259
    // mm, so a plan of 1000 × 500 mm takes 6 columns (900 + 190 reaches 1090) and 2 rows (259 +
    // 269 reaches 528).
    o.skip_empty = false;
    auto bytes = edit::print::pages_pdf(l, o);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    const Pdf pdf(*bytes);
    const std::string info = pdf.info();
    // The key page and the twelve pages A1 … F2, each an A4 sheet.
    EXPECT_NE(info.find("Pages:           13"), std::string::npos) << info;
    EXPECT_NE(info.find("Page   13 size:  595.276 x 841.89 pts (A4)"), std::string::npos) << info;
    const std::string fonts = pdf.fonts();
    EXPECT_NE(fonts.find("Liberation"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(" no  "), std::string::npos) << fonts; // every font embedded
    // A printed page is not blank: poppler draws the dark track on page 2.
    run("pdftoppm -f 2 -l 2 -r 20 -png -singlefile " + pdf.file.string() + " " + (pdf.dir.path() / "page").string());
    // -singlefile keeps the page number out of the name, so the tool writes page.png.
    std::ifstream in(pdf.dir.path() / "page.png", std::ios::binary);
    const Picture page = decode(std::string(std::istreambuf_iterator<char>(in), {}));
    // At 20 dpi an A4 page is about 165 pixels wide. A tool that failed or a file that did not
    // decode gives width 0 and stops here.
    ASSERT_GT(page.width, 100u);
    std::uint8_t darkest = 255;
    // Looks at the red byte of each pixel only. That is enough to tell track from paper: 0x34 is
    // 52, white is 255.
    for (std::size_t i = 0; i < page.rgba.size(); i += 4)
        darkest = std::min(darkest, page.rgba[i]);
    EXPECT_LT(darkest, 128);

    // One printed page: no key page.
    o.skip_empty = true;
    // Cells are column, then row, counted from 0. These are B1 to F1 and F2; A2 to E2 are skipped
    // as empty, which leaves A1 alone.
    o.left_out = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 1}};
    auto one = edit::print::pages_pdf(l, o);
    ASSERT_TRUE(one.ok()) << one.error();
    // The line break in the text keeps a count such as 13 from passing as 1.
    EXPECT_NE(Pdf(*one).info().find("Pages:           1\n"), std::string::npos);
}

TEST(PrintPdf, RefusesWhatCannotBePrinted) {
    const Layout l = plan_1000_by_500();
    PrintOptions o = one_to_one_a4_portrait();
    // The seven pages with track on them. The other five are skipped as empty by default, so
    // nothing is left.
    o.left_out = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 1}};
    EXPECT_EQ(edit::print::pages_pdf(l, o).error(), "no page to print: every page is empty or left out");

    // One stray node 10 km out at 1:1.
    Layout stray = l;
    // The plan is now 10,000,100 mm wide. One page covers 190 mm and each further one 180 mm, so
    // the remaining 9,999,910 mm need 55,556 more columns: 55,557 in all.
    test::add_straight(stray, "far", "x", "y", {10'000'000, 0}, {10'000'100, 0});
    EXPECT_EQ(edit::print::pages_pdf(stray, o).error(),
              "the plan needs 55557 × 2 pages at 1:1, more than 10000: choose a larger scale or move what lies far "
              "out");
    EXPECT_EQ(edit::print::pages(stray, o).error(), edit::print::pages_pdf(stray, o).error());
    EXPECT_EQ(edit::print::key_page_svg(stray, o).error(), edit::print::pages_pdf(stray, o).error());
    // With the same cells left out, listing the pages still succeeds: only printing them fails for
    // want of a page.
    ASSERT_TRUE(edit::print::pages(l, o).ok());

    // An arc of 100 km sampled every 3 mm, two hundred times over.
    Layout heavy;
    for (int i = 0; i < 200; ++i)
        heavy.edges.push_back(test::arc("a" + std::to_string(i), "p", "q", {0, 0}, 0, 100'000'000, 60));
    // 200 arcs of 100,001 points each. The pages, the picture and the single sheet must all refuse
    // with this same text.
    const std::string too_much = "the plan has too much track to draw: 20000200 points";
    EXPECT_EQ(edit::print::pages_pdf(heavy, PrintOptions{}).error(), too_much);
    EXPECT_EQ(edit::print::plan_png(heavy, 1, true).error(), too_much);
    // A named variable, because plan_pdf can write the sheet's size back into the paper it is
    // given.
    edit::Paper a4;
    EXPECT_EQ(edit::print::plan_pdf(heavy, a4, false).error(), too_much);

    EXPECT_FALSE(edit::print::pdf_from_svgs({"<svg"}).ok());
}

// Sheets are read ahead of the one being drawn, on other threads: the first
// sheet the parser refuses still ends the document, however the reading
// runs.
TEST(PrintPdf, FirstRefusedSheetEndsTheDocument) {
    const std::string ok = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm"/>)";
    const std::string unclosed = "<svg";
    const std::string mismatched = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm"><g></svg>)";
    // The reference error comes from a bad sheet at index 1 and is compared below with one at
    // index 12, so the text must not depend on the sheet's position.
    const std::string first_error = edit::print::pdf_from_svgs({ok, unclosed}).error();
    // If both bad sheets gave the same error, the comparisons below could not tell which of them
    // ended the document.
    ASSERT_NE(first_error, edit::print::pdf_from_svgs({ok, mismatched}).error());
    std::vector<std::string> sheets(40, ok);
    EXPECT_TRUE(edit::print::pdf_from_svgs(sheets).ok());
    sheets[12] = unclosed;
    sheets[30] = mismatched;
    // Repeated because the threads may read the sheets in a different order each time; sheet 30
    // must not get its error in first.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(edit::print::pdf_from_svgs(sheets).error(), first_error);
    // With sheet 12 mended, the document must end with the error of sheet 30 instead.
    sheets[12] = ok;
    EXPECT_NE(edit::print::pdf_from_svgs(sheets).error(), first_error);
}

// The PDF without the date cairo stamps on it.
std::string undated(std::string pdf) {
    // Two documents made one after the other can differ in the second they were made. The cut
    // stops before the closing bracket, and a PDF without the mark comes back unchanged.
    const std::size_t at = pdf.find("/CreationDate (D:");
    if (at != std::string::npos)
        pdf.erase(at, pdf.find(')', at) - at);
    return pdf;
}

// Pieces of every shape on a 170 × 120 mm pitch, so that at 1:1 and at 1:2
// many lie across a page's edge or just outside it, with their part
// numbers, open ends, gaps and sensors.
Layout pieces_across_page_edges() {
    Layout l;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        // Eight to a row in five rows: piece 13 stands in column 5 of row 1, at (850, 120).
        const Vec2 at{static_cast<double>(i % 8) * 170, static_cast<double>(i / 8) * 120};
        Edge &e = i % 3 == 1 ? test::add_arc(l, "e" + n, "a" + n, "b" + n, at, 20, 400, 21)
                             : test::add_straight(l, "e" + n, "a" + n, "b" + n, at,
                                                  {at.x + 150, at.y + 30});
        if (i % 3 == 2) { // a sharp corner, which the rails' offsets cut far out
            // The corner replaces the straight but keeps its two ends, so the nodes already added
            // still fit.
            e.geometry = Polyline{{at, {at.x + 75, at.y + 60}, {at.x + 150, at.y + 30}}};
            // The bent path is longer than the straight it replaces, about 176.8 mm instead of
            // 153, so the stored length has to be worked out again.
            e.length_mm = length(e.geometry);
        }
        e.source = {static_cast<std::size_t>(i), i % 4 ? "24188" : "WWW-long-part-number",
                    std::nullopt, ""};
        l.track_ends.push_back({e.a, false});
        if (i % 5 == 0)
            l.gaps.push_back({"g" + n, e.id, 5, Rail::both});
        if (i % 5 == 1) {
            PointSensor sensor;
            sensor.id = "p" + n;
            sensor.edge = e.id;
            // Near the far end: a straight here is about 153 mm long.
            sensor.offset_mm = 140;
            l.point_sensors.push_back(std::move(sensor));
        }
    }
    return l;
}

// A grid's pages hold only what reaches them: every page prints as its
// whole sheet, all of the plan drawn on it, prints.
TEST(PrintPdf, PagesPrintAsTheirWholeSheets) {
    const Layout l = pieces_across_page_edges();
    PrintOptions one_to_one = one_to_one_a4_portrait();
    PrintOptions at_2;
    at_2.mode = edit::PrintRatio{2};
    // The offset moves the grid against the plan, so the page edges cut other pieces at other
    // places than in the first case.
    at_2.offset = {-37, 13};
    for (PrintOptions o : {one_to_one, at_2}) {
        // pages lists empty pages too, so they must also be printed, or the two documents would
        // differ in page count.
        o.skip_empty = false;
        auto pages = edit::print::pages(l, o);
        ASSERT_TRUE(pages.ok()) << pages.error();
        ASSERT_GT(pages->size(), 4u);
        // pages_pdf puts the key page in front when it prints more than one page, so the document
        // built by hand must start with it as well.
        std::vector<std::string> whole{*edit::print::key_page_svg(l, o)};
        for (const edit::PrintPage &p : *pages)
            whole.push_back(edit::print::page_svg(l, o, p));
        auto printed = edit::print::pages_pdf(l, o);
        auto expected = edit::print::pdf_from_svgs(whole);
        ASSERT_TRUE(printed.ok()) << printed.error();
        ASSERT_TRUE(expected.ok()) << expected.error();
        EXPECT_EQ(undated(*printed), undated(*expected)) << pages->size() << " pages";
    }
}

TEST(PrintPdf, OneToOneOnOneSheetSizesTheSheet) {
    Layout l;
    test::add_straight(l, "e1", "a", "b", {0, 0}, {1000, 600});
    // A sheet of no size, which plan_pdf fills in: 1000 mm plus 30 on either side is 1060, and 600
    // plus the same 60 and 8 more is 668.
    edit::Paper paper = edit::Paper::sheet(0, 0);
    auto bytes = edit::print::plan_pdf(l, paper, true);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(paper, edit::Paper::sheet(1060, 668));
    // 1060 × 668 mm in points, not turned.
    EXPECT_NE(Pdf(*bytes).info().find("size:  3004.72 x 1893.54 pts"), std::string::npos) << Pdf(*bytes).info();
}

TEST(PrintPng, SizesAndColours) {
    auto empty = edit::print::plan_png(Layout{}, 1, true);
    ASSERT_TRUE(empty.ok()) << empty.error();
    const Picture e = decode(*empty);
    EXPECT_EQ(e.width, 160u);
    EXPECT_EQ(e.height, 160u);
    EXPECT_EQ(e.at(0, 0), kWhite);
    EXPECT_EQ(e.at(159, 159), kWhite);

    Layout l;
    l.boards.push_back(Board{});
    l.boards.back().outline = {{0, 0}, {400, 0}, {400, 200}, {0, 200}};
    test::add_straight(l, "e1", "a", "b", {100, 100}, {300, 100});
    // At 2 px/mm with a border of 30 mm all round: (400 + 60) × 2 = 920 by (200 + 60) × 2 = 520. A
    // plan point (x, y) is therefore found at pixel 2 × (30 + x), 2 × (30 + y).
    auto png = edit::print::plan_png(l, 2, false);
    ASSERT_TRUE(png.ok()) << png.error();
    const Picture p = decode(*png);
    EXPECT_EQ(p.width, 920u);
    EXPECT_EQ(p.height, 520u);
    EXPECT_EQ(p.at(0, 0), kWhite);
    EXPECT_EQ(p.at(2 * (30 + 50), 2 * (30 + 50)), kBoard);
    EXPECT_EQ(p.at(2 * (30 + 200), 2 * (30 + 100)), kTrack);

    // A density of 0 still gives a picture.
    const Picture dot = decode(*edit::print::plan_png(Layout{}, 0, true));
    EXPECT_EQ(dot.width, 1u);
    EXPECT_EQ(dot.height, 1u);
}

TEST(PrintPng, LargePlansAreScaledDownAndWideOnesTiled) {
    // 20 × 10 m at 4 px/mm would be 3.2 billion pixels.
    Layout big;
    big.boards.push_back(Board{});
    big.boards.back().outline = {{0, 0}, {20000, 0}, {20000, 10000}, {0, 10000}};
    PlanSvgOptions o;
    // With its border the plan is 20,060 × 10,060 mm. The limit of 40 million pixels brings the
    // density down to about 0.4452 px/mm, giving 8931 × 4479. Each side is rounded, so the
    // product, 40,001,949, may pass the limit slightly.
    auto plan = edit::render::png_plan(edit::plan_svg(big, o), 4, 40'000'000);
    ASSERT_TRUE(plan.ok()) << plan.error();
    EXPECT_EQ(plan->size.width, 8931u);
    EXPECT_EQ(plan->size.height, 4479u);

    // 40 m of track at 1 px/mm is wider than one cairo surface can be.
    Layout wide;
    test::add_straight(wide, "e1", "a", "b", {0, 0}, {40000, 0});
    auto png = edit::print::plan_png(wide, 1, false);
    ASSERT_TRUE(png.ok()) << png.error();
    const Picture p = decode(*png);
    EXPECT_EQ(p.width, 40060u);
    EXPECT_EQ(p.height, 60u);
    // 32767 and 32768 lie on either side of the widest surface cairo allows, so a gap or shift
    // between tiles there would show. The track ends at pixel 40030, just past the last sample.
    for (std::uint32_t x : {100u, 32000u, 32767u, 32768u, 39990u})
        EXPECT_EQ(p.at(x, 30), kTrack) << x;
    EXPECT_EQ(p.at(40059, 0), kWhite);
}

// An answer without a picture, such as an error, gives the empty Picture, whose width of 0 then
// fails the caller's comparison.
Picture from_base64(const json::Value &answer) {
    const json::Value *b = answer.find("png_base64");
    if (!b || !b->is_string())
        return {};
    const std::string &text = b->as_string();
    // Four characters make three bytes, and EVP_DecodeBlock writes the bytes for the padding too,
    // so the buffer needs the full three quarters.
    std::string bytes(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(bytes.data()),
                                  reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
    if (n < 0)
        return {};
    return decode(bytes); // the padding's zero bytes trail the PNG's end
}

TEST(PrintPng, ATrackWhosePathPassesTenMegabytesIsDrawn) {
    // 8 m in 800,000 points: its path data alone is over 10 MB.
    Polyline line;
    for (std::size_t i = 0; i < 800'000; ++i)
        line.points.push_back({static_cast<double>(i) * 0.01, 0});
    Layout l;
    l.edges.push_back(test::edge("e1", "a", "b", line));
    auto png = edit::print::plan_png(l, 1, false);
    ASSERT_TRUE(png.ok()) << png.error();
    // The last point lies at 7999.99 mm; with the two borders of 30 mm that rounds to 8060 pixels.
    // Pixel 4030 is 4000 mm along, about the middle.
    const Picture p = decode(*png);
    EXPECT_EQ(p.width, 8060u);
    EXPECT_EQ(p.at(4030, 30), kTrack);
}

TEST(RenderQuery, DensityIsClampedAndLabelsFollowTheArgument) {
    const Layout l = plan_1000_by_500();
    const auto width_at = [&l](const char *args) {
        return from_base64(edit::render_query(l, *json::parse(args))).width;
    };
    // 1060 mm across at 0.5, 4 and 0.1 px/mm.
    EXPECT_EQ(width_at("{}"), 530u);
    // A density given as a string is ignored and the default of 0.5 applies. Numbers out of range
    // are pulled to the nearest bound: 10 counts as 4, and 0 and -3 as 0.1.
    EXPECT_EQ(width_at(R"({"px_per_mm": "2"})"), 530u);
    EXPECT_EQ(width_at(R"({"px_per_mm": 10})"), 4240u);
    EXPECT_EQ(width_at(R"({"px_per_mm": 0})"), 106u);
    EXPECT_EQ(width_at(R"({"px_per_mm": -3})"), 106u);
    // Both pictures have the same size, so the pixels are compared. This needs a plan with a part
    // number, which the fixture gives its first edge.
    EXPECT_NE(from_base64(edit::render_query(l, *json::parse(R"({"part_numbers": false})"))).rgba,
              from_base64(edit::render_query(l, *json::parse(R"({"part_numbers": true})"))).rgba);

    // Base64 turns 9 MiB into exactly 12 MiB, which is still allowed. Three bytes more add four
    // characters and go over.
    EXPECT_FALSE(edit::picture_too_large(9 << 20));
    EXPECT_EQ(edit::picture_too_large((9 << 20) + 3),
              "the picture takes 12.0 MB, more than an answer carries: ask for fewer px_per_mm");
}

} // namespace
} // namespace cv
