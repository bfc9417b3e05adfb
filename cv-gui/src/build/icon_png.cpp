// cv-icon-png: draws the editor's SVG icon as a square PNG of a given size,
// for the icon theme's fixed sizes. Run by the build, not installed.
//
//   cv-icon-png <icon.svg> <out.png> <pixels>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <cairo.h>
#include <librsvg/rsvg.h>

// Exits with 2 for bad arguments and 1 when the icon cannot be loaded, drawn or written, so the
// calling build step can tell them apart.
int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: cv-icon-png <icon.svg> <out.png> <pixels>\n");
        return 2;
    }
    // Text that does not start with a number gives 0, which the range check refuses.
    const int side = std::atoi(argv[3]);
    if (side < 1 || side > 4096) {
        std::fprintf(stderr, "cv-icon-png: %s is not a size from 1 to 4096 pixels\n", argv[3]);
        return 2;
    }
    GError *err = nullptr;
    RsvgHandle *svg = rsvg_handle_new_from_file(argv[1], &err);
    if (!svg) {
        std::fprintf(stderr, "cv-icon-png: %s: %s\n", argv[1], err ? err->message : "cannot be read");
        return 1;
    }
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t *cr = cairo_create(surface);
    // The drawing is fitted into this square with its proportions kept, so an icon twice as wide
    // as high leaves clear bands above and below.
    const RsvgRectangle viewport{0, 0, static_cast<double>(side), static_cast<double>(side)};
    bool ok = rsvg_handle_render_document(svg, cr, &viewport, &err);
    cairo_destroy(cr);
    // Copied because the message belongs to err, which is freed before why is printed.
    std::string why = ok ? std::string() : std::string(err && err->message ? err->message : "cannot be drawn");
    if (ok && cairo_surface_write_to_png(surface, argv[2]) != CAIRO_STATUS_SUCCESS) {
        ok = false;
        why = std::string("cannot write ") + argv[2];
    }
    cairo_surface_destroy(surface);
    g_object_unref(svg);
    if (err)
        g_error_free(err);
    if (!ok) {
        std::fprintf(stderr, "cv-icon-png: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    return 0;
}
