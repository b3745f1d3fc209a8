// The stored attributes of an XML record, described once: a table of fields (persistence key,
// member, range, rules) drives reading, writing and copying, and windows read the same table
// for their validators. Defaults are the record's member initialisers: a missing attribute
// keeps the field as it is. Display labels are not stored here; they belong to the window.
// Child elements, and attributes with rules of their own, stay in the record's code. Tables
// are constant data; the functions touch only the record given, one thread per record.
//
//   struct Beam {                           // a record of plain fields
//       int32_t width = 10;                 // laser units, 1..100
//       bool blanked = false;
//       BeamShape shape = BeamShape::Line;  // enum class stored by name
//   };
//   constexpr std::wstring_view kShapeNames[] = {L"Line", L"Dot"};  // indexed by value
//   using F = XmlField<Beam>;
//   constexpr F kBeamFields[] = {           // in the order the attributes are written
//       F::Int(L"width", &Beam::width).Range(1, 100),  // out of range clamps on reading
//       F::Bool(L"blanked", &Beam::blanked),
//       F::Enum<&Beam::shape>(L"shape", kShapeNames),
//   };
//   ReadXmlFields(reader, kBeamFields, beam);   // the attributes present, in table order
//   WriteXmlFields(writer, kBeamFields, beam);  // every field, in table order
//   CopyXmlFields(kBeamFields, other, beam);
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/Numbers.h"
#include "platform/Xml.h"

// Inclusive bounds of a numeric field; reading clamps into them (NaN becomes minimum).
struct FieldRange {
    double minimum = 0;
    double maximum = 0;

    constexpr bool Contains(double value) const { return value >= minimum && value <= maximum; }
    constexpr double Clamp(double value) const { return value >= minimum ? (value <= maximum ? value : maximum) : minimum; }
};

template <typename Record>
struct XmlField {
    // An enumeration stored as one of its names; value i is names[i].
    struct EnumMember {
        int32_t (*get)(const Record&);
        void (*set)(Record&, int32_t);
    };
    using Member = std::variant<int32_t Record::*,       // decimal text, std::stoi rules
                                uint8_t Record::*,       // decimal text, only the low 8 bits kept
                                float Record::*,         // six decimals, std::stof rules
                                double Record::*,        // six decimals, std::stod rules
                                bool Record::*,          // "true" / "false"; only exactly "true" is true
                                std::wstring Record::*,  // as is
                                EnumMember>;             // a name of names; an unknown name is ignored

    std::wstring_view key;
    Member member;
    std::optional<FieldRange> range;         // numeric fields only
    std::span<const std::wstring_view> names;  // enumerations only
    int32_t otherName = 0;                   // the name written for a value without one
    bool required = false;                   // a missing attribute reads as empty text (and fails as that)
    bool copied = true;                      // CopyXmlFields takes it; otherwise it returns to its default

    static constexpr XmlField Int(std::wstring_view key, int32_t Record::*m) { return Of(key, m); }
    static constexpr XmlField Byte(std::wstring_view key, uint8_t Record::*m) { return Of(key, m); }
    static constexpr XmlField Float(std::wstring_view key, float Record::*m) { return Of(key, m); }
    static constexpr XmlField Double(std::wstring_view key, double Record::*m) { return Of(key, m); }
    static constexpr XmlField Bool(std::wstring_view key, bool Record::*m) { return Of(key, m); }
    static constexpr XmlField Text(std::wstring_view key, std::wstring Record::*m) { return Of(key, m); }
    template <auto M>
    static constexpr XmlField Enum(std::wstring_view key, std::span<const std::wstring_view> names)
    {
        using Value = std::remove_cvref_t<decltype(std::declval<Record&>().*M)>;
        XmlField field = Of(key, EnumMember{[](const Record& r) { return static_cast<int32_t>(r.*M); },
                                            [](Record& r, int32_t v) { r.*M = static_cast<Value>(v); }});
        field.names = names;
        return field;
    }

    static constexpr XmlField Of(std::wstring_view key, Member member)
    {
        XmlField f{};
        f.key = key;
        f.member = member;
        return f;
    }

    constexpr XmlField Range(double minimum, double maximum) const
    {
        XmlField f = *this;
        f.range = FieldRange{minimum, maximum};
        return f;
    }
    constexpr XmlField Required() const
    {
        XmlField f = *this;
        f.required = true;
        return f;
    }
    constexpr XmlField NotCopied() const
    {
        XmlField f = *this;
        f.copied = false;
        return f;
    }
    constexpr XmlField OtherwiseWrite(int32_t nameIndex) const
    {
        XmlField f = *this;
        f.otherName = nameIndex;
        return f;
    }
};

namespace xmlfields_detail {

template <typename T>
T Clamped(T value, const std::optional<FieldRange>& range)
{
    return range ? static_cast<T>(range->Clamp(static_cast<double>(value))) : value;
}

}  // namespace xmlfields_detail

// Applies the field's attribute of the reader's current element; a missing attribute keeps the
// field (or, when required, reads as ""). Throws the number parsers' errors.
template <typename Record>
void ReadXmlField(const XmlReader& reader, const XmlField<Record>& field, Record& record)
{
    std::optional<std::wstring> text = reader.Attribute(field.key);
    if (!text) {
        if (!field.required) return;
        text.emplace();
    }
    std::visit(
        [&](auto member) {
            using M = decltype(member);
            if constexpr (std::is_same_v<M, int32_t Record::*>) {
                record.*member = xmlfields_detail::Clamped(ParseInt(*text), field.range);
            } else if constexpr (std::is_same_v<M, uint8_t Record::*>) {
                record.*member = static_cast<uint8_t>(ParseInt(*text));
            } else if constexpr (std::is_same_v<M, float Record::*>) {
                record.*member = xmlfields_detail::Clamped(ParseFloat(*text), field.range);
            } else if constexpr (std::is_same_v<M, double Record::*>) {
                record.*member = xmlfields_detail::Clamped(ParseDouble(*text), field.range);
            } else if constexpr (std::is_same_v<M, bool Record::*>) {
                record.*member = *text == L"true";
            } else if constexpr (std::is_same_v<M, std::wstring Record::*>) {
                record.*member = std::move(*text);
            } else {
                for (size_t i = 0; i < field.names.size(); ++i) {
                    if (*text == field.names[i]) member.set(record, static_cast<int32_t>(i));
                }
            }
        },
        field.member);
}

template <typename Record>
void WriteXmlField(XmlWriter& writer, const XmlField<Record>& field, const Record& record)
{
    std::visit(
        [&](auto member) {
            using M = decltype(member);
            if constexpr (std::is_same_v<M, int32_t Record::*> || std::is_same_v<M, uint8_t Record::*>) {
                writer.AttributeInt(field.key, record.*member);
            } else if constexpr (std::is_same_v<M, float Record::*> || std::is_same_v<M, double Record::*>) {
                writer.AttributeDouble(field.key, record.*member);
            } else if constexpr (std::is_same_v<M, bool Record::*>) {
                writer.AttributeBool(field.key, record.*member);
            } else if constexpr (std::is_same_v<M, std::wstring Record::*>) {
                writer.Attribute(field.key, record.*member);
            } else {
                const int32_t value = member.get(record);
                const bool named = value >= 0 && static_cast<size_t>(value) < field.names.size();
                writer.Attribute(field.key, field.names[static_cast<size_t>(named ? value : field.otherName)]);
            }
        },
        field.member);
}

template <typename Record>
void CopyXmlField(const XmlField<Record>& field, const Record& from, Record& to)
{
    std::visit(
        [&](auto member) {
            if constexpr (std::is_same_v<decltype(member), typename XmlField<Record>::EnumMember>)
                member.set(to, member.get(from));
            else
                to.*member = from.*member;
        },
        field.member);
}

// Every field in table order: reading stops at the first conversion error, which it throws.
template <typename Record>
void ReadXmlFields(const XmlReader& reader, std::span<const XmlField<std::type_identity_t<Record>>> fields, Record& record)
{
    for (const auto& field : fields) ReadXmlField(reader, field, record);
}

template <typename Record>
void WriteXmlFields(XmlWriter& writer, std::span<const XmlField<std::type_identity_t<Record>>> fields, const Record& record)
{
    for (const auto& field : fields) WriteXmlField(writer, field, record);
}

// to takes from's copied fields; its NotCopied fields return to a new record's values.
template <typename Record>
void CopyXmlFields(std::span<const XmlField<std::type_identity_t<Record>>> fields, const Record& from, Record& to)
{
    for (const auto& field : fields) {
        if (field.copied) {
            CopyXmlField(field, from, to);
        } else {
            static const Record defaults{};
            CopyXmlField(field, defaults, to);
        }
    }
}
