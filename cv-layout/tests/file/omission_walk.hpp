#pragma once
// Walks the record descriptions of the layout and trains files from their
// roots down and checks that what the writer leaves out reads back as the
// value it had: each field set alone to a sample value, to its "empty"
// value, and all fields at once round-trip, and a required field is always
// written. A failure names the path from the root, the record and the key.
// Each test source includes it once; everything here is its own.

#include <array>
#include <cstdint>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "file/records/accessories.hpp"
#include "file/records/cable_car.hpp"
#include "file/records/construction.hpp"
#include "file/records/control.hpp"
#include "file/records/enums.hpp"
#include "file/records/layers.hpp"
#include "file/records/layout.hpp"
#include "file/records/plan_edit.hpp"
#include "file/records/scenery.hpp"
#include "file/records/settings.hpp"
#include "file/records/terrain.hpp"
#include "file/records/track.hpp"
#include "file/records/trains.hpp"

namespace cv {
namespace {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsMap : std::false_type {};
template <class T> struct IsMap<std::map<std::string, T>> : std::true_type {};
template <class T> struct IsArray : std::false_type {};
template <class T, std::size_t N> struct IsArray<std::array<T, N>> : std::true_type {};
template <class T> struct IsPair : std::false_type {};
template <class A, class B> struct IsPair<std::pair<A, B>> : std::true_type {};
template <class T> struct IsVariant : std::false_type {};
template <class... A> struct IsVariant<std::variant<A...>> : std::true_type {};

// A value unlike the default of every field type: non-empty, true, the last
// enumeration name, a non-zero number; records with every field so set.
template <class M> M sample();

template <class T, std::size_t... I> T sample_record(std::index_sequence<I...>) {
    T r{};
    ((r.*(std::get<I>(json::Record<T>::fields).member) = sample<
          typename std::remove_cvref_t<decltype(std::get<I>(json::Record<T>::fields))>::Member>()),
     ...);
    return r;
}

template <class M> M sample() {
    if constexpr (std::is_same_v<M, std::string>)
        return "NS"; // also a valid magnet code
    else if constexpr (std::is_same_v<M, bool>)
        return true;
    else if constexpr (std::is_same_v<M, char32_t>)
        return U'ß';
    else if constexpr (std::is_floating_point_v<M>)
        return M(2.5);
    else if constexpr (std::is_integral_v<M>)
        return M(7);
    else if constexpr (json::NamedEnum<M>)
        return std::end(json::EnumNames<M>::names)[-1].value;
    else if constexpr (std::is_same_v<M, json::Value>)
        return json::Value(json::Array{json::Value(1), json::Value(-2), json::Value(0.5)});
    else if constexpr (std::is_same_v<M, MagnetCode>)
        return MagnetCode::from_known("NSN");
    else if constexpr (std::is_same_v<M, SectionPower>)
        return SectionPower{SectionPowerKind::output, "o7"};
    else if constexpr (std::is_same_v<M, TableOp>)
        return TableOp{{9, "if"}, PortColor::green};
    else if constexpr (std::is_same_v<M, VehicleKind>)
        return sample<LocoSpec>();
    else if constexpr (IsVariant<M>::value)
        return sample<std::variant_alternative_t<std::variant_size_v<M> - 1, M>>();
    else if constexpr (IsOptional<M>::value)
        return sample<typename M::value_type>();
    else if constexpr (IsVector<M>::value)
        return M{sample<typename M::value_type>()};
    else if constexpr (IsMap<M>::value)
        return M{{"k", sample<typename M::mapped_type>()}};
    else if constexpr (IsArray<M>::value) {
        M a{};
        a.fill(sample<typename M::value_type>());
        return a;
    } else if constexpr (IsPair<M>::value)
        return M{sample<typename M::first_type>(), sample<typename M::second_type>()};
    else
        return sample_record<M>(
            std::make_index_sequence<std::tuple_size_v<decltype(json::Record<M>::fields)>>{});
}

// The value an omission rule leaves out: empty, false, zero (of either sign),
// none. Defaulted fields with a non-empty default must still read it back.
template <class M> M emptied(const M &from) {
    if constexpr (std::is_floating_point_v<M>)
        return M(-0.0);
    else if constexpr (std::is_same_v<M, bool> || std::is_integral_v<M>)
        return M{};
    else if constexpr (IsOptional<M>::value || IsVector<M>::value || IsMap<M>::value ||
                       std::is_same_v<M, std::string>)
        return M{};
    else
        return from;
}

template <class T> std::string text_of(const T &r) {
    return json::to_text(r);
}

template <class T> void expect_round_trip(const T &r, const std::string &what) {
    std::string text = text_of(r);
    auto back = json::from_text<T>(text);
    ASSERT_TRUE(back.ok()) << what << ": " << back.error() << "\n" << text;
    EXPECT_TRUE(*back == r) << what << " did not read back:\n" << text;
    EXPECT_EQ(text_of(*back), text) << what;
}

// The default record, but with a magnet code the reader accepts.
template <class T> T base() {
    T r{};
    if constexpr (std::is_same_v<T, Magnet>)
        r.code = "N";
    return r;
}

// The records are checked in groups, each group compiled in a source of
// its own: a record belongs to the group its name hashes to (FNV-1a). The
// layout, whose round trips copy every list of records, is group kGroups,
// alone, and its fields are checked in kLayoutParts groups from there on.
inline constexpr std::size_t kGroups = 8;
inline constexpr std::size_t kLayoutParts = 2;

constexpr std::size_t group_of_name(std::string_view name) {
    if (name == "Layout")
        return kGroups;
    std::uint64_t h = 14695981039346656037ull;
    for (char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h % kGroups);
}

// The round trips of one record: its default, every field set, and each
// field set alone and emptied. A record checked in `Parts` parts checks the
// fields of `Part` (the default and every field set in part 0).
template <class T, std::size_t Part = 0, std::size_t Parts = 1>
void check_record(const std::string &path) {
    const std::string name(json::Record<T>::name);
    SCOPED_TRACE(path + ": " + name);
    if constexpr (Part == 0)
        expect_round_trip(base<T>(), name + " default");
    T all = sample<T>();
    if constexpr (Part == 0)
        expect_round_trip(all, name + " with every field set");
    constexpr auto &fields = json::Record<T>::fields;
    constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
            [[maybe_unused]] auto one = [&](const auto &field) {
                using M = typename std::remove_cvref_t<decltype(field)>::Member;
                std::string what = name + "." + std::string(field.key);
                EXPECT_TRUE(!field.required || field.omit == json::Omit::Never)
                    << what << " is required but may be left out";
                T r = base<T>();
                r.*(field.member) = sample<M>();
                expect_round_trip(r, what + " set");
                T e = all;
                e.*(field.member) = emptied<M>(all.*(field.member));
                if constexpr (std::is_same_v<T, Magnet> || std::is_same_v<T, SequenceDef>) {
                    // An empty magnet code is refused by the reader and by the save.
                    if (field.key == "code")
                        return;
                }
                expect_round_trip(e, what + " emptied");
            };
            [[maybe_unused]] auto in_part = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
                if constexpr (J * Parts / n == Part)
                    one(std::get<J>(fields));
            };
            (in_part(std::integral_constant<std::size_t, I>{}), ...);
    }(std::make_index_sequence<n>{});
}

// "<path>.<key>"; out of line, as every field of every record of each
// group's walk asks for it.
[[gnu::noinline]] inline std::string child_path(const std::string &path, std::string_view key) {
    std::string out;
    out.reserve(path.size() + 1 + key.size());
    out.append(path).append(1, '.').append(key);
    return out;
}

template <std::size_t Group, class M>
void walk_type(std::set<std::type_index> &seen, const std::string &path);

// Walks the record `T` reached at `path` from a file's root, then every
// record its fields hold; the records of `Group` are checked. Each record is
// checked once, where it is first reached: every group walks the same way.
template <std::size_t Group, class T>
void walk_record(std::set<std::type_index> &seen, const std::string &path) {
    if (!seen.insert(std::type_index(typeid(T))).second)
        return;
    constexpr std::size_t group = group_of_name(json::Record<T>::name);
    if constexpr (group == kGroups) {
        if constexpr (Group >= kGroups && Group < kGroups + kLayoutParts)
            check_record<T, Group - kGroups, kLayoutParts>(path);
    } else if constexpr (group == Group) {
        check_record<T>(path);
    }
    constexpr auto &fields = json::Record<T>::fields;
    std::apply(
        [&](const auto &...f) {
            (walk_type<Group, typename std::remove_cvref_t<decltype(f)>::Member>(
                 seen, child_path(path, f.key)),
             ...);
        },
        fields);
}

// The records a field of type `M` holds: itself, or inside optionals, lists,
// maps, fixed groups and the alternatives of a union.
template <std::size_t Group, class M>
void walk_type(std::set<std::type_index> &seen, const std::string &path) {
    if constexpr (IsOptional<M>::value || IsVector<M>::value || IsArray<M>::value)
        walk_type<Group, typename M::value_type>(seen, path);
    else if constexpr (IsMap<M>::value)
        walk_type<Group, typename M::mapped_type>(seen, path);
    else if constexpr (IsPair<M>::value) {
        walk_type<Group, typename M::first_type>(seen, path);
        walk_type<Group, typename M::second_type>(seen, path);
    } else if constexpr (IsVariant<M>::value)
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (walk_type<Group, std::variant_alternative_t<I, M>>(seen, path), ...);
        }(std::make_index_sequence<std::variant_size_v<M>>{});
    else if constexpr (json::Described<M>)
        walk_record<Group, M>(seen, path);
}

// Walks both files from their roots, checking the records of `Group`.
template <std::size_t Group> void walk_files() {
    std::set<std::type_index> seen;
    walk_record<Group, Layout>(seen, "layout file");
    walk_record<Group, TrainsFile>(seen, "trains file");
}

} // namespace
} // namespace cv
