#pragma once
// The editor's persisted settings: one JSON object of keys and values,
// kept in settings.json in the configuration folder beside imgui.ini.
// A key that is missing or does not read as its type gives its default;
// nothing is reported for it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cv/base/result.hpp"
#include "cv/json/codec.hpp"
#include "cv/json/value.hpp"

namespace cv::gui {

class Storage {
  public:
    Storage() = default;

    template <class T> std::optional<T> get(std::string_view key) const {
        const json::Value *v = find(key);
        if (!v)
            return std::nullopt;
        auto r = json::read<T>(*v);
        if (!r.ok())
            return std::nullopt;
        return std::move(*r);
    }
    template <class T> void set(std::string_view key, const T &value) {
        auto v = json::parse(json::to_text(value, false));
        if (v.ok())
            put(key, std::move(*v));
    }
    void put(std::string_view key, json::Value value);
    const json::Value *find(std::string_view key) const;
    const json::Object &values() const { return values_; }

    // An unreadable or missing file gives an empty store; a file that is no
    // JSON object as well.
    static Storage load(const std::filesystem::path &file);
    // Creates the folder, writes atomically; keys in the order first set
    // (an order stable from run to run), two-space indentation.
    [[nodiscard]] Status save(const std::filesystem::path &file) const;
    std::string to_text() const;

  private:
    json::Object values_;
};

inline constexpr std::string_view kSettingsFile = "settings.json";
inline constexpr std::string_view kImguiIniFile = "imgui.ini";

} // namespace cv::gui
