#include "ui/canvas/patch_log.hpp"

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

bool PatchLog::begin(Painter &painter, const ScreenRect &canvas, bool dark, std::vector<PatchShape> *patch) {
    const PaintView view = PaintView::of(painter, canvas, dark);
    list_ = &painter.list();
    painter_ = &painter;
    patch_ = patch;
    text_start_ = texts();
    vtx_start_ = closed_vtx_ = list_->VtxBuffer.Size;
    idx_start_ = closed_idx_ = list_->IdxBuffer.Size;
    open_ = failed_ = false;
    next_ = painted_ = 0;
    signed_.clear();
    if (patch) {
        patch->clear();
        if (!view_ || *view_ != view) {
            failed_ = true;
            return false;
        }
        return true;
    }
    view_ = view;
    groups_.clear();
    return true;
}

bool PatchLog::paints(std::uint64_t owner, std::uint64_t signature) {
    close();
    open_ = true;
    open_owner_ = owner;
    open_signature_ = signature;
    open_vtx_ = list_->VtxBuffer.Size;
    open_idx_ = list_->IdxBuffer.Size;
    open_text_ = texts();
    repaint_ = true;
    if (!patch_)
        return true;
    if (!failed_ && (next_ >= groups_.size() || groups_[next_].owner != owner))
        failed_ = true;
    repaint_ = !failed_ && groups_[next_].signature != signature;
    return repaint_;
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
    if (list_->_VtxCurrentIdx >= n_vtx)
        base = list_->_VtxCurrentIdx - n_vtx;
    if (!patch_) {
        groups_.push_back({open_owner_, open_signature_, static_cast<std::uint32_t>(open_vtx_ - vtx_start_), n_vtx,
                           static_cast<std::uint32_t>(open_idx_ - idx_start_), n_idx,
                           static_cast<std::uint32_t>(open_text_ - text_start_), n_text, base});
        return;
    }
    if (failed_)
        return;
    const Group &was = groups_[next_];
    if (!repaint_) {
        failed_ = n_vtx != 0 || n_idx != 0 || n_text != 0;
        ++next_;
        return;
    }
    if (n_vtx != was.vtx_count || n_idx != was.idx_count || n_text != was.text_count || !was.base || !base) {
        failed_ = true;
        return;
    }
    patch_->push_back({was.vtx_from, was.idx_from, static_cast<std::uint32_t>(open_vtx_), n_vtx,
                       static_cast<std::uint32_t>(open_idx_), n_idx, *was.base, *base, was.text_from,
                       static_cast<std::uint32_t>(open_text_ - text_start_), n_text});
    signed_.emplace_back(next_, open_signature_);
    ++next_;
    ++painted_;
}

bool PatchLog::end() {
    close();
    const bool patched = patch_ != nullptr;
    const bool stands = !failed_ && (!patched || next_ == groups_.size());
    if (!patched && failed_)
        view_.reset(); // shapes outside the groups: no patch of this painting
    if (patched && stands)
        for (const auto &[group, signature] : signed_)
            groups_[group].signature = signature;
    list_ = nullptr;
    painter_ = nullptr;
    patch_ = nullptr;
    signed_.clear();
    return stands;
}

} // namespace cv::gui::ui
