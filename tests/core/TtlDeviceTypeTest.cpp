/*
 * Checks the built-in TTL device types, their lookup by id and the name comparison that ignores
 * case. The first two tests each create the list afresh, while the third works on plain strings
 * and a local struct and needs no list.
 */
#include "core/TtlDeviceType.h"

#include <gtest/gtest.h>

TEST(TtlDeviceType, BuiltInTypesComeSortedWithTheirValues)
{
    const auto types = CreateTtlDeviceTypes();
    ASSERT_EQ(types->size(), 3u);
    // The indexes used below follow from the order by name, G before M before S, so a further
    // built-in type can shift them.
    EXPECT_EQ((*types)[0].name, L"Generic Single Pin Device");
    EXPECT_EQ((*types)[1].name, L"Multi Color Lumia Wheel");
    EXPECT_EQ((*types)[2].name, L"Single Color Lumia Wheel");

    const TtlDeviceType& wheel = (*types)[1];
    EXPECT_EQ(wheel.id, L"625B5474-EA07-4268-8B7B-074498193323");
    EXPECT_EQ(wheel.pinCount, 2);
    const std::vector<std::pair<std::wstring, int32_t>> wheelValues = {{L"Off", 0}, {L"Red", 1}, {L"Green", 2}, {L"Yellow", 3}};
    EXPECT_EQ(wheel.values, wheelValues);
    for (const TtlDeviceType& type : *types) {
        EXPECT_EQ(type.offValue, 0) << type.name;
        EXPECT_EQ(type.values.front().first, L"Off") << type.name;
        EXPECT_TRUE(type.description.empty());
    }
    EXPECT_EQ((*types)[0].id, L"B2649552-942C-4d7e-9B4B-3564149C0EBF");
    EXPECT_EQ((*types)[2].id, L"94E30F87-8BB6-4e24-A348-0379CDB42EB1");
    EXPECT_EQ((*types)[2].pinCount, 1);
}

TEST(TtlDeviceType, FindsATypeByItsExactId)
{
    const auto types = CreateTtlDeviceTypes();
    const TtlDeviceType* found = FindTtlDeviceType(*types, L"94E30F87-8BB6-4e24-A348-0379CDB42EB1");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, L"Single Color Lumia Wheel");
    EXPECT_EQ(FindTtlDeviceType(*types, L"94e30f87-8bb6-4e24-a348-0379cdb42eb1"), nullptr) << "letter case counts";
    EXPECT_EQ(FindTtlDeviceType(*types, L""), nullptr);
    EXPECT_EQ(FindTtlDeviceType({}, L"94E30F87-8BB6-4e24-A348-0379CDB42EB1"), nullptr);
}

TEST(TtlDeviceType, NamesCompareWithoutCaseAndSurroundingSpace)
{
    // Names that match once trimmed and case-folded give false, as a strict ordering for sorting
    // needs. Space inside a name stays: "a b" comes before "ab" because a space sorts before b.
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        bool less;
    } cases[] = {
        {L"  Fog\t", L"fog", false}, {L"fog", L"  FOG ", false}, {L"Apple", L"banana", true},
        {L"banana", L"Apple", false}, {L"a b", L"ab", true},      {L"", L" ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CompareNamesNoCase(c.a, c.b), c.less) << c.a << " < " << c.b;

    struct Named {
        std::wstring name;
        int other;
    };
    // Name alone decides here: 9 against 1 would give the opposite order, and so would a
    // case-sensitive comparison, where capital B precedes small a.
    EXPECT_TRUE(CompareNamesNoCase(Named{L"alpha", 9}, Named{L"Beta", 1}));
}
