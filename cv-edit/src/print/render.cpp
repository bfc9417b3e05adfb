#include "print/render.hpp"

#include <algorithm>
#include <cmath>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fmt/format.h>
#include <fontconfig/fontconfig.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>
#include <png.h>

namespace cv::edit::render {

namespace {

// librsvg finds its fonts through fontconfig; loading the system's font
// list takes a moment, so it is done once and shared by every document.
void fonts_once() {
    static std::once_flag once;
    std::call_once(once, [] { FcInit(); });
}

struct HandleFree {
    void operator()(RsvgHandle *h) const { g_object_unref(h); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleFree>;

struct SurfaceFree {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

struct ContextFree {
    void operator()(cairo_t *c) const { cairo_destroy(c); }
};
using Context = std::unique_ptr<cairo_t, ContextFree>;

std::string take_message(GError *err, std::string_view fallback) {
    std::string m = err && err->message ? err->message : std::string(fallback);
    if (err)
        g_error_free(err);
    return m;
}

struct Parsed {
    Handle handle;
    double width_px = 0;
    double height_px = 0;
};

Result<Parsed> parse(std::string_view svg) {
    fonts_once();
    GError *err = nullptr;
    // Unlimited: the SVG is this program's own drawing, whose texts are
    // escaped, and a long track's path passes the XML parser's 10 MB cap on
    // one element. Its size is bounded by the drawing's point limit.
    GInputStream *in = g_memory_input_stream_new_from_data(svg.data(), static_cast<gssize>(svg.size()), nullptr);
    Handle h(rsvg_handle_new_from_stream_sync(in, nullptr, RSVG_HANDLE_FLAG_UNLIMITED, nullptr, &err));
    g_object_unref(in);
    if (!h)
        return fail(take_message(err, "the SVG cannot be read"));
    rsvg_handle_set_dpi(h.get(), 96);
    double w = 0, hh = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h.get(), &w, &hh))
        return fail("the SVG has no width and height");
    return Parsed{std::move(h), w, hh};
}

// Reading a sheet takes about as long as drawing it and writing it into the
// PDF; the drawing needs the one PDF surface, the reading does not. The
// sheets after the first are read on worker threads a few pages ahead of the
// one being drawn and taken in order, so that the document and its first
// failing sheet stay as they were when read one by one. Freeing a drawn
// sheet takes a few percent of its time: the workers free them too.
class ParseAhead {
public:
    using SvgOf = std::function<std::string_view(std::size_t)>;

    // Reads sheets 1 … count - 1; the caller has read sheet 0 itself, which
    // sets up the parser's process-wide state before any worker starts.
    ParseAhead(std::size_t count, SvgOf svg_of) : count_(count), svg_of_(std::move(svg_of)), slots_(count) {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned workers = count > 2 && cores > 1 ? std::min(kWorkers, cores - 1) : 0;
        try {
            for (unsigned w = 0; w < workers; ++w)
                workers_.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
            // Fewer threads than asked: `take` reads what no worker claims.
        }
    }
    ParseAhead(const ParseAhead &) = delete;
    ParseAhead &operator=(const ParseAhead &) = delete;
    ~ParseAhead() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        room_.notify_all();
        for (std::thread &t : workers_)
            t.join();
    }

    // A sheet drawn, to free on a worker.
    void discard(Parsed p) {
        if (workers_.empty())
            return;
        std::lock_guard lock(mutex_);
        try {
            drawn_.push_back(std::move(p));
        } catch (const std::bad_alloc &) {
            return; // freed here
        }
        room_.notify_one();
    }

    // Sheet i, read; sheets are taken in ascending order from 1.
    Result<Parsed> take(std::size_t i) {
        std::unique_lock lock(mutex_);
        taken_ = i;
        room_.notify_all();
        if (next_ <= i) {
            next_ = i + 1;
            lock.unlock();
            return read(i);
        }
        ready_.wait(lock, [&] { return slots_[i].has_value(); });
        Result<Parsed> p = std::move(*slots_[i]);
        slots_[i].reset();
        return p;
    }

private:
    // Two readers keep ahead of the drawing; more would only hold more
    // parsed sheets, each far larger than its text.
    static constexpr unsigned kWorkers = 2;
    static constexpr std::size_t kWindow = 8;

    Result<Parsed> read(std::size_t i) {
        try {
            return parse(svg_of_(i));
        } catch (const std::bad_alloc &) {
            return fail("out of memory reading a sheet");
        }
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            room_.wait(lock, [&] {
                return stop_ || !drawn_.empty() || (next_ < count_ && next_ < taken_ + kWindow);
            });
            if (!drawn_.empty()) {
                Parsed p = std::move(drawn_.back());
                drawn_.pop_back();
                lock.unlock();
                p = {};
                lock.lock();
                continue;
            }
            if (stop_)
                return;
            const std::size_t i = next_++;
            lock.unlock();
            Result<Parsed> p = read(i);
            lock.lock();
            slots_[i].emplace(std::move(p));
            ready_.notify_all();
        }
    }

    const std::size_t count_;
    const SvgOf svg_of_;
    std::mutex mutex_;
    std::condition_variable room_;  // a sheet was taken, or the end
    std::condition_variable ready_; // a sheet was read
    std::vector<std::optional<Result<Parsed>>> slots_;
    std::size_t next_ = 1;  // the first sheet no one reads yet
    std::size_t taken_ = 0; // the sheet being drawn
    std::vector<Parsed> drawn_; // to free
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

Status draw(const Parsed &p, cairo_t *cr) {
    GError *err = nullptr;
    const RsvgRectangle viewport{0, 0, p.width_px, p.height_px};
    if (!rsvg_handle_render_document(p.handle.get(), cr, &viewport, &err))
        return fail(take_message(err, "the SVG cannot be drawn"));
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        return fail(cairo_status_to_string(cairo_status(cr)));
    return {};
}

cairo_status_t append_bytes(void *closure, const unsigned char *data, unsigned int length) {
    auto *out = static_cast<std::string *>(closure);
    try {
        out->append(reinterpret_cast<const char *>(data), length);
    } catch (const std::bad_alloc &) {
        return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
}

constexpr double kPointsPerPx = 72.0 / 96.0;
constexpr double kPxPerMm = 3.7795277;
// cairo's image surfaces hold at most this many pixels a side.
constexpr std::uint32_t kMaxSide = 32767;

std::uint32_t side(double v) {
    if (!(v > 0))
        return 1;
    const double c = std::ceil(v);
    return c >= 4294967295.0 ? UINT32_MAX : std::max<std::uint32_t>(1, static_cast<std::uint32_t>(c));
}

PngPlan plan_of(const Parsed &p, float px_per_mm, double max_pixels) {
    float k = px_per_mm / static_cast<float>(kPxPerMm);
    const double product = (p.width_px * k) * (p.height_px * k);
    double scale = k;
    if (product > max_pixels)
        scale = k * std::sqrt(max_pixels / product);
    return {{side(p.width_px * scale), side(p.height_px * scale)}, scale};
}

// Premultiplied native-endian ARGB, as cairo keeps it, to straight RGBA bytes.
void unpremultiply(unsigned char *px, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, px += 4) {
        std::uint32_t v;
        std::memcpy(&v, px, 4);
        const std::uint32_t a = v >> 24;
        std::uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
        if (a != 0 && a != 255) {
            r = (r * 255 + a / 2) / a;
            g = (g * 255 + a / 2) / a;
            b = (b * 255 + a / 2) / a;
        }
        px[0] = static_cast<unsigned char>(std::min<std::uint32_t>(r, 255));
        px[1] = static_cast<unsigned char>(std::min<std::uint32_t>(g, 255));
        px[2] = static_cast<unsigned char>(std::min<std::uint32_t>(b, 255));
        px[3] = static_cast<unsigned char>(a);
    }
}

Result<std::string> encode_png(const unsigned char *rgba, std::uint32_t width, std::uint32_t height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    char *buffer = nullptr;
    std::size_t size = 0;
    FILE *f = open_memstream(&buffer, &size);
    if (!f)
        return fail("image too large");
    const int ok = png_image_write_to_stdio(&image, f, 0, rgba, 0, nullptr);
    std::fclose(f);
    std::unique_ptr<char, decltype(&std::free)> owned(buffer, &std::free);
    if (!ok) {
        std::string m = image.message;
        png_image_free(&image);
        return fail(m.empty() ? std::string("the PNG cannot be written") : m);
    }
    return std::string(buffer, size);
}

struct PatternFree {
    void operator()(cairo_pattern_t *p) const { cairo_pattern_destroy(p); }
};
using Pattern = std::unique_ptr<cairo_pattern_t, PatternFree>;

// One PDF page per entry: `before(i, surface)` while the page is still
// blank, then the SVG `svg_of(i)` drawn and `over(i, cr)` on top with the
// page's CSS px as units.
template <class Before, class SvgOf, class Over>
Result<std::string> pdf_pages(std::size_t count, Before before, SvgOf svg_of, Over over) {
    if (count == 0)
        return fail("no page to print");
    // Parsed a few at a time: a parsed sheet holds far more than its text,
    // and a plan at 1:1 runs to hundreds of sheets.
    auto first = parse(svg_of(0));
    if (!first.ok())
        return std::move(first).take_error();
    std::string out;
    Surface surface(cairo_pdf_surface_create_for_stream(append_bytes, &out, first->width_px * kPointsPerPx,
                                                        first->height_px * kPointsPerPx));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return fail(cairo_status_to_string(cairo_surface_status(surface.get())));
    ParseAhead ahead(count, [&](std::size_t i) -> std::string_view { return svg_of(i); });
    for (std::size_t i = 0; i < count; ++i) {
        auto p = i == 0 ? std::move(first) : ahead.take(i);
        if (!p.ok())
            return std::move(p).take_error();
        CV_TRY(before(i, surface.get()));
        cairo_pdf_surface_set_size(surface.get(), p->width_px * kPointsPerPx, p->height_px * kPointsPerPx);
        Context cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), kPointsPerPx, kPointsPerPx);
        CV_TRY(draw(*p, cr.get()));
        CV_TRY(over(i, cr.get()));
        cairo_show_page(cr.get());
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            return fail(cairo_status_to_string(cairo_status(cr.get())));
        ahead.discard(std::move(*p));
    }
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return fail(cairo_status_to_string(cairo_surface_status(surface.get())));
    surface.reset();
    return out;
}

// The drawings of a document's stamps, one per distinct element, each a
// group of the PDF surface in device points with the element's origin at
// (origin, origin). The SVG renderer writes text as glyphs only onto the
// PDF surface itself (onto a recording surface it writes outlines), and a
// group's extent is the page's: a blank page is made large enough for the
// group first. The PDF surface writes a group used again as one form.
class StampDrawings {
public:
    struct Drawn {
        Pattern pattern;
        double origin_pt = 0, px_per_mm = 0;
    };

    // Draws the page's elements not drawn before; `pdf` is between pages.
    Status prepare(const std::vector<Stamp> &stamps, cairo_surface_t *pdf) {
        for (const Stamp &s : stamps) {
            if (drawn_.count(s.element))
                continue;
            // A square around the origin wide enough for every glyph.
            const double reach = std::isfinite(s.reach_mm) && s.reach_mm > 0 ? std::min(s.reach_mm, kMostStampReachMm) : 0;
            const auto half = static_cast<long>(std::ceil(reach)) + 10;
            auto parsed = parse(fmt::format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}mm\" "
                                            "height=\"{0}mm\" viewBox=\"{1} {1} {0} {0}\">{2}</svg>",
                                            2 * half, -half, s.element));
            if (!parsed.ok())
                return std::move(parsed).take_error();
            const double side_pt = parsed->width_px * kPointsPerPx;
            cairo_pdf_surface_set_size(pdf, side_pt, side_pt);
            Context cr(cairo_create(pdf));
            cairo_scale(cr.get(), kPointsPerPx, kPointsPerPx);
            cairo_push_group(cr.get());
            const Status done = draw(*parsed, cr.get());
            Drawn d;
            d.pattern.reset(cairo_pop_group(cr.get()));
            CV_TRY(done);
            if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
                return fail(cairo_status_to_string(cairo_status(cr.get())));
            d.origin_pt = side_pt / 2;
            d.px_per_mm = parsed->width_px / static_cast<double>(2 * half);
            drawn_.emplace(s.element, std::move(d));
        }
        return {};
    }

    // Paints the page's stamps, clipped; `cr` has the page's px as units.
    void paint(const StampedPage &page, cairo_t *cr) const {
        if (page.stamps.empty())
            return;
        const double k = drawn_.at(page.stamps.front().element).px_per_mm;
        const auto &[x, y, w, h] = page.clip_mm;
        cairo_save(cr);
        cairo_rectangle(cr, x * k, y * k, w * k, h * k);
        cairo_clip(cr);
        // The groups are in device points.
        cairo_identity_matrix(cr);
        for (const Stamp &s : page.stamps) {
            if (!std::isfinite(s.x_mm) || !std::isfinite(s.y_mm))
                continue;
            const Drawn &d = drawn_.at(s.element);
            cairo_surface_t *group = nullptr;
            if (cairo_pattern_get_surface(d.pattern.get(), &group) != CAIRO_STATUS_SUCCESS)
                continue;
            cairo_set_source_surface(cr, group, s.x_mm * k * kPointsPerPx - d.origin_pt,
                                     s.y_mm * k * kPointsPerPx - d.origin_pt);
            cairo_paint(cr);
        }
        cairo_restore(cr);
    }

private:
    std::unordered_map<std::string, Drawn> drawn_;
};

} // namespace

Result<std::string> pdf_from_svgs(const std::vector<std::string> &svgs) {
    return pdf_pages(
        svgs.size(), [](std::size_t, cairo_surface_t *) { return Status{}; },
        [&](std::size_t i) -> std::string_view { return svgs[i]; },
        [](std::size_t, cairo_t *) { return Status{}; });
}

Result<std::string> pdf_from_stamped(const std::vector<StampedPage> &pages) {
    StampDrawings drawings;
    return pdf_pages(
        pages.size(),
        [&](std::size_t i, cairo_surface_t *pdf) { return drawings.prepare(pages[i].stamps, pdf); },
        [&](std::size_t i) -> std::string_view { return pages[i].svg; },
        [&](std::size_t i, cairo_t *cr) -> Status {
            drawings.paint(pages[i], cr);
            if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
                return fail(cairo_status_to_string(cairo_status(cr)));
            return {};
        });
}

Result<PngPlan> png_plan(std::string_view svg, float px_per_mm, double max_pixels) {
    auto p = parse(svg);
    if (!p.ok())
        return std::move(p).take_error();
    return plan_of(*p, px_per_mm, max_pixels);
}

Result<std::string> png_from_svg(std::string_view svg, float px_per_mm, double max_pixels) {
    auto parsed = parse(svg);
    if (!parsed.ok())
        return std::move(parsed).take_error();
    const PngPlan plan = plan_of(*parsed, px_per_mm, max_pixels);
    const std::uint32_t width = plan.size.width, height = plan.size.height;
    const std::size_t stride = std::size_t{width} * 4;
    if (stride > static_cast<std::size_t>(INT_MAX) || std::size_t{height} > SIZE_MAX / stride)
        return fail("image too large");
    // Zeroed: a transparent picture that the drawing's background covers.
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[stride * height]());
    if (!pixels)
        return fail("image too large");

    // A density of 0 draws nothing: cairo cannot scale by it.
    const bool drawn = plan.scale > 0 && std::isfinite(plan.scale);
    // Tiles are views into the one picture, each within cairo's side limit
    // and its int-sized byte count.
    const std::uint32_t tile_w = std::min(width, kMaxSide);
    const std::uint32_t tile_h = static_cast<std::uint32_t>(
        std::min<std::size_t>({std::size_t{height}, kMaxSide, static_cast<std::size_t>(INT_MAX) / stride}));
    for (std::uint32_t y = 0; drawn && y < height; y += tile_h) {
        for (std::uint32_t x = 0; x < width; x += tile_w) {
            const int w = static_cast<int>(std::min(tile_w, width - x));
            const int h = static_cast<int>(std::min(tile_h, height - y));
            Surface tile(cairo_image_surface_create_for_data(pixels.get() + std::size_t{y} * stride + std::size_t{x} * 4,
                                                             CAIRO_FORMAT_ARGB32, w, h, static_cast<int>(stride)));
            if (cairo_surface_status(tile.get()) != CAIRO_STATUS_SUCCESS)
                return fail("image too large");
            Context cr(cairo_create(tile.get()));
            cairo_translate(cr.get(), -static_cast<double>(x), -static_cast<double>(y));
            cairo_scale(cr.get(), plan.scale, plan.scale);
            CV_TRY(draw(*parsed, cr.get()));
            cr.reset();
            cairo_surface_flush(tile.get());
        }
    }
    unpremultiply(pixels.get(), std::size_t{width} * height);
    return encode_png(pixels.get(), width, height);
}

} // namespace cv::edit::render
