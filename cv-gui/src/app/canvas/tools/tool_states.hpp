#pragma once
// The tools' own states between clicks (the first of two points picked, a
// count under way), each of a type that only its tool's files know. The
// canvas's record holds them, one slot per tool made on first use, and
// drops them with the rest of the record.
//
// A state type is a plain value (default-constructible, copyable,
// comparable) that says what the record's resets drop of it:
//     void cancel();        // Esc, or another tool chosen: the gesture goes
//     void forget_plan();   // another plan opened: what names its objects goes
//     bool pending() const; // whether `cancel` would drop a gesture

#include <map>
#include <memory>
#include <utility>

#include "app/core/tool.hpp"
#include "cv/base/check.hpp"

namespace cv::gui {

class ToolStates {
  public:
    ToolStates() = default;
    ToolStates(const ToolStates &other) { *this = other; }
    ToolStates &operator=(const ToolStates &other) {
        if (this != &other) {
            slots_.clear();
            for (const auto &[tool, slot] : other.slots_)
                slots_.emplace(tool, slot->copy());
        }
        return *this;
    }
    ToolStates(ToolStates &&) noexcept = default;
    ToolStates &operator=(ToolStates &&) noexcept = default;
    ~ToolStates() = default;

    // The tool's state, made fresh on first use; a tool keeps one type.
    template <class T> T &of(Tool tool) {
        auto it = slots_.find(tool);
        if (it == slots_.end())
            it = slots_.emplace(tool, std::make_unique<Held<T>>()).first;
        auto *held = dynamic_cast<Held<T> *>(it->second.get());
        CV_CHECK(held, "a tool keeps one type of state");
        return held->value;
    }
    // The same without making it: none before the tool's first use.
    template <class T> const T *find(Tool tool) const {
        const auto it = slots_.find(tool);
        if (it == slots_.end())
            return nullptr;
        const auto *held = dynamic_cast<const Held<T> *>(it->second.get());
        CV_CHECK(held, "a tool keeps one type of state");
        return &held->value;
    }

    void cancel() {
        for (auto &[tool, slot] : slots_)
            slot->cancel();
    }
    void forget_plan() {
        for (auto &[tool, slot] : slots_)
            slot->forget_plan();
    }
    bool pending() const {
        for (const auto &[tool, slot] : slots_)
            if (slot->pending())
                return true;
        return false;
    }

    // A slot not made yet equals one holding a fresh state.
    bool operator==(const ToolStates &other) const {
        for (const auto &[tool, slot] : slots_) {
            const auto it = other.slots_.find(tool);
            if (it == other.slots_.end() ? !slot->fresh() : !slot->same(*it->second))
                return false;
        }
        for (const auto &[tool, slot] : other.slots_)
            if (!slots_.contains(tool) && !slot->fresh())
                return false;
        return true;
    }

  private:
    struct Slot {
        virtual ~Slot() = default;
        virtual std::unique_ptr<Slot> copy() const = 0;
        virtual bool fresh() const = 0;
        virtual bool same(const Slot &other) const = 0;
        virtual void cancel() = 0;
        virtual void forget_plan() = 0;
        virtual bool pending() const = 0;
    };
    template <class T> struct Held final : Slot {
        T value{};
        std::unique_ptr<Slot> copy() const override { return std::make_unique<Held>(*this); }
        bool fresh() const override { return value == T{}; }
        bool same(const Slot &other) const override {
            const auto *o = dynamic_cast<const Held *>(&other);
            return o && o->value == value;
        }
        void cancel() override { value.cancel(); }
        void forget_plan() override { value.forget_plan(); }
        bool pending() const override { return value.pending(); }
    };
    std::map<Tool, std::unique_ptr<Slot>> slots_;
};

} // namespace cv::gui
