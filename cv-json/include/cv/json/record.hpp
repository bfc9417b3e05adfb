#pragma once
// Describing records, enumerations and tagged unions once, so that their
// readers (object and array form), writers and command decoders all come
// from the one description.
//
// A record:
//
//   template <> struct cv::json::Record<cv::Node> {
//       static constexpr std::string_view name = "Node";
//       static constexpr auto fields = std::make_tuple(
//           req("id", &Node::id),
//           req("pos", &Node::pos));
//   };
//
// Fields are listed in declaration order: the key order of the written
// object and the positions of the array form. A field that is not required
// keeps the value the default-constructed record has (default member
// initialisers are the file's defaults). An enumeration:
//
//   template <> struct cv::json::EnumNames<cv::End> {
//       static constexpr std::array<std::string_view, 2> names{"A", "B"};
//   };
//
// lists its names in the order of its values 0, 1, ...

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

template <class T>
struct Record;

template <class T>
concept Described = requires {
    Record<T>::name;
    Record<T>::fields;
};

template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::names; };

// ---- enumerations --------------------------------------------------------------

template <NamedEnum E>
std::string_view enum_name(E e) {
    constexpr auto &names = EnumNames<E>::names;
    auto i = static_cast<std::size_t>(e);
    CV_CHECK(i < names.size(), "enumeration value out of range");
    return names[i];
}

template <NamedEnum E>
[[nodiscard]] Result<E> enum_from_name(std::string_view name) {
    constexpr auto &names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<E>(i);
    return Error{unknown_variant(name, std::span<const std::string_view>(names))};
}

template <NamedEnum E>
struct EnumCodec {
    static std::string expected() { return "string or map"; }
    static Status read(Value &v, E &out, const ReadCtx &ctx) {
        if (v.is_string())
            return set(v, v.as_string(), out, ctx);
        if (v.is_object()) {
            Object &o = v.as_object();
            if (o.size() != 1)
                return ctx.error(v, invalid_value("map", "map with a single key"));
            CV_TRY(set(v, o[0].key, out, ctx));
            if (!o[0].value.is_null())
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
using FieldReader = Status (*)(Value &, T &, const ReadCtx &);

template <class T, std::size_t... I>
constexpr auto make_readers(std::index_sequence<I...>) {
    return std::array<FieldReader<T>, sizeof...(I)>{+[](Value &v, T &rec, const ReadCtx &ctx) -> Status {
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

template <class T>
struct FieldInfo {
    std::string_view key;
    std::string_view alias;
    bool required;
    bool array_required;
};

template <class T, std::size_t... I>
constexpr auto make_infos(std::index_sequence<I...>) {
    return std::array<FieldInfo<T>, sizeof...(I)>{FieldInfo<T>{
        field_at<T, I>().key, field_at<T, I>().alias, field_at<T, I>().required,
        field_at<T, I>().required || field_at<T, I>().array_required}...};
}

} // namespace detail

// Reads and writes a described record: object form (keys in any order,
// unknown keys skipped, required keys settled after the last member) or array
// form (values by position).
template <Described T>
struct RecordCodec {
    static constexpr std::size_t N = detail::field_count<T>;
    static constexpr auto readers = detail::make_readers<T>(std::make_index_sequence<N>{});
    static constexpr auto infos = detail::make_infos<T>(std::make_index_sequence<N>{});

    static std::string expected() { return "struct " + std::string(Record<T>::name); }

    static std::size_t field_index(std::string_view key) {
        for (std::size_t i = 0; i < N; ++i)
            if (infos[i].key == key || (!infos[i].alias.empty() && infos[i].alias == key))
                return i;
        return N;
    }

    // Reads the members of the object `v` that are this record's keys, then
    // fails on the first absent required key in field order. `skip_key` is a
    // tagged union's tag, which is not one of the record's members.
    static Status read_object(Value &v, T &out, const ReadCtx &ctx, std::string_view skip_key = {}) {
        std::array<bool, N> seen{};
        for (Member &m : v.as_object()) {
            if (!skip_key.empty() && m.key == skip_key)
                continue;
            std::size_t i = field_index(m.key);
            if (i == N)
                continue;
            if (seen[i])
                return ctx.error(m.value, duplicate_field(infos[i].key));
            seen[i] = true;
            CV_TRY(readers[i](m.value, out, ctx));
        }
        for (std::size_t i = 0; i < N; ++i)
            if (!seen[i] && infos[i].required)
                return ctx.error(v, missing_field(infos[i].key));
        return {};
    }

    // Reads the elements of the array `v` after its first `skip` ones (a
    // tagged union's tag) by position. A short array names the position of
    // the first required field it lacks; `variant_of` names the union when
    // the record is one of its struct variants.
    static Status read_array(Value &v, T &out, const ReadCtx &ctx, std::size_t skip = 0,
                             std::string_view variant_of = {}) {
        Array &a = v.as_array();
        const std::size_t len = a.size() - skip;
        for (std::size_t i = 0; i < N; ++i) {
            if (i < len) {
                CV_TRY(readers[i](a[skip + i], out, ctx));
            } else if (infos[i].array_required) {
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

    static Status read(Value &v, T &out, const ReadCtx &ctx) {
        if (v.is_object())
            return read_object(v, out, ctx);
        if (v.is_array() && !detail::object_only<T>())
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
    template <std::size_t I>
    static void write_field(Writer &w, const T &rec) {
        constexpr auto &f = detail::field_at<T, I>();
        using M = typename std::remove_cvref_t<decltype(f)>::Member;
        const M &val = rec.*(f.member);
        if (f.omit != Omit::Never &&
            detail::is_omitted(val, f.omit, detail::default_record<T>().*(f.member)))
            return;
        w.set_context(Record<T>::name, f.key);
        w.key(f.key);
        Codec<M>::write(w, val);
    }
};

template <Described T>
struct Codec<T> : RecordCodec<T> {};

// ---- tagged unions -------------------------------------------------------------
//
//   template <> struct cv::json::Union<cv::Geometry> {
//       static constexpr std::string_view name = "Geometry";
//       static constexpr std::string_view tag = "kind";
//       static constexpr std::array<std::string_view, 3> names{"straight", "arc", "polyline"};
//   };
//
// The union is a std::variant of described records. `names` are the tags in
// the order the unknown-tag message lists them; by default names[i] is
// alternative i, and `alternatives` (alternatives[i] is the variant index of
// names[i]) says otherwise. The variants are struct variants, whose array
// form is named "struct variant <Union>::<Variant> with <n> elements",
// unless `newtype_variants` is true: then each names its own record
// ("struct LocoSpec with 9 elements"). A record without fields is a unit
// variant: its object form ignores every other member, its array form takes
// nothing after the tag.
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
    Union<V>::tag;
    Union<V>::names;
};

template <TaggedUnion V>
struct UnionCodec {
    static constexpr std::size_t K = std::variant_size_v<V>;
    static_assert(Union<V>::names.size() == K, "one tag per alternative");

    static std::string expected() { return "internally tagged enum " + std::string(Union<V>::name); }

    static Status read(Value &v, V &out, const ReadCtx &ctx) {
        if (v.is_object()) {
            Value *tag = v.find(Union<V>::tag);
            if (!tag)
                return ctx.error(v, missing_field(Union<V>::tag));
            CV_ASSIGN_OR_RETURN(std::size_t idx, variant_index(*tag, ctx));
            return read_alt(idx, v, out, ctx.payload(), false, std::make_index_sequence<K>{});
        }
        if (v.is_array()) {
            Array &a = v.as_array();
            if (a.empty())
                return ctx.error(v, missing_field(Union<V>::tag));
            CV_ASSIGN_OR_RETURN(std::size_t idx, variant_index(a[0], ctx));
            return read_alt(idx, v, out, ctx.payload(), true, std::make_index_sequence<K>{});
        }
        return ctx.error(v, invalid_type(describe(v), expected()));
    }

    static void write(Writer &w, const V &val) {
        w.begin_object();
        w.key(Union<V>::tag);
        w.string(Union<V>::names[name_of(val.index())]);
        std::visit(
            [&](const auto &alt) {
                using A = std::remove_cvref_t<decltype(alt)>;
                Codec<A>::write_fields(w, alt);
            },
            val);
        w.end_object();
    }

private:
    static constexpr std::size_t alternative_of(std::size_t name_index) {
        if constexpr (requires { Union<V>::alternatives; })
            return Union<V>::alternatives[name_index];
        else
            return name_index;
    }
    static constexpr std::size_t name_of(std::size_t alternative) {
        for (std::size_t i = 0; i < K; ++i)
            if (alternative_of(i) == alternative)
                return i;
        return alternative;
    }
    static constexpr bool struct_variants() {
        if constexpr (requires { Union<V>::newtype_variants; })
            return !Union<V>::newtype_variants;
        else
            return true;
    }

    // The alternative named by the tag.
    static Result<std::size_t> variant_index(const Value &tag, const ReadCtx &ctx) {
        constexpr auto &names = Union<V>::names;
        if (!tag.is_string())
            return ctx.error(tag, invalid_type(describe(tag), "variant identifier"));
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == tag.as_string())
                return alternative_of(i);
        return ctx.error(tag, unknown_variant(tag.as_string(), std::span<const std::string_view>(names)));
    }

    template <std::size_t... I>
    static Status read_alt(std::size_t idx, Value &v, V &out, const ReadCtx &ctx, bool array,
                           std::index_sequence<I...>) {
        Status st;
        (void)((idx == I ? (st = read_one<I>(v, out, ctx, array), true) : false) || ...);
        return st;
    }
    template <std::size_t I>
    static Status read_one(Value &v, V &out, const ReadCtx &ctx, bool array) {
        using A = std::variant_alternative_t<I, V>;
        A alt{};
        if (array) {
            std::string_view of = struct_variants() ? Union<V>::name : std::string_view{};
            CV_TRY(Codec<A>::read_array(v, alt, ctx, 1, of));
        } else {
            CV_TRY(Codec<A>::read_object(v, alt, ctx, Union<V>::tag));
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
template <class T>
Status DeclaredCodec<T>::read(Value &v, T &out, const ReadCtx &ctx) {
    return detail::DescribedCodec<T>::read(v, out, ctx);
}
template <class T>
void DeclaredCodec<T>::write(Writer &w, const T &value) {
    detail::DescribedCodec<T>::write(w, value);
}
template <class T>
Status DeclaredRecordCodec<T>::read_object(Value &v, T &out, const ReadCtx &ctx,
                                           std::string_view skip_key) {
    return RecordCodec<T>::read_object(v, out, ctx, skip_key);
}
template <class T>
Status DeclaredRecordCodec<T>::read_array(Value &v, T &out, const ReadCtx &ctx, std::size_t skip,
                                          std::string_view variant_of) {
    return RecordCodec<T>::read_array(v, out, ctx, skip, variant_of);
}
template <class T>
void DeclaredRecordCodec<T>::write_fields(Writer &w, const T &rec) {
    RecordCodec<T>::write_fields(w, rec);
}

} // namespace cv::json

#define CV_JSON_DEFINE_CODEC(...) template struct cv::json::DeclaredCodec<__VA_ARGS__>

#define CV_JSON_DEFINE_RECORD(...)                                                                 \
    template struct cv::json::DeclaredCodec<__VA_ARGS__>;                                          \
    template struct cv::json::DeclaredRecordCodec<__VA_ARGS__>
