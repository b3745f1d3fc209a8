/*
 * Builds the list of built-in TTL device types and looks types up in it. Each call of
 * CreateTtlDeviceTypes makes a separate list, which the caller owns, ordered by name;
 * FindTtlDeviceType scans by id and does not rely on that order.
 */
#include "core/TtlDeviceType.h"

#include <algorithm>

#include "platform/Text.h"

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r'; }

std::wstring_view Trim(std::wstring_view text)
{
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

TtlDeviceType Type(const wchar_t* name, const wchar_t* id, int32_t pins, std::vector<std::pair<std::wstring, int32_t>> values)
{
    TtlDeviceType type;
    type.name = name;
    type.pinCount = pins;
    type.values = std::move(values);
    type.id = id;
    type.offValue = 0;
    return type;
}

}  // namespace

std::unique_ptr<std::vector<TtlDeviceType>> CreateTtlDeviceTypes()
{
    auto types = std::make_unique<std::vector<TtlDeviceType>>();
    types->push_back(Type(L"Generic Single Pin Device", L"B2649552-942C-4d7e-9B4B-3564149C0EBF", 1, {{L"Off", 0}, {L"On", 1}}));
    types->push_back(Type(L"Multi Color Lumia Wheel", L"625B5474-EA07-4268-8B7B-074498193323", 2,
                          {{L"Off", 0}, {L"Red", 1}, {L"Green", 2}, {L"Yellow", 3}}));
    types->push_back(Type(L"Single Color Lumia Wheel", L"94E30F87-8BB6-4e24-A348-0379CDB42EB1", 1, {{L"Off", 0}, {L"On", 1}}));
    // The lambda is needed because CompareNamesNoCase is overloaded, so its bare name could not be
    // passed as the comparison.
    std::stable_sort(types->begin(), types->end(), [](const TtlDeviceType& a, const TtlDeviceType& b) { return CompareNamesNoCase(a, b); });
    return types;
}

// The result points into types, so it lasts only until that vector is destroyed or moves its
// elements.
const TtlDeviceType* FindTtlDeviceType(const std::vector<TtlDeviceType>& types, std::wstring_view id)
{
    for (const TtlDeviceType& type : types)
        if (type.id == id) return &type;
    return nullptr;
}

// Names equal after trimming and lower-casing give false both ways round, as a sort's comparison
// must.
bool CompareNamesNoCase(std::wstring_view a, std::wstring_view b)
{
    return AsciiLower(Trim(a)) < AsciiLower(Trim(b));
}
