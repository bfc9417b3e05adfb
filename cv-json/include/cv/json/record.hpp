#pragma once
// Describing records, enumerations and tagged unions once, so that their
// readers (object and array form), writers and command decoders all come
// from the one description.
//
// A record:
//
//   template <> struct cv::json::Record<cv::Node> {
//       using S = cv::Node;
//       static constexpr std::string_view name = "Node";
//       static constexpr std::tuple fields{
//           req("id", &S::id),
//           req("pos", &S::pos),
//       };
//   };
//
// Fields are listed in declaration order: the key order of the written
// object and the positions of the array form (the trailing comma keeps the
// formatter to one field per line). A field that is not required keeps the
// value the default-constructed record has (default member initialisers are
// the file's defaults). Every member of the record is a field, or is named
// in `not_written` (a tuple of member pointers: derived values the files do
// not hold); a compile-time check counts the members. A record that is an
// alternative of a tagged union also gives its `tag` beside its name.
//
// An enumeration names each value, in the order the unknown-name message
// lists them; a compile-time check sees that every enumerator is named once
// and that no name is used twice:
//
//   template <> struct cv::json::EnumNames<cv::End> {
//       static constexpr EnumName<cv::End> names[]{
//           {cv::End::A, "A"},
//           {cv::End::B, "B"},
//       };
//   };

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "cv/json/codec.hpp"
#include "cv/json/members.hpp"

namespace cv::json {

// When the writer leaves a key out.
enum class Omit : std::uint8_t {
    Never,   // always written
    Absent,  // an optional without value
    Empty,   // an empty string, list or map
    False,   // false
    Zero,    // a number equal to 0.0 (either sign)
    Default, // equal to the default-constructed record's value
};

template <class C, class M>
struct Field {
    using Class = C;
    using Member = M;
    std::string_view key;
    M C::*member;
    bool required = false;
    Omit omit = Omit::Never;
    // A second key the field answers to when reading.
    std::string_view alias{};
    // Required in the array form although the object form may leave it out.
    bool array_required = false;
    // A check of the value read (a magnet code's letters); its error ends the read.
    Status (*check)(const M &) = nullptr;
    // A record whose keys stand among the enclosing record's own (`key` is
    // empty): the members that are none of the enclosing record's keys are
    // kept, and once the enclosing record's own fields are settled they are
    // read as this record's object form, so an error in the record's own
    // members comes first. A record with such a field is read from an object
    // only.
    bool flatten = false;

    constexpr Field with_alias(std::string_view a) const {
        Field f = *this;
        f.alias = a;
        return f;
    }
    constexpr Field required_in_array() const {
        Field f = *this;
        f.array_required = true;
        return f;
    }
    constexpr Field checked(Status (*c)(const M &)) const {
        Field f = *this;
        f.check = c;
        return f;
    }
};

// A required field, always written.
template <class C, class M>
constexpr Field<C, M> req(std::string_view key, M C::*m) {
    return Field<C, M>{key, m, true, Omit::Never, {}, false};
}
// A field with a default (or an optional), written unless `omit` says so.
template <class C, class M>
constexpr Field<C, M> opt(std::string_view key, M C::*m, Omit omit = Omit::Never) {
    return Field<C, M>{key, m, false, omit, {}, false};
}
// A described record flattened into the enclosing one (see Field::flatten).
template <class C, class M>
constexpr Field<C, M> flat(M C::*m) {
    return Field<C, M>{{}, m, false, Omit::Never, {}, false, nullptr, true};
}

template <class T>
struct Record;

template <class T>
concept Described = requires {
    Record<T>::name;
    Record<T>::fields;
};

template <class E>
struct EnumName {
    E value;
    std::string_view name;
};
template <class E>
EnumName(E, const char *) -> EnumName<E>;

template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::names; };

// ---- enumerations --------------------------------------------------------------

namespace detail {

// Whether `V` is one of its enumeration's enumerators: the compiler spells a
// value without a name as a cast, "(cv::End)2", in the function's signature,
// and a named one as "cv::End::A" (whose scope may itself be in parentheses,
// "(anonymous namespace)::End::A").
template <auto V>
constexpr bool is_enumerator() {
    std::string_view sig = __PRETTY_FUNCTION__;
    std::size_t eq = sig.rfind("= ");
    std::size_t end = sig.rfind(']');
    if (eq == std::string_view::npos || end == std::string_view::npos || end < eq + 2)
        return false;
    std::string_view value = sig.substr(eq + 2, end - eq - 2);
    if (value.empty() || value.front() != '(')
        return true;
    std::string_view after = value.substr(value.rfind(')') + 1);
    if (after.empty())
        return true;
    for (char c : after)
        if ((c < '0' || c > '9') && c != '-')
            return true;
    return false;
}

// The enumerators of E among the 256 values of a byte (-128 to 127 for a
// signed underlying type, else 0 to 255): the range of every one-byte
// enumeration; wider ones are only checked there.
template <class E, int... V>
constexpr std::size_t enumerators_in(std::integer_sequence<int, V...>) {
    constexpr int first = std::is_signed_v<std::underlying_type_t<E>> ? -128 : 0;
    constexpr bool named[] = {is_enumerator<static_cast<E>(first + V)>()...};
    std::size_t n = 0;
    for (bool b : named)
        n += b ? 1 : 0;
    return n;
}
template <class E>
constexpr std::size_t enumerator_count() {
    return enumerators_in<E>(std::make_integer_sequence<int, 256>{});
}

template <NamedEnum E>
constexpr std::size_t enum_name_count = std::size(EnumNames<E>::names);

template <NamedEnum E>
constexpr bool names_once() {
    constexpr auto &names = EnumNames<E>::names;
    for (std::size_t i = 0; i < std::size(names); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (names[i].value == names[j].value || names[i].name == names[j].name)
                return false;
    return true;
}

// The names alone, in table order, for the unknown-name message.
template <NamedEnum E>
constexpr auto enum_name_list = [] {
    std::array<std::string_view, enum_name_count<E>> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = EnumNames<E>::names[i].name;
    return out;
}();

} // namespace detail

template <NamedEnum E>
std::string_view enum_name(E e) {
    for (const EnumName<E> &n : EnumNames<E>::names)
        if (n.value == e)
            return n.name;
    CV_CHECK(false, "enumeration value without a name");
    return {};
}

template <NamedEnum E>
[[nodiscard]] Result<E> enum_from_name(std::string_view name) {
    for (const EnumName<E> &n : EnumNames<E>::names)
        if (n.name == name)
            return n.value;
    return Error{unknown_variant(name, std::span<const std::string_view>(detail::enum_name_list<E>))};
}

template <NamedEnum E>
struct EnumCodec {
    static_assert(detail::names_once<E>(), "each enumerator and each name appear once");
    static_assert(detail::enum_name_count<E> == detail::enumerator_count<E>(),
                  "every enumerator is named");

    static std::string expected() { return "string or map"; }
    static std::string words(bool plural) {
        const std::string names =
            names_words(std::span<const std::string_view>(detail::enum_name_list<E>));
        return plural ? "names, each " + names : names;
    }
    static Status read(const Value &v, E &out, const ReadCtx &ctx) {
        if (v.is_string())
            return set(v, v.as_string(), out, ctx);
        if (v.is_object()) {
            ObjectView o = v.as_object();
            if (o.size() != 1)
                return ctx.error(v, invalid_value("map", "map with a single key"));
            CV_TRY(set(v, o[0].key, out, ctx));
            const Value &unit = o[0].value;
            const bool empty_map = unit.is_object() && unit.as_object().empty();
            if (!unit.is_null() && !(empty_map && ctx.command_route()))
                return ctx.error(o[0].value, invalid_type(describe(o[0].value), "unit"));
            return {};
        }
        if (ctx.text_route())
            return ctx.error(v, "expected value");
        return ctx.error(v, invalid_type(describe(v), "string or map"));
    }
    static void write(Writer &w, E e) { w.string(enum_name(e)); }

private:
    static Status set(const Value &at, std::string_view name, E &out, const ReadCtx &ctx) {
        auto r = enum_from_name<E>(name);
        if (!r.ok())
            return ctx.error(at, std::move(r).error());
        out = *r;
        return {};
    }
};

template <NamedEnum E>
struct Codec<E> : EnumCodec<E> {};

// ---- records -------------------------------------------------------------------

namespace detail {

template <class T>
constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;

template <class T, std::size_t I>
constexpr const auto &field_at() {
    return std::get<I>(Record<T>::fields);
}

template <class T>
constexpr std::size_t not_written_count() {
    if constexpr (requires { Record<T>::not_written; })
        return std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::not_written)>>;
    else
        return 0;
}

// The class whose members the fields name: the record itself, or the base
// it derives from without members of its own (a command that carries a
// shared record under a tag of its own).
template <class T, class Fields = std::remove_cvref_t<decltype(Record<T>::fields)>>
struct FieldsClass {
    using type = T;
};
template <class T, class F0, class... F>
struct FieldsClass<T, std::tuple<F0, F...>> {
    using type = typename F0::Class;
};

template <class T>
constexpr bool members_described() {
    using C = typename FieldsClass<T>::type;
    if constexpr (!std::is_same_v<C, T>) {
        static_assert(std::is_base_of_v<C, T>, "the fields are members of the record or its base");
        // A record whose special members are compiled out of line is no
        // aggregate; it holds its members in an aggregate base and adds
        // none, so it is as large as the base.
        bool adds_none;
        if constexpr (std::is_aggregate_v<T>)
            adds_none = aggregate_member_count<T>() == 1;
        else
            adds_none = sizeof(T) == sizeof(C);
        return adds_none && aggregate_member_count<C>() == field_count<T> + not_written_count<T>();
    } else {
        return aggregate_member_count<T>() == field_count<T> + not_written_count<T>();
    }
}

template <class T>
constexpr bool object_only() {
    if constexpr (requires { Record<T>::object_only; })
        return Record<T>::object_only;
    else
        return false;
}

template <class M>
bool is_omitted(const M &v, Omit omit, const M &default_value) {
    switch (omit) {
    case Omit::Never:
        return false;
    case Omit::Absent:
        if constexpr (requires { v.has_value(); })
            return !v.has_value();
        else
            return false;
    case Omit::Empty:
        if constexpr (requires { v.empty(); })
            return v.empty();
        else
            return false;
    case Omit::False:
        if constexpr (std::is_same_v<M, bool>)
            return !v;
        else
            return false;
    case Omit::Zero:
        if constexpr (std::is_arithmetic_v<M>)
            return v == 0;
        else
            return false;
    case Omit::Default:
        if constexpr (requires { v == default_value; })
            return v == default_value;
        else
            return false;
    }
    return false;
}

template <class T>
const T &default_record() {
    static const T value{};
    return value;
}

template <class T>
using FieldReader = Status (*)(const Value &, T &, const ReadCtx &);

// Field I read one step further on the trail (a flattened record's fields
// stand at its enclosing record's step), refused there when its reader or
// its check fails and nothing inside it was.
template <class T, std::size_t I>
[[gnu::cold, gnu::noinline]] Status read_field_step(const Value &v, T &rec, const ReadCtx &ctx) {
    constexpr auto &f = field_at<T, I>();
    using M = typename std::remove_cvref_t<decltype(f)>::Member;
    ReadTrail &t = *ctx.trail;
    if constexpr (!f.flatten)
        t.steps.emplace_back(f.key);
    Status st = Codec<M>::read(v, rec.*(f.member), ctx);
    if (st.ok() && f.check != nullptr)
        if (auto c = f.check(rec.*(f.member)); !c.ok())
            st = ctx.error(v, std::move(c).error());
    if constexpr (!f.flatten) {
        if (!st.ok())
            t.refuse(words<M>(), v);
        t.steps.pop_back();
    }
    return st;
}

template <class T, std::size_t... I>
constexpr auto make_traced_readers(std::index_sequence<I...>) {
    return std::array<FieldReader<T>, sizeof...(I)>{&read_field_step<T, I>...};
}

template <class T, std::size_t... I>
constexpr auto make_readers(std::index_sequence<I...>) {
    return std::array<FieldReader<T>, sizeof...(I)>{+[](const Value &v, T &rec, const ReadCtx &ctx) -> Status {
        constexpr auto &f = field_at<T, I>();
        using M = typename std::remove_cvref_t<decltype(f)>::Member;
        CV_TRY(Codec<M>::read(v, rec.*(f.member), ctx));
        if (f.check != nullptr) {
            auto st = f.check(rec.*(f.member));
            if (!st.ok())
                return ctx.error(v, std::move(st).error());
        }
        return Status{};
    }...};
}

template <class T> using FieldWordsOf = std::string (*)(bool);

template <class T, std::size_t... I> constexpr auto make_field_words(std::index_sequence<I...>) {
    return std::array<FieldWordsOf<T>, sizeof...(I)>{+[](bool plural) {
        using M = typename std::remove_cvref_t<decltype(field_at<T, I>())>::Member;
        return words<M>(plural);
    }...};
}

// The fields of T as clients' messages name them, a flattened record's in
// its place.
template <class T, std::size_t... I>
std::vector<FieldWords> describe_field_words(std::index_sequence<I...>) {
    std::vector<FieldWords> out;
    [[maybe_unused]] const auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
        constexpr auto &f = field_at<T, J>();
        using M = typename std::remove_cvref_t<decltype(f)>::Member;
        if constexpr (f.flatten) {
            if constexpr (requires { Codec<M>::field_words(); })
                for (FieldWords &w : Codec<M>::field_words())
                    out.push_back(std::move(w));
        } else {
            std::string dflt;
            if constexpr (std::is_default_constructible_v<T>)
                dflt = to_text(default_record<T>().*(f.member), false);
            out.push_back(FieldWords{f.key, words<M>(), f.required, std::move(dflt)});
        }
    };
    (one(std::integral_constant<std::size_t, I>{}), ...);
    return out;
}

template <class T>
struct FieldInfo {
    std::string_view key;
    std::string_view alias;
    bool required;
    bool array_required;
    bool flatten;
};

template <class T, std::size_t... I>
constexpr auto make_infos(std::index_sequence<I...>) {
    return std::array<FieldInfo<T>, sizeof...(I)>{FieldInfo<T>{
        field_at<T, I>().key, field_at<T, I>().alias, field_at<T, I>().required,
        field_at<T, I>().required || field_at<T, I>().array_required, field_at<T, I>().flatten}...};
}

template <class T, std::size_t... I>
constexpr bool any_flattened(std::index_sequence<I...>) {
    return (field_at<T, I>().flatten || ...);
}

} // namespace detail

// Reads and writes a described record: object form (keys in any order,
// unknown keys skipped, required keys settled after the last member) or array
// form (values by position).
template <Described T>
struct RecordCodec {
    static_assert(detail::members_described<T>(),
                  "every member of the record is a field or named in `not_written`");
    static constexpr std::size_t N = detail::field_count<T>;
    static constexpr auto readers = detail::make_readers<T>(std::make_index_sequence<N>{});
    // The same one step further on the trail, for a read that keeps one.
    static constexpr auto traced_readers = detail::make_traced_readers<T>(std::make_index_sequence<N>{});
    static constexpr auto infos = detail::make_infos<T>(std::make_index_sequence<N>{});
    static constexpr auto field_words_of =
        detail::make_field_words<T>(std::make_index_sequence<N>{});

    static std::string expected() { return "struct " + std::string(Record<T>::name); }
    // "an object {edge, end}": the keys, not what each takes.
    static std::string words(bool plural) {
        std::string keys;
        for (const FieldWords &f : field_words())
            keys += (keys.empty() ? "" : ", ") + std::string(f.key);
        return (plural ? "objects {" : "an object {") + keys + "}";
    }
    static std::vector<FieldWords> field_words() {
        return detail::describe_field_words<T>(std::make_index_sequence<N>{});
    }

    static constexpr bool has_flattened = detail::any_flattened<T>(std::make_index_sequence<N>{});

    static std::size_t field_index(std::string_view key) {
        for (std::size_t i = 0; i < N; ++i)
            if (!infos[i].flatten &&
                (infos[i].key == key || (!infos[i].alias.empty() && infos[i].alias == key)))
                return i;
        return N;
    }

    // The record's keys and aliases in ascending byte order, each with its
    // field. A parsed object holds its keys in that order too, so reading
    // walks both lists together instead of searching per member.
    struct SortedKey {
        std::string_view key;
        std::size_t field;
    };
    static constexpr std::size_t kSortedKeys = [] {
        std::size_t n = 0;
        for (std::size_t i = 0; i < N; ++i)
            if (!infos[i].flatten)
                n += infos[i].alias.empty() ? 1 : 2;
        return n;
    }();
    static constexpr auto sorted_keys = [] {
        std::array<SortedKey, kSortedKeys> out{};
        std::size_t n = 0;
        for (std::size_t i = 0; i < N; ++i) {
            if (infos[i].flatten)
                continue;
            out[n++] = SortedKey{infos[i].key, i};
            if (!infos[i].alias.empty())
                out[n++] = SortedKey{infos[i].alias, i};
        }
        for (std::size_t i = 1; i < n; ++i)
            for (std::size_t j = i; j > 0 && out[j].key < out[j - 1].key; --j) {
                SortedKey t = out[j];
                out[j] = out[j - 1];
                out[j - 1] = t;
            }
        return out;
    }();

    // The field of `key`, looked for from `cursor` on in the sorted keys and
    // moving it past the match; a key out of order falls back to a search.
    static std::size_t next_field(std::string_view key, std::size_t &cursor) {
        for (std::size_t c = cursor; c < kSortedKeys; ++c) {
            int o = detail::byte_order(sorted_keys[c].key, key);
            if (o < 0)
                continue;
            cursor = c;
            if (o == 0) {
                cursor = c + 1;
                return sorted_keys[c].field;
            }
            break;
        }
        return field_index(key);
    }

    // Reads the members of the object `v` that are this record's keys, then
    // fails on the first absent required key in field order. `skip_key` is a
    // tagged union's tag, which is not one of the record's members.
    static Status read_object(const Value &v, T &out, const ReadCtx &ctx, std::string_view skip_key = {}) {
        // A read that keeps a trail goes the general way, each field one
        // step further on it: the ordered pass stays as the files need it.
        if (ctx.trail) [[unlikely]]
            return read_members(v, out, ctx, skip_key, {}, 0);
        if constexpr (!has_flattened) {
            // A text read with its repeated keys kept holds them in file order.
            if (!ctx.text_route()) [[likely]] {
                Status st;
                std::array<bool, N> seen{};
                std::size_t resume = 0;
                Pass pass = read_in_order(v, out, ctx, skip_key, st, seen, resume,
                                          std::make_index_sequence<kSortedKeys>{});
                if (pass != Pass::Unordered) [[likely]]
                    return st;
                return read_members(v, out, ctx, skip_key, seen, resume);
            }
        }
        return read_members(v, out, ctx, skip_key, {}, 0);
    }

    // The general way, from member `from` on with the fields `seen` so far.
    // Out of line, so that the ordered pass's code stays small.
    [[gnu::noinline]] static Status read_members(const Value &v, T &out, const ReadCtx &ctx,
                                                 std::string_view skip_key, std::array<bool, N> seen,
                                                 std::size_t from) {
        ObjectView members = v.as_object();
        [[maybe_unused]] Object kept; // the flattened record's candidates
        const auto &read_field = ctx.trail ? traced_readers : readers;
        std::size_t cursor = 0;
        for (std::size_t k = from; k < members.size(); ++k) {
            const Member &m = members[k];
            if (!skip_key.empty() && m.key == skip_key)
                continue;
            std::size_t i = next_field(m.key, cursor);
            if (i == N) {
                if constexpr (has_flattened)
                    kept.push_back(m);
                else if (ctx.trail)
                    ctx.trail->skip(m.key.view());
                continue;
            }
            if (seen[i])
                return ctx.duplicate(m.value, infos[i].key);
            seen[i] = true;
            CV_TRY(read_field[i](m.value, out, ctx));
        }
        for (std::size_t i = 0; i < N; ++i)
            if (!seen[i] && infos[i].required) {
                if (ctx.trail)
                    ctx.trail->refuse_missing(infos[i].key, field_words_of[i](false));
                return ctx.error(v, missing_field(infos[i].key));
            }
        if constexpr (has_flattened) {
            Value rest(std::move(kept));
            rest.set_offset(v.offset());
            for (std::size_t i = 0; i < N; ++i)
                if (infos[i].flatten)
                    CV_TRY(read_field[i](rest, out, ctx));
        }
        return {};
    }

    // Reading an object whose members stand in ascending key order, as a
    // parsed object's do: one pass over the members beside the record's
    // sorted keys, each member's key compared with a constant and each
    // field's reader called directly. A member that is one of the record's
    // keys but stands out of that order (an object built in code, or a line
    // read with its repeated keys kept) ends the pass as Unordered, and the
    // general way goes on from that member with the fields seen so far. The
    // members are read once each, in their own order, either way.
    enum class Pass : std::uint8_t { Done, Failed, Unordered };

    // Where the pass stands. It lives in the pass's own frame and is never
    // handed to a call, so that it stays in registers; the failures below
    // take only the status they fill.
    struct Walk {
        const Member *m;
        std::size_t n;
        std::size_t cur = 0;
        std::array<bool, N> seen{};
        Pass pass = Pass::Done;
    };

    // The pass's failures, out of the way of its code.
    [[gnu::cold, gnu::noinline]] static void take_failure(Status &st, Status &failure) {
        st = std::move(failure);
    }
    [[gnu::cold, gnu::noinline]] static void fail_duplicate(Status &st, const Value &at,
                                                            const ReadCtx &ctx, std::size_t field) {
        st = ctx.duplicate(at, infos[field].key);
    }
    [[gnu::cold, gnu::noinline]] static void fail_missing(Status &st, const Value &v,
                                                          const ReadCtx &ctx, std::size_t field) {
        st = ctx.error(v, missing_field(infos[field].key));
    }

    // Whether the member `key` is left out of the record: the union's tag,
    // or none of the record's keys.
    static bool skipped(const Key &key, std::string_view skip_key) {
        return (!skip_key.empty() && key == skip_key) || field_index(key) == N;
    }

    // Byte order of `a` against sorted key K (<0, 0, >0). A record's keys
    // mostly differ from each other in their first byte, so that byte, a
    // constant here, decides most comparisons alone.
    template <std::size_t K>
    [[gnu::always_inline]] static inline int order_against(std::string_view a) {
        constexpr std::string_view k = sorted_keys[K].key;
        if constexpr (!k.empty()) {
            if (!a.empty() && a[0] != k[0])
                return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(k[0]) ? -1 : 1;
        }
        // The first byte is settled; the rest against a constant.
        const std::size_t n = a.size() < k.size() ? a.size() : k.size();
        for (std::size_t i = k.empty() ? 0 : 1; i < n; ++i)
            if (a[i] != k[i])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(k[i]) ? -1 : 1;
        return a.size() < k.size() ? -1 : (a.size() > k.size() ? 1 : 0);
    }

    // The members up to and including the one under sorted key K, if any.
    // False ends the pass (`w.pass` tells how).
    template <std::size_t K>
    [[gnu::always_inline]] static inline bool pass_key(Walk &w, Status &st, T &out,
                                                       const ReadCtx &ctx, std::string_view skip_key) {
        constexpr std::string_view key = sorted_keys[K].key;
        constexpr std::size_t field = sorted_keys[K].field;
        while (w.cur < w.n) {
            const Member &mem = w.m[w.cur];
            const int o = order_against<K>(mem.key.view());
            if (o > 0)
                return true;
            if (o < 0) {
                if (skipped(mem.key, skip_key)) {
                    ++w.cur;
                    continue;
                }
                w.pass = Pass::Unordered;
                return false;
            }
            ++w.cur;
            if (!skip_key.empty() && key == skip_key)
                return true;
            if (w.seen[field]) [[unlikely]] {
                fail_duplicate(st, mem.value, ctx, field);
                w.pass = Pass::Failed;
                return false;
            }
            w.seen[field] = true;
            constexpr FieldReader reader = readers[field];
            Status r = reader(mem.value, out, ctx);
            if (!r.ok()) [[unlikely]] {
                take_failure(st, r);
                w.pass = Pass::Failed;
                return false;
            }
            return true;
        }
        return true;
    }

    using FieldReader = detail::FieldReader<T>;

    // The required fields, in field order.
    static constexpr auto required_fields = [] {
        constexpr std::size_t n = [] {
            std::size_t c = 0;
            for (const auto &info : infos)
                c += info.required ? 1 : 0;
            return c;
        }();
        std::array<std::size_t, n> out{};
        std::size_t k = 0;
        for (std::size_t i = 0; i < N; ++i)
            if (infos[i].required)
                out[k++] = i;
        return out;
    }();

    // The pass; a failure fills `st`. Unordered gives the fields seen and
    // the first member the pass did not read.
    template <std::size_t... K>
    static Pass read_in_order(const Value &v, T &out, const ReadCtx &ctx, std::string_view skip_key,
                              Status &st, std::array<bool, N> &seen, std::size_t &resume,
                              std::index_sequence<K...>) {
        ObjectView members = v.as_object();
        Walk w{members.data(), members.size()};
        static_cast<void>((pass_key<K>(w, st, out, ctx, skip_key) && ...));
        if (w.pass == Pass::Done) {
            for (; w.cur < w.n; ++w.cur)
                if (!skipped(w.m[w.cur].key, skip_key)) {
                    w.pass = Pass::Unordered;
                    break;
                }
        }
        if (w.pass == Pass::Unordered) {
            seen = w.seen;
            resume = w.cur;
            return Pass::Unordered;
        }
        if (w.pass == Pass::Failed)
            return Pass::Failed;
        for (std::size_t i : required_fields)
            if (!w.seen[i]) [[unlikely]] {
                fail_missing(st, v, ctx, i);
                return Pass::Failed;
            }
        return Pass::Done;
    }

    // Reads the elements of the array `v` after its first `skip` ones (a
    // tagged union's tag) by position. A short array names the position of
    // the first required field it lacks; `variant_of` names the union when
    // the record is one of its struct variants.
    static Status read_array(const Value &v, T &out, const ReadCtx &ctx, std::size_t skip = 0,
                             std::string_view variant_of = {}) {
        ArrayView a = v.as_array();
        const std::size_t len = a.size() - skip;
        for (std::size_t i = 0; i < N; ++i) {
            if (i < len) {
                CV_TRY((ctx.trail ? traced_readers : readers)[i](a[skip + i], out, ctx));
            } else if (infos[i].array_required) {
                if (ctx.trail)
                    ctx.trail->refuse_missing(infos[i].key, field_words_of[i](false));
                std::string what = variant_of.empty()
                                       ? struct_with(Record<T>::name, N)
                                       : "struct variant " + std::string(variant_of) + "::" +
                                             struct_with(Record<T>::name, N).substr(7);
                return ctx.error(v, invalid_length(i, what));
            }
        }
        if (len > N)
            return detail::too_long(v, N, ctx, skip);
        return {};
    }

    static Status read(const Value &v, T &out, const ReadCtx &ctx) {
        if (v.is_object())
            return read_object(v, out, ctx);
        if (v.is_array() && !detail::object_only<T>() && !has_flattened)
            return read_array(v, out, ctx);
        return ctx.error(v, invalid_type(describe(v), expected()));
    }

    // Writes the record's keys into an object that is already open.
    static void write_fields(Writer &w, const T &rec) {
        write_fields_impl(w, rec, std::make_index_sequence<N>{});
    }

    static void write(Writer &w, const T &rec) {
        w.begin_object();
        write_fields(w, rec);
        w.end_object();
    }

private:
    template <std::size_t... I>
    static void write_fields_impl(Writer &w, const T &rec, std::index_sequence<I...>) {
        (write_field<I>(w, rec), ...);
    }
    // A key of printable ASCII without quote or backslash, written as it is.
    static constexpr bool is_plain_key(std::string_view k) {
        for (char c : k)
            if (c < 0x20 || c > 0x7e || c == '"' || c == '\\')
                return false;
        return true;
    }

    template <std::size_t I>
    static void write_field(Writer &w, const T &rec) {
        constexpr auto &f = detail::field_at<T, I>();
        using M = typename std::remove_cvref_t<decltype(f)>::Member;
        const M &val = rec.*(f.member);
        if constexpr (f.flatten) {
            Codec<M>::write_fields(w, val);
            return;
        }
        if (f.omit != Omit::Never &&
            detail::is_omitted(val, f.omit, detail::default_record<T>().*(f.member)))
            return;
        w.set_context(Record<T>::name, f.key);
        if (f.check != nullptr && w.checks_text())
            if (Status st = f.check(val); !st.ok()) [[unlikely]]
                w.note_refused(st.error());
        if constexpr (is_plain_key(f.key))
            w.plain_key(f.key);
        else
            w.key(f.key);
        Codec<M>::write(w, val);
    }
};

template <Described T>
struct Codec<T> : RecordCodec<T> {};

// ---- a large record read as its text is parsed ------------------------------------
//
// A layout file is mostly a few long lists. Parsed into one tree first, it
// no longer fits the cache, and reading the records back from that tree
// waits on memory for every member. `read_streamed` reads each list field of
// the record (a std::vector under a key of its own, with no alias or check)
// an element at a time instead: each element's tree is parsed into the same
// small scratch memory and read at once. The rest of the root is read as a
// tree, by the same description.

namespace detail {

template <class T, std::size_t I>
constexpr bool is_streamed_field() {
    constexpr auto &f = field_at<T, I>();
    using M = typename std::remove_cvref_t<decltype(f)>::Member;
    if constexpr (requires { Codec<M>::element_wise; })
        return !f.flatten && !f.key.empty() && f.alias.empty() && f.check == nullptr;
    else
        return false;
}

template <class T, std::size_t... I>
constexpr auto streamed_fields(std::index_sequence<I...>) {
    constexpr std::size_t n = (std::size_t{is_streamed_field<T, I>()} + ... + 0);
    std::array<std::size_t, n> out{};
    std::size_t k = 0;
    ((is_streamed_field<T, I>() ? void(out[k++] = I) : void()), ...);
    return out;
}

// Room for a streamed list that is full: from its eighth element on, for as
// many more as the rest of the text could hold (a sixteenth over), so that
// a long list moves its elements a few times instead of at every doubling.
// Each step grows the room at least by half and at most sixteenfold.
template <class V>
void grow_ahead(V &list, const ListProgress &at) {
    const std::size_t n = list.size();
    if (n < 8)
        return;
    const std::size_t room = at.room();
    const std::size_t want = n + 1 + room + room / 16;
    list.reserve(std::clamp(want, n + n / 2, 16 * n));
}

template <class T>
struct StreamedRecord {
    static constexpr auto fields =
        streamed_fields<T>(std::make_index_sequence<field_count<T>>{});
    static constexpr std::size_t K = fields.size();
    static_assert(K <= 64, "at most 64 lists are streamed");

    using ElementReader = bool (*)(const Value &, const ListProgress &, T &, const ReadCtx &);
    using Mover = void (*)(T &from, T &to);

    template <std::size_t... J>
    static constexpr auto make_keys(std::index_sequence<J...>) {
        return std::array<std::string_view, K>{field_at<T, fields[J]>().key...};
    }
    template <std::size_t... J>
    static constexpr auto make_readers(std::index_sequence<J...>) {
        return std::array<ElementReader, K>{+[](const Value &e, const ListProgress &at, T &rec,
                                                const ReadCtx &ctx) {
            auto &list = rec.*(field_at<T, fields[J]>().member);
            using E = typename std::remove_cvref_t<decltype(list)>::value_type;
            if (list.size() == list.capacity())
                grow_ahead(list, at);
            list.emplace_back();
            return Codec<E>::read(e, list.back(), ctx).ok();
        }...};
    }
    template <std::size_t... J>
    static constexpr auto make_movers(std::index_sequence<J...>) {
        return std::array<Mover, K>{+[](T &from, T &to) {
            constexpr auto m = field_at<T, fields[J]>().member;
            to.*m = std::move(from.*m);
            // Room kept for a longer list than came is given back.
            if ((to.*m).capacity() / 2 > (to.*m).size())
                (to.*m).shrink_to_fit();
        }...};
    }
    static constexpr auto keys = make_keys(std::make_index_sequence<K>{});
    static constexpr auto readers = make_readers(std::make_index_sequence<K>{});
    static constexpr auto movers = make_movers(std::make_index_sequence<K>{});
};

} // namespace detail

// Reads a T from `text` with its lists streamed (above), where the text and
// every record in it read without error and `accept` (a check of the parsed
// root, before any record of the root is read) holds. The T read is the one
// `read<T>` gives on the text's whole tree; where anything fails, the result
// is empty and the whole tree is the way to the error.
template <Described T, class Accept>
std::optional<T> read_streamed(std::string_view text, const Accept &accept) {
    using S = detail::StreamedRecord<T>;
    struct Lists {
        T rec{};
        ReadCtx ctx{};
    } lists;
    StreamedLists how{std::span<const std::string_view>(S::keys),
                      +[](void *self, std::size_t which, const Value &e, const ListProgress &at) {
                          auto *l = static_cast<Lists *>(self);
                          return S::readers[which](e, at, l->rec, l->ctx);
                      },
                      &lists};
    std::uint64_t streamed = 0;
    auto root = parse_streamed(text, how, streamed);
    if (!root.ok() || !accept(*root))
        return std::nullopt;
    std::optional<T> out(std::in_place);
    if (!Codec<T>::read(*root, *out, lists.ctx).ok())
        return std::nullopt;
    for (std::size_t j = 0; j < S::K; ++j)
        if (streamed & (std::uint64_t{1} << j))
            S::movers[j](lists.rec, *out);
    return out;
}

// ---- tagged unions -------------------------------------------------------------
//
//   template <> struct cv::json::Union<cv::Geometry> {
//       static constexpr std::string_view name = "Geometry", tag_key = "kind";
//   };
//
// The union is a std::variant of described records, each giving its `tag`
// in its own description; the tags are the names of the alternatives in
// variant order. Two alternatives may carry one record: each is then a type
// of its own deriving from it, with a description that derives from the
// record's and adds the tag. `listed` (variant indices) gives the order in
// which the unknown-tag message lists the tags, if not variant order. The
// variants are struct variants, whose array form is named "struct variant
// <Union>::<Variant> with <n> elements", unless `newtype_variants` is true:
// then each names its own record ("struct LocoSpec with 9 elements"). A
// record without fields is a unit variant: its object form ignores every
// other member, its array form takes nothing after the tag.
//
// On the command route a tag may also be the alternative's index in variant
// order; a union whose description sets `index_tags_in_lists` takes an index
// only in the elements of a command list (ReadCtx::in_command_list).
//
// Read: an object gives its tag member and keeps the others as the payload;
// an array gives its first element as the tag and the rest as the payload.
// The tag is checked before any payload value is read. The payload is read
// in place, where it stands in the tree, as the variant's record with the
// payload rules of ReadCtx. Written as one object: the tag first, then the
// variant's keys.

template <class V>
struct Union;

template <class V>
concept TaggedUnion = requires {
    Union<V>::name;
    Union<V>::tag_key;
};

namespace detail {

template <class V, std::size_t... I>
constexpr auto union_tags(std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{
        Record<std::variant_alternative_t<I, V>>::tag...};
}

template <class V, std::size_t K>
constexpr std::array<std::size_t, K> union_listing() {
    std::array<std::size_t, K> out{};
    if constexpr (requires { Union<V>::listed; }) {
        static_assert(std::size(Union<V>::listed) == K, "every alternative is listed");
        for (std::size_t i = 0; i < K; ++i)
            out[i] = Union<V>::listed[i];
    } else {
        for (std::size_t i = 0; i < K; ++i)
            out[i] = i;
    }
    return out;
}

template <std::size_t K>
constexpr bool distinct(const std::array<std::string_view, K> &tags) {
    for (std::size_t i = 0; i < K; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (tags[i] == tags[j])
                return false;
    return true;
}

} // namespace detail

template <TaggedUnion V>
struct UnionCodec {
    static constexpr std::size_t K = std::variant_size_v<V>;
    // Tags in variant order, and the same tags in the order of the listing.
    static constexpr auto tags = detail::union_tags<V>(std::make_index_sequence<K>{});
    static constexpr auto listing = detail::union_listing<V, K>();
    static constexpr auto listed_tags = [] {
        std::array<std::string_view, K> out{};
        for (std::size_t i = 0; i < K; ++i)
            out[i] = tags[listing[i]];
        return out;
    }();
    static_assert(detail::distinct(tags), "each alternative has a tag of its own");

    static std::string expected() { return "internally tagged enum " + std::string(Union<V>::name); }
    // "an object whose kind is one of "straight", "arc", "polyline"".
    static std::string words(bool plural) {
        return (plural ? "objects whose " : "an object whose ") + std::string(Union<V>::tag_key) +
               " is " + tag_words();
    }
    // What the tag takes: its names, or for a long list how many there are.
    static std::string tag_words() {
        if (K <= 8)
            return names_words(std::span<const std::string_view>(listed_tags));
        return "the name of one of the " + std::to_string(K) + " kinds of " +
               std::string(Union<V>::name);
    }

    static Status read(const Value &v, V &out, const ReadCtx &ctx) {
        if (ctx.union_depth >= kMaxUnionDepth)
            return ctx.error(v, "recursion limit exceeded");
        ReadCtx inner = ctx.payload();
        ++inner.union_depth;
        if (v.is_object()) {
            const Value *tag = v.find(Union<V>::tag_key);
            if (!tag)
                return missing_tag(v, ctx);
            CV_ASSIGN_OR_RETURN(std::size_t idx, tag_of(*tag, ctx));
            return read_alt(idx, v, out, inner, false, std::make_index_sequence<K>{});
        }
        if (v.is_array()) {
            ArrayView a = v.as_array();
            if (a.empty())
                return missing_tag(v, ctx);
            CV_ASSIGN_OR_RETURN(std::size_t idx, tag_of(a[0], ctx));
            return read_alt(idx, v, out, inner, true, std::make_index_sequence<K>{});
        }
        return ctx.error(v, invalid_type(describe(v), expected()));
    }

    // The alternative named by the tag.
    static Result<std::size_t> variant_index(const Value &tag, const ReadCtx &ctx) {
        if (tag.kind() == Kind::UInt && index_tags(ctx)) {
            if (tag.as_uint() < K)
                return static_cast<std::size_t>(tag.as_uint());
            return ctx.error(tag, invalid_value(describe(tag), "variant index 0 <= i < " + std::to_string(K)));
        }
        if (!tag.is_string())
            return ctx.error(tag, invalid_type(describe(tag), "variant identifier"));
        return tag_index(tag.as_string(), ctx, tag);
    }

    // The alternative whose tag is `name` exactly.
    static Result<std::size_t> tag_index(std::string_view name, const ReadCtx &ctx = {},
                                         const Value &at = Value{}) {
        for (std::size_t i = 0; i < K; ++i)
            if (tags[i] == name)
                return i;
        return ctx.error(at, unknown_variant(name, std::span<const std::string_view>(listed_tags)));
    }

    static void write(Writer &w, const V &val) {
        w.begin_object();
        w.key(Union<V>::tag_key);
        w.string(tags[val.index()]);
        std::visit(
            [&](const auto &alt) {
                using A = std::remove_cvref_t<decltype(alt)>;
                Codec<A>::write_fields(w, alt);
            },
            val);
        w.end_object();
    }

private:
  [[gnu::cold, gnu::noinline]] static Status missing_tag(const Value &v, const ReadCtx &ctx) {
      if (ctx.trail)
          ctx.trail->refuse_missing(Union<V>::tag_key, tag_words());
      return ctx.error(v, missing_field(Union<V>::tag_key));
  }
  static Result<std::size_t> tag_of(const Value &tag, const ReadCtx &ctx) {
      Result<std::size_t> idx = variant_index(tag, ctx);
      if (!idx.ok() && ctx.trail) [[unlikely]]
          ctx.trail->refuse_at(Union<V>::tag_key, tag_words(), tag);
      return idx;
  }

    static constexpr bool struct_variants() {
        if constexpr (requires { Union<V>::newtype_variants; })
            return !Union<V>::newtype_variants;
        else
            return true;
    }

    static bool index_tags(const ReadCtx &ctx) {
        if (!ctx.command_route())
            return false;
        if constexpr (requires { Union<V>::index_tags_in_lists; })
            return !Union<V>::index_tags_in_lists || ctx.in_command_list;
        else
            return true;
    }

    template <std::size_t... I>
    static Status read_alt(std::size_t idx, const Value &v, V &out, const ReadCtx &ctx, bool array,
                           std::index_sequence<I...>) {
        Status st;
        (void)((idx == I ? (st = read_one<I>(v, out, ctx, array), true) : false) || ...);
        return st;
    }
    template <std::size_t I>
    static Status read_one(const Value &v, V &out, const ReadCtx &ctx, bool array) {
        using A = std::variant_alternative_t<I, V>;
        A alt{};
        if (array) {
            std::string_view of = struct_variants() ? Union<V>::name : std::string_view{};
            CV_TRY(Codec<A>::read_array(v, alt, ctx, 1, of));
        } else {
            CV_TRY(Codec<A>::read_object(v, alt, ctx, Union<V>::tag_key));
        }
        out = std::move(alt);
        return {};
    }
};

template <TaggedUnion V>
struct Codec<V> : UnionCodec<V> {};

// ---- definitions of the declared codecs ----------------------------------------

namespace detail {
template <class T>
struct DescribedCodecOf {
    using type = RecordCodec<T>;
};
template <NamedEnum E>
struct DescribedCodecOf<E> {
    using type = EnumCodec<E>;
};
template <TaggedUnion V>
struct DescribedCodecOf<V> {
    using type = UnionCodec<V>;
};
template <class T>
using DescribedCodec = typename DescribedCodecOf<T>::type;
} // namespace detail

template <class T>
std::string DeclaredCodec<T>::expected() {
    return detail::DescribedCodec<T>::expected();
}
template <class T> std::string DeclaredCodec<T>::words(bool plural) {
    return detail::DescribedCodec<T>::words(plural);
}
template <class T> Status DeclaredCodec<T>::read(const Value &v, T &out, const ReadCtx &ctx) {
    return detail::DescribedCodec<T>::read(v, out, ctx);
}
template <class T>
void DeclaredCodec<T>::write(Writer &w, const T &value) {
    detail::DescribedCodec<T>::write(w, value);
}
template <class T>
Status DeclaredRecordCodec<T>::read_object(const Value &v, T &out, const ReadCtx &ctx,
                                           std::string_view skip_key) {
    return RecordCodec<T>::read_object(v, out, ctx, skip_key);
}
template <class T>
Status DeclaredRecordCodec<T>::read_array(const Value &v, T &out, const ReadCtx &ctx, std::size_t skip,
                                          std::string_view variant_of) {
    return RecordCodec<T>::read_array(v, out, ctx, skip, variant_of);
}
template <class T>
void DeclaredRecordCodec<T>::write_fields(Writer &w, const T &rec) {
    RecordCodec<T>::write_fields(w, rec);
}
template <class T> std::vector<FieldWords> DeclaredRecordCodec<T>::field_words() {
    return RecordCodec<T>::field_words();
}

} // namespace cv::json

#define CV_JSON_DEFINE_CODEC(...) template struct cv::json::DeclaredCodec<__VA_ARGS__>

#define CV_JSON_DEFINE_ENUM(...)                                                                   \
    CV_JSON_DEFINE_CODEC(__VA_ARGS__);                                                             \
    std::string_view cv::json::name(__VA_ARGS__ value) { return cv::json::enum_name(value); }

#define CV_JSON_DEFINE_RECORD(...)                                                                 \
    template struct cv::json::DeclaredCodec<__VA_ARGS__>;                                          \
    template struct cv::json::DeclaredRecordCodec<__VA_ARGS__>
