// A kept layer's painting anew off the frame's list: started when the zoom
// rests (or a plan is read), then painted, sorted into its picture's
// squares and drawn a step at a time over later frames, each step within
// what the frame has left, while the frame shows the layer as it was.
#include "ui/canvas/retained_layer.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <span>

#include <imgui_internal.h>

#include "ui/canvas/retained_pixels.hpp"

namespace cv::gui::ui {
namespace {

// What the next of a kind of step is expected to take after one took
// `took`: the longest lately, halved with each shorter one, as the sorts of
// one layer end with a short remainder and the machine's load comes and goes.
void expect(std::chrono::steady_clock::duration &expected, std::chrono::steady_clock::duration took) {
    expected = std::max(took, expected / 2);
}

// A picture of `area` drawn a rectangle at a time into a texture each of
// whose rectangles is cleared or drawn before it is shown: a painting anew
// off the frame's, and its texture made ahead.
Picture drawn_in_parts(const ScreenRect &area, float scale, std::span<const std::array<int, 4>> redraw) {
    Picture p{.x = area.x, .y = area.y, .w = area.w, .h = area.h, .scale = scale, .parts = {}, .redraw = redraw};
    p.clear_made = false;
    return p;
}

} // namespace

bool RetainedLayer::paint_off_the_frame(Painter &painter, const ScreenRect &canvas, const RetainedKey &key,
                                        const std::function<void(Painter &, const ScreenRect &region)> &paint,
                                        RetainedFrame &frame, const Steps &steps) {
    const auto t0 = std::chrono::steady_clock::now();
    start_pending(painter, canvas, key, paint, steps);
    expect_step(std::chrono::steady_clock::now() - t0);
    const bool whole = draw_pending(*painter.textures(), frame, steps);
    append(painter, *kept_, canvas);
    return !whole;
}

void RetainedLayer::expect_step(std::chrono::steady_clock::duration took) {
    expect(step_took_[0], took);
}

void RetainedLayer::start_pending(Painter &painter, const ScreenRect &canvas, const RetainedKey &key,
                                  const std::function<void(Painter &, const ScreenRect &)> &paint,
                                  const Steps &steps) {
    // Assigned, not emplaced: clang finds a nested record with member
    // defaults not default-constructible from within its class.
    pending_ = Pending{};
    Pending &p = *pending_;
    p.kept.other_texture = kept_ && !kept_->other_texture;
    ++builds_;
    if (!steps) {
        paint_scratch(p.kept, painter, canvas, key, paint);
        return;
    }
    begin_scratch(p.kept, painter, canvas, key);
    p.counts = std::make_unique<PaintCounts>();
    p.painter = std::make_unique<Painter>(*scratch_, p.kept.mapping, p.counts.get(), painter.textures());
    p.painter->set_layer(painter.layer());
    p.step = Pending::Step::painting;
    paint_step(steps);
}

void RetainedLayer::paint_step(const Steps &steps) {
    Pending &p = *pending_;
    if (steps(*p.painter, p.kept.region, p.next_step++))
        return;
    p.painter.reset();
    take_counts(p.kept, *p.counts);
    p.counts.reset();
    p.step = Pending::Step::painted;
}

bool RetainedLayer::sort_pending(Textures &textures) {
    Pending &pending = *pending_;
    Kept &k = pending.kept;
    if (!pending.planned) {
        pending.planned = true;
        pending.row_start.assign(1, 0);
        // Its tiles are counted row by row as the rows are drawn.
        if (!plan_picture(k, textures))
            return true;
        const bool some = k.tiles_x > 0 && k.tiles_y > 0;
        k.tile_counts.assign(some ? static_cast<std::size_t>(k.tiles_x) * static_cast<std::size_t>(k.tiles_y) : 0,
                             0);
        k.tiles.assign(k.tile_counts.size(), 0);
        if (k.squares_y <= 0 || k.squares_x <= 0)
            return true;
        pending.row_start.assign(static_cast<std::size_t>(k.squares_y) + 1, 0);
        // Room for every triangle at once: grown as walked, a step copied
        // the megabytes walked before.
        std::size_t triangles = 0;
        for (const Piece &piece : k.pieces)
            triangles += piece.indices.size() / 3;
        pending.reach.reserve(triangles);
    }
    const std::size_t rows = pending.row_start.size() - 1;
    if (rows == 0)
        return true;
    // Each triangle's rows counted, then the triangles placed row by row in
    // one array: a vector per row grew by reallocation, which for a layer of
    // a few hundred thousand triangles cost as much as the walk itself.
    std::vector<std::size_t> &start = pending.row_start;
    const auto [width, height] = kept_px::pixel_size(k.picture_area, k.pixels_per_point);
    std::size_t budget = kSortTriangles;
    for (; pending.walk_piece < k.pieces.size(); ++pending.walk_piece, pending.walk_index = 0) {
        const Piece &piece = k.pieces[pending.walk_piece];
        for (std::size_t &i = pending.walk_index; i + 2 < piece.indices.size(); i += 3) {
            if (budget-- == 0)
                return false;
            const ImDrawVert *const v[3] = {&piece.vertices[piece.indices[i]], &piece.vertices[piece.indices[i + 1]],
                                            &piece.vertices[piece.indices[i + 2]]};
            const std::optional<Cells> c = cells_of(v, k.picture_area, k.pixels_per_point, width, height, kSquare,
                                                    k.squares_x, k.squares_y);
            if (!c)
                continue;
            pending.reach.push_back({static_cast<std::uint32_t>(pending.walk_piece), static_cast<std::uint32_t>(i),
                                     c->y0, c->y1});
            for (int row = c->y0; row <= c->y1; ++row)
                ++start[static_cast<std::size_t>(row) + 1];
        }
    }
    if (!pending.walked) {
        pending.walked = true;
        for (std::size_t row = 0; row < rows; ++row)
            start[row + 1] += start[row];
        pending.triangles.reserve(start[rows]);
        pending.place_at.assign(start.begin(), start.end() - 1);
    }
    // The rows' array grown a share a step before any is placed: zeroing
    // the terrain's megabytes at once took 5-16 ms.
    if (pending.triangles.size() < start[rows]) {
        pending.triangles.resize(std::min(start[rows], pending.triangles.size() + kGrowTriangles));
        return false;
    }
    // Placed in the same budget, which a walk that ended leaves some of.
    std::vector<std::size_t> &at = pending.place_at;
    for (; pending.placed < pending.reach.size(); ++pending.placed) {
        if (budget-- == 0)
            return false;
        const Pending::Reach &t = pending.reach[pending.placed];
        for (int row = t.y0; row <= t.y1; ++row)
            pending.triangles[at[static_cast<std::size_t>(row)]++] = {t.piece, t.first};
    }
    std::vector<Pending::Reach>().swap(pending.reach);
    std::vector<std::size_t>().swap(at);
    return true;
}

bool RetainedLayer::draw_pending(Textures &textures, RetainedFrame &frame, const Steps &steps) {
    Pending &pending = *pending_;
    Kept &k = pending.kept;
    while (pending.step != Pending::Step::sorted) {
        const std::size_t step = pending.step == Pending::Step::painting ? 0
                                 : pending.step == Pending::Step::painted ? 1
                                                                          : 2;
        if (!frame.take_rest_step(step_took_[step]))
            return false;
        const auto t0 = std::chrono::steady_clock::now();
        if (pending.step == Pending::Step::painting) {
            paint_step(steps);
        } else if (pending.step == Pending::Step::painted) {
            pending.keep_from = keep(k, *scratch_, pending.keep_from, 0, kKeepVertices);
            if (pending.keep_from >= scratch_->CmdBuffer.Size)
                pending.step = Pending::Step::kept;
        } else if (sort_pending(textures)) {
            pending.step = Pending::Step::sorted;
        }
        expect(step_took_[step], std::chrono::steady_clock::now() - t0);
    }
    const int squares_x = std::max(k.squares_x, 1);
    const int rows = static_cast<int>(pending.row_start.size()) - 1;
    if (k.picture_area.w > 0 && pending.next_row < rows) {
        const auto [width, height] = kept_px::pixel_size(k.picture_area, k.pixels_per_point);
        std::vector<std::vector<ImDrawIdx>> indices(k.pieces.size());
        std::vector<PicturePart> parts;
        // Not pictured after all: its vertices are shown.
        const auto not_pictured = [&] {
            textures.drop(texture_key(k.other_texture));
            k.picture.reset();
            k.picture_area = {};
            k.tile_counts.clear();
            k.tiles.clear();
        };
        // The texture not made ahead (the layer was painted anew before
        // its picture had stood `kSpareRest`) is made a step of its own,
        // the frame's first: its rows wait for a frame with time for them.
        if (!pending.texture_made) {
            const bool made = spare_made_ && kept_ && kept_->picture &&
                              kept_px::pixel_size(kept_->picture_area, kept_->pixels_per_point) == std::pair{width, height};
            if (!made) {
                if (const std::optional<bool> ahead = textures.make_ahead(texture_key(k.other_texture), width, height)) {
                    if (!*ahead)
                        return false;
                } else {
                    if (!frame.take_rest_step(spare_took_, true))
                        return false;
                    make_texture(textures, k.other_texture, k.picture_area, k.pixels_per_point);
                }
            }
            pending.texture_made = true;
        }
        // At least one share a frame once the frame has squares to spare;
        // past the first, the pieces drawn so far are waited for, so the
        // frame's time counts their pixels too.
        const auto next_share = [&] {
            if (frame.rest_ran && pending.row_ready)
                textures.finish_pictures();
            return frame.take_rest_step(pending.row_ready ? piece_took_ : mark_took_, true);
        };
        while (frame.rest_squares > 0 && pending.next_row < rows && next_share()) {
            const auto t0 = std::chrono::steady_clock::now();
            const int row = pending.next_row, from = pending.next_column;
            const int to = std::min(from + kPieceSquares, squares_x);
            std::vector<std::pair<std::uint32_t, std::uint32_t>> &piece = pending.piece_triangles;
            const auto first = pending.row_start[static_cast<std::size_t>(row)];
            const std::span<const std::pair<std::uint32_t, std::uint32_t>> triangles(
                pending.triangles.data() + first, pending.row_start[static_cast<std::size_t>(row) + 1] - first);
            if (!pending.row_ready) {
                const std::size_t n = std::min(kSortTriangles, triangles.size() - pending.row_marked);
                pending.row_ready = mark_row(k, row, triangles, pending.row_marked, n, pending.row_columns);
                pending.row_marked += n;
                expect(mark_took_, std::chrono::steady_clock::now() - t0);
                continue;
            }
            if (pending.next_triangle == 0) {
                if (from == 0) {
                    // The row cleared before its pieces are drawn over it,
                    // the empty ones too, whose pixels the picture's filter
                    // reaches beside the squares shown. The first row's
                    // clear makes the texture.
                    const std::array<int, 4> whole_row{0, row * kSquare, width,
                                                       std::min((row + 1) * kSquare, height)};
                    k.picture = textures.render(
                        texture_key(k.other_texture),
                        drawn_in_parts(k.picture_area, k.pixels_per_point, std::span(&whole_row, 1)));
                    if (!k.picture) {
                        not_pictured();
                        break;
                    }
                }
                piece.clear();
                const std::vector<std::pair<int, int>> &columns = pending.row_columns;
                for (std::size_t t = 0; t < triangles.size(); ++t)
                    if (columns[t].second >= from && columns[t].first < to)
                        piece.push_back(triangles[t]);
            }
            const std::size_t share_from = pending.next_triangle;
            const std::size_t share_to = std::min(share_from + kPieceTriangles, piece.size());
            // A piece no triangle reaches keeps its row's cleared pixels.
            if (share_to > share_from) {
                if (share_from == 0)
                    frame.rest_squares -= std::min(frame.rest_squares, static_cast<std::size_t>(to - from));
                for (auto &i : indices)
                    i.clear();
                for (std::size_t t = share_from; t < share_to; ++t) {
                    const std::vector<ImDrawIdx> &idx = k.pieces[piece[t].first].indices;
                    indices[piece[t].first].insert(indices[piece[t].first].end(), idx.begin() + piece[t].second,
                                                   idx.begin() + piece[t].second + 3);
                }
                parts.clear();
                for (std::size_t p = 0; p < k.pieces.size(); ++p)
                    if (!indices[p].empty())
                        parts.push_back(PicturePart{k.pieces[p].texture, k.pieces[p].vertices, indices[p]});
                const std::array<int, 4> rect{from * kSquare, row * kSquare, std::min(to * kSquare, width),
                                              std::min((row + 1) * kSquare, height)};
                // Over the row's cleared pixels, and over the shares before.
                Picture part = drawn_in_parts(k.picture_area, k.pixels_per_point, std::span(&rect, 1));
                part.parts = parts;
                part.over = true;
                const std::optional<ImTextureID> picture = textures.render(texture_key(k.other_texture), part);
                if (!picture) {
                    not_pictured();
                    break;
                }
                k.picture = picture;
                expect(piece_took_, std::chrono::steady_clock::now() - t0);
            }
            pending.next_triangle = share_to;
            if (share_to >= piece.size()) {
                pending.next_triangle = 0;
                pending.next_column = to;
                if (to >= squares_x) {
                    ++pending.next_row;
                    pending.next_column = 0;
                    pending.row_marked = 0;
                    pending.row_ready = false;
                }
            }
        }
        if (k.picture_area.w > 0 && pending.next_row < rows)
            return false;
    }
    // Whole: the new picture takes the old one's place. The old one's
    // texture stays for the next painting anew to draw into, unless the
    // layer is no longer pictured.
    std::optional<Kept> old = std::exchange(kept_, std::move(k));
    pending_.reset();
    pictured_at_ = frame.now;
    if (!kept_->picture) {
        textures.drop(texture_key(false));
        textures.drop(texture_key(true));
        spare_made_ = false;
    } else {
        spare_made_ = old && old->picture;
    }
    const std::size_t squares = static_cast<std::size_t>(std::max(kept_->squares_x, 0)) *
                                static_cast<std::size_t>(std::max(kept_->squares_y, 0));
    squares_drawn_ = {squares, squares};
    return true;
}

void RetainedLayer::drop_pending() {
    // Its texture, when made, is the next painting's to draw into.
    if (pending_ && (pending_->kept.picture || pending_->texture_made))
        spare_made_ = true;
    pending_.reset();
}

void RetainedLayer::make_spare(Textures &textures) {
    const Kept &k = *kept_;
    make_texture(textures, !k.other_texture, k.picture_area, k.pixels_per_point);
    // Not tried again when it cannot be made: the painting anew finds out.
    spare_made_ = true;
}

void RetainedLayer::make_texture(Textures &textures, bool other, const ScreenRect &area, float scale) {
    const auto t0 = std::chrono::steady_clock::now();
    // Made and left as it comes: each row is cleared before it is drawn.
    const std::array<int, 4> nothing{0, 0, 0, 0};
    (void)textures.render(texture_key(other), drawn_in_parts(area, scale, std::span(&nothing, 1)));
    expect(spare_took_, std::chrono::steady_clock::now() - t0);
}

bool RetainedLayer::mark_row(Kept &k, int row, std::span<const std::pair<std::uint32_t, std::uint32_t>> triangles,
                             std::size_t from, std::size_t count, std::vector<std::pair<int, int>> &columns) {
    // What mark_tiles counts for the row's tiles: the triangles that reach
    // the row of squares are those that reach its rows of tiles, each
    // counted once in the row's share of their tiles.
    const auto [width, height] = kept_px::pixel_size(k.picture_area, k.pixels_per_point);
    const bool tiled = k.tiles_x > 0 && k.tiles_y > 0;
    const int tile_rows = kSquare / kTile;
    const int ty_from = row * tile_rows, ty_to = std::min((row + 1) * tile_rows, k.tiles_y) - 1;
    if (from == 0) {
        columns.clear();
        columns.reserve(triangles.size());
    }
    for (const auto &[p, first] : triangles.subspan(from, count)) {
        const Piece &piece = k.pieces[p];
        const ImDrawVert *const v[3] = {&piece.vertices[piece.indices[first]],
                                        &piece.vertices[piece.indices[first + 1]],
                                        &piece.vertices[piece.indices[first + 2]]};
        const std::optional<Cells> square =
            cells_of(v, k.picture_area, k.pixels_per_point, width, height, kSquare, k.squares_x, k.squares_y);
        columns.emplace_back(square ? square->x0 : INT_MAX, square ? square->x1 : -1);
        if (!tiled)
            continue;
        std::optional<Cells> c =
            cells_of(v, k.picture_area, k.pixels_per_point, width, height, kTile, k.tiles_x, k.tiles_y);
        if (!c)
            continue;
        c->y0 = std::max(c->y0, ty_from);
        c->y1 = std::min(c->y1, ty_to);
        if (c->y0 <= c->y1)
            count_cells(k.tile_counts, k.tiles_x, *c, 1);
    }
    if (from + count < triangles.size())
        return false;
    if (!tiled)
        return true;
    for (int ty = ty_from; ty <= ty_to; ++ty)
        for (int tx = 0; tx < k.tiles_x; ++tx) {
            const std::size_t at = static_cast<std::size_t>(ty) * static_cast<std::size_t>(k.tiles_x) +
                                   static_cast<std::size_t>(tx);
            k.tiles[at] = k.tile_counts[at] > 0 ? 1 : 0;
        }
    return true;
}

} // namespace cv::gui::ui
