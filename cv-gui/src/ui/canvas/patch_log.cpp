/*
 * Records a painting as a row of groups, each with its owner, signature and place on the draw
 * list, and later checks a partial painting against that record. A caller runs `begin`, then
 * `paints` before each group, then `end`; a group's size is known only once the next call closes
 * it, so `close` does the checking and lists the shapes. `next_` walks the old groups as a patch
 * advances, and a mismatch sets `failed_`, after which `paints` asks for no more shapes. The old
 * record is updated only in `end`, when the whole patch stands.
 */
#include "ui/canvas/patch_log.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include <imgui_internal.h>

#include "ui/canvas/painter.hpp"

namespace cv::gui::ui {

PaintView PaintView::of(Painter &p, const ScreenRect &canvas, bool dark) {
    const view::Mapping &m = p.mapping();
    const ImDrawList &list = p.list();
    PaintView v;
    v.pan_x = m.pan.x;
    v.pan_y = m.pan.y;
    v.zoom = m.zoom;
    v.origin_x = m.origin.x;
    v.origin_y = m.origin.y;
    v.canvas = canvas;
    v.dark = dark;
    v.list_flags = list.Flags;
    v.fringe = list._FringeScale;
    if (const ImDrawListSharedData *data = list._Data) {
        v.shared = data;
        v.circle_error = data->CircleSegmentMaxError;
        v.uv_lines = data->TexUvLines;
        v.white_u = data->TexUvWhitePixel.x;
        v.white_v = data->TexUvWhitePixel.y;
    }
    v.atlas = ImGui::GetIO().Fonts->TexID;
    return v;
}

// The rotation makes the order of the words count: the same words added in another order give
// another signature.
Signature &Signature::add(std::uint64_t word) {
    h_ = (std::rotl(h_, 23) ^ word) * 0x9e3779b97f4a7c15ull;
    return *this;
}

Signature &Signature::add(double v) {
    // +0 and -0 paint alike; the bits tell them apart, which costs at most
    // a group painted anew.
    return add(std::bit_cast<std::uint64_t>(v));
}

Signature &Signature::add_raw(const void *data, std::size_t bytes) {
    const auto *b = static_cast<const unsigned char *>(data);
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, b + i, 8);
        add(w);
    }
    std::uint64_t tail = 0;
    if (bytes > i)
        std::memcpy(&tail, b + i, bytes - i);
    // The tail word is added even for an empty array, and the length's low byte sits above the
    // seven bytes a tail can fill on a little-endian machine. So 20 bytes give two words, then the
    // last four bytes with 20 in the top byte.
    return add(tail ^ (static_cast<std::uint64_t>(bytes) << 56));
}

std::uint64_t Signature::value() const {
    // splitmix64's finish: every bit of the words reaches every bit.
    std::uint64_t z = h_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::size_t PatchLog::texts() const {
    const PaintCounts *counts = painter_ ? painter_->counts() : nullptr;
    return counts ? counts->texts.size() : 0;
}

bool PatchLog::begin(Painter &painter, const ScreenRect &canvas, bool dark, std::vector<PatchShape> *patch,
                     bool reshapes) {
    const PaintView view = PaintView::of(painter, canvas, dark);
    list_ = &painter.list();
    painter_ = &painter;
    patch_ = patch;
    // `texts` reads `painter_`, so this must come after it is set.
    text_start_ = texts();
    // What the list already holds counts as closed, so only shapes laid from here on can be found
    // outside a group.
    vtx_start_ = closed_vtx_ = list_->VtxBuffer.Size;
    idx_start_ = closed_idx_ = list_->IdxBuffer.Size;
    open_ = failed_ = came_ = false;
    next_ = painted_ = 0;
    signed_.clear();
    reshapes_ = patch && reshapes;
    next_groups_.clear();
    next_vtx_ = next_idx_ = next_text_ = 0;
    reshaped_ = 0;
    command_.reset();
    command_shift_ = 0;
    if (patch) {
        patch->clear();
        // Compared exactly: old vertices are reused as they are, so a pan changed by the smallest
        // step refuses the patch. `failed_` keeps `paints` and `end` answering false if the caller
        // goes on regardless.
        if (!view_ || *view_ != view) {
            failed_ = true;
            return false;
        }
        return true;
    }
    view_ = view;
    groups_.clear();
    // Cleared only when noting anew, as the groups kept through a patch hold indices into it.
    layers_.clear();
    return true;
}

bool PatchLog::paints(std::uint64_t owner, std::uint64_t signature) {
    // First of all, since `close` still reads the group before from `open_*`, `repaint_` and
    // `came_`, which are overwritten below.
    close();
    open_ = true;
    open_owner_ = owner;
    open_signature_ = signature;
    open_vtx_ = list_->VtxBuffer.Size;
    open_idx_ = list_->IdxBuffer.Size;
    open_text_ = texts();
    open_tally_ = painter_->tally();
    repaint_ = true;
    came_ = false;
    if (!patch_)
        return true;
    if (failed_)
        return repaint_ = false;
    // The search passes over at most `kMostReshaped` groups, as many as `drop` would allow. With
    // `next_` at 10 of 100 groups it looks at 10 to 74. When the owner is not found, `next_`
    // stays, so the same old group is tried against the next call.
    if (reshapes_ && (next_ >= groups_.size() || groups_[next_].owner != owner)) {
        // The owner's old group a little further on: those before it went.
        // Else it is a group that came.
        const std::size_t most = std::min(groups_.size(), next_ + kMostReshaped + 1);
        std::size_t at = next_;
        while (at < most && groups_[at].owner != owner)
            ++at;
        if (at == most) {
            came_ = true;
            return repaint_ = true;
        }
        for (; next_ < at; ++next_)
            if (!drop(next_)) {
                failed_ = true;
                return repaint_ = false;
            }
    }
    if (next_ >= groups_.size() || groups_[next_].owner != owner) {
        failed_ = true;
        return repaint_ = false;
    }
    repaint_ = groups_[next_].signature != signature;
    return repaint_;
}

void PatchLog::note_counts(Group &g) {
    const Painter::Tally &now = painter_->tally();
    g.shapes = static_cast<std::uint32_t>(now.shapes - open_tally_.shapes);
    g.layer = -1;
    // One run of a layer and colour that began at or before the group's
    // first shape, and every vertex of the group counted by its shapes.
    if (g.shapes == 0 || now.run_from > open_tally_.shapes + 1 || now.vertices - open_tally_.vertices != g.vtx_count)
        return;
    g.colour = now.colour;
    const std::string &layer = painter_->layer();
    // The last name is tried first, as neighbouring groups often share a layer; otherwise the
    // search keeps each name in the list once.
    if (layers_.empty() || layers_.back() != layer) {
        const auto known = static_cast<std::size_t>(std::find(layers_.begin(), layers_.end(), layer) - layers_.begin());
        if (known == layers_.size())
            layers_.push_back(layer);
        g.layer = static_cast<std::int32_t>(known);
        return;
    }
    g.layer = static_cast<std::int32_t>(layers_.size() - 1);
}

bool PatchLog::counts_of(const Group &g, std::optional<PatchCount> &out) const {
    out.reset();
    // An empty group has nothing to count and passes with `out` unset; vertices without a counted
    // shape do not pass.
    if (g.shapes == 0)
        return g.vtx_count == 0;
    if (g.layer < 0)
        return false;
    out = PatchCount{layers_[static_cast<std::size_t>(g.layer)], g.colour, g.shapes, g.vtx_count};
    return true;
}

void PatchLog::follow(Group g, const Group *was, std::int64_t command) {
    if (!g.base) {
        // A group the list cut into two commands, standing: its indices
        // stay as the pieces it lies in keep them (a piece made anew moves
        // those after a shape that grew), and the groups after it are in
        // the next command.
        command_.reset();
    } else {
        // `command_of` gives the same number for each group of a command, the list vertex where
        // its index 0 lies. It is taken from the old group, whose place and base still belong
        // together.
        if (was)
            command = command_of(*was);
        // The groups after a change in its command count their indices from
        // where the change moved them; those in the commands after keep their
        // bases, their commands moved whole.
        if (!command_ || *command_ != command) {
            command_ = command;
            command_shift_ = 0;
        }
        g.base = static_cast<std::uint32_t>(static_cast<std::int64_t>(*g.base) + command_shift_);
        // Added after the group's own base is set, since its growth moves only those behind it.
        // With bases 0, 10 and 16, a second group growing from 6 vertices to 9 stays at 10 and the
        // third goes to 19.
        command_shift_ += static_cast<std::int64_t>(g.vtx_count) - (was ? was->vtx_count : 0);
    }
    g.vtx_from = next_vtx_;
    g.idx_from = next_idx_;
    g.text_from = next_text_;
    next_vtx_ += g.vtx_count;
    next_idx_ += g.idx_count;
    next_text_ += g.text_count;
    next_groups_.push_back(g);
}

// Lists a shape with no new vertices, indices or texts in the old group's place, and adds nothing
// to `next_groups_`. The caller advances `next_`. Old groups must be dropped in order, before the
// next one that stays is followed, so that its base takes in the shift.
bool PatchLog::drop(std::size_t at) {
    const Group &g = groups_[at];
    std::optional<PatchCount> was;
    if (!g.base || !counts_of(g, was) || ++reshaped_ > kMostReshaped)
        return false;
    PatchShape s{g.vtx_from, g.idx_from, 0, 0, 0, 0, *g.base, 0, g.text_from, 0, 0};
    s.resized = true;
    s.was_vtx = g.vtx_count;
    s.was_idx = g.idx_count;
    s.was_text = g.text_count;
    s.was = was;
    patch_->push_back(s);
    const std::int64_t command = command_of(g);
    if (!command_ || *command_ != command) {
        command_ = command;
        command_shift_ = 0;
    }
    command_shift_ -= g.vtx_count;
    return true;
}

bool PatchLog::insertion_place(std::uint32_t &vtx, std::uint32_t &idx, std::uint32_t &text, std::uint32_t &base,
                               std::int64_t &command) const {
    // At the end of the group before, in its command; before the first
    // group, at its start.
    if (next_ > 0) {
        const Group &before = groups_[next_ - 1];
        if (!before.base)
            return false;
        // These are places in the old painting; `follow` adds the shift later. A group before at
        // vertex 40 with 8 vertices and base 12 gives vertex 48 and base 20, both in command 28.
        vtx = before.vtx_from + before.vtx_count;
        idx = before.idx_from + before.idx_count;
        text = before.text_from + before.text_count;
        base = *before.base + before.vtx_count;
        command = command_of(before);
        return true;
    }
    if (groups_.empty() || !groups_.front().base)
        return false;
    const Group &first = groups_.front();
    vtx = first.vtx_from;
    idx = first.idx_from;
    text = first.text_from;
    base = *first.base;
    command = command_of(first);
    return true;
}

void PatchLog::close() {
    // Shapes laid outside any group: a patch would not know them.
    if (list_->VtxBuffer.Size != closed_vtx_ || list_->IdxBuffer.Size != closed_idx_) {
        if (!open_)
            failed_ = true;
    }
    if (!open_)
        return;
    open_ = false;
    closed_vtx_ = list_->VtxBuffer.Size;
    closed_idx_ = list_->IdxBuffer.Size;
    const auto n_vtx = static_cast<std::uint32_t>(list_->VtxBuffer.Size - open_vtx_);
    const auto n_idx = static_cast<std::uint32_t>(list_->IdxBuffer.Size - open_idx_);
    const auto n_text = static_cast<std::uint32_t>(texts() - open_text_);
    std::optional<std::uint32_t> base;
    // The list's counter starts again at a new vertex offset. At 30 after 24 vertices the group's
    // base is 6; at 10 after 24 the group spans two offsets and has none.
    if (list_->_VtxCurrentIdx >= n_vtx)
        base = list_->_VtxCurrentIdx - n_vtx;
    // Places are counted from where the painting began, so they do not depend on what the list
    // held before it.
    Group now{open_owner_, open_signature_, static_cast<std::uint32_t>(open_vtx_ - vtx_start_), n_vtx,
              static_cast<std::uint32_t>(open_idx_ - idx_start_), n_idx,
              static_cast<std::uint32_t>(open_text_ - text_start_), n_text, base};
    note_counts(now);
    if (!patch_) {
        groups_.push_back(now);
        return;
    }
    if (failed_)
        return;
    if (came_) {
        // A group the painting before did not have, put at the end of the
        // one before it.
        PatchShape s{0, 0, static_cast<std::uint32_t>(open_vtx_), n_vtx, static_cast<std::uint32_t>(open_idx_),
                     n_idx, 0, 0, 0, now.text_from, n_text};
        std::int64_t command = 0;
        // A group that came needs a known base on both lists and known counts. Even an empty one
        // uses up one of the `kMostReshaped`.
        if (!base || !insertion_place(s.vtx_at, s.idx_at, s.text_at, s.base, command) || !counts_of(now, s.now) ||
            ++reshaped_ > kMostReshaped) {
            failed_ = true;
            return;
        }
        s.list_base = *base;
        s.resized = true;
        patch_->push_back(s);
        now.base = s.base;
        follow(now, nullptr, command);
        ++painted_;
        return;
    }
    const Group &was = groups_[next_];
    if (!repaint_) {
        // `paints` answered false for this group, so anything laid for it would stand twice.
        failed_ = n_vtx != 0 || n_idx != 0 || n_text != 0;
        if (!failed_ && reshapes_)
            follow(was, &was);
        ++next_;
        return;
    }
    const bool same = n_vtx == was.vtx_count && n_idx == was.idx_count && n_text == was.text_count;
    if ((!same && !reshapes_) || !was.base || !base) {
        failed_ = true;
        return;
    }
    // The first places are the old painting's, where the shape goes; the `open_` ones are
    // positions on the patch's own list, where it is read from. Texts are counted from the start
    // of the patch.
    PatchShape s{was.vtx_from, was.idx_from, static_cast<std::uint32_t>(open_vtx_), n_vtx,
                 static_cast<std::uint32_t>(open_idx_), n_idx, *was.base, *base, was.text_from,
                 static_cast<std::uint32_t>(open_text_ - text_start_), n_text};
    if (reshapes_) {
        // The painting's counts follow the group's, a colour changed in
        // place too.
        const bool counted = counts_of(was, s.was) && counts_of(now, s.now);
        // Both are cleared because `counts_of` may have filled just one, and taking one side alone
        // would upset the layer's totals.
        if (same && !counted && owners_name_colours_) {
            s.was.reset();
            s.now.reset();
        } else if (!counted || (!same && ++reshaped_ > kMostReshaped)) {
            failed_ = true;
            return;
        }
        s.resized = !same;
        s.was_vtx = was.vtx_count;
        s.was_idx = was.idx_count;
        s.was_text = was.text_count;
        Group stands = now;
        // The new indices count from the patch's list, but the group will stand in the old one's
        // command, so it takes the old base before `follow` shifts it.
        stands.base = was.base;
        follow(stands, &was);
    }
    patch_->push_back(s);
    // The new signature waits here until `end`, so a patch that fails later leaves the old groups
    // unchanged.
    signed_.emplace_back(next_, open_signature_);
    ++next_;
    ++painted_;
}

bool PatchLog::end() {
    // Closes the last group, which no further `paints` call does, before `next_` and `failed_` are
    // judged.
    close();
    const bool patched = patch_ != nullptr;
    // The old groups left at the end went.
    if (patched && reshapes_ && !failed_)
        for (; next_ < groups_.size(); ++next_)
            if (!drop(next_)) {
                failed_ = true;
                break;
            }
    // Without `reshapes`, old groups left over mean the painting became shorter, and the patch
    // does not stand.
    const bool stands = !failed_ && (!patched || next_ == groups_.size());
    // With no view kept, the next `begin` for a patch answers false until a painting has been
    // noted anew.
    if (!patched && failed_)
        view_.reset(); // shapes outside the groups: no patch of this painting
    if (patched && stands) {
        if (reshapes_)
            groups_ = std::move(next_groups_);
        else
            for (const auto &[group, signature] : signed_)
                groups_[group].signature = signature;
    }
    list_ = nullptr;
    painter_ = nullptr;
    patch_ = nullptr;
    signed_.clear();
    next_groups_.clear();
    return stands;
}

} // namespace cv::gui::ui
