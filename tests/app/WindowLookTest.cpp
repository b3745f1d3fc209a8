/*
 * Checks LookFor, which maps a style id to a look and takes the Office 2007 colour by reference,
 * as state that lives between calls. The first two tests give each id a fresh Blue so that ids
 * cannot influence one another. The last passes one variable through a run of calls, so the order
 * of its steps matters.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/WindowLook.h"

TEST(WindowLookTest, EachStyleHasItsFamilyAndDockingMode)
{
    struct Case {
        int id;
        LookFamily family;
        bool smart;
    };
    const Case cases[] = {
        {205, LookFamily::Classic, false},         {206, LookFamily::OfficeXp, false},
        {207, LookFamily::WindowsXp, false},       {208, LookFamily::Office2003, true},
        {209, LookFamily::VisualStudio2005, true}, {210, LookFamily::VisualStudio2008, true},
        {211, LookFamily::Office2007, true},       {214, LookFamily::Office2007, true},
        {215, LookFamily::Office2007, true},       {218, LookFamily::Office2007, true},
        {219, LookFamily::Windows7, true},         {300, LookFamily::Windows7, true},
    };
    for (const Case& c : cases) {
        Office2007Colour colour = Office2007Colour::Blue;
        const WindowLook look = LookFor(c.id, colour);
        EXPECT_EQ(look.id, c.id);
        EXPECT_EQ(look.family, c.family) << c.id;
        EXPECT_EQ(look.smartDocking, c.smart) << c.id;
    }
}

TEST(WindowLookTest, StylesLookDifferent)
{
    std::set<std::pair<uint32_t, uint32_t>> seen;
    // 211 to 214 are left out: they follow the current colour and so would repeat the look of one
    // of 215 to 218.
    for (int id : {205, 206, 207, 208, 209, 210, 215, 216, 217, 218, 219}) {
        Office2007Colour colour = Office2007Colour::Blue;
        const WindowLook look = LookFor(id, colour);
        // The insertion fails if the pair is already present, so two styles may share one of the
        // colours but not both.
        EXPECT_TRUE(seen.insert({look.dockBackground, look.toolbarTo}).second) << id;
    }
}

// 211 to 214 keep the Office 2007 colour style last chosen; 215 to 218 choose one.
TEST(WindowLookTest, Office2007KeepsItsColourStyle)
{
    Office2007Colour colour = Office2007Colour::Blue;
    const WindowLook blue = LookFor(212, colour);
    EXPECT_EQ(colour, Office2007Colour::Blue);

    const WindowLook black = LookFor(216, colour);
    EXPECT_EQ(colour, Office2007Colour::Black);
    EXPECT_NE(black.dockBackground, blue.dockBackground);

    const WindowLook kept = LookFor(213, colour);
    EXPECT_EQ(colour, Office2007Colour::Black);
    EXPECT_EQ(kept.dockBackground, black.dockBackground);

    // The returned look is ignored; only the change to the colour counts here.
    LookFor(217, colour);
    EXPECT_EQ(colour, Office2007Colour::Silver);
    LookFor(219, colour);  // another style leaves the Office colour alone
    EXPECT_EQ(colour, Office2007Colour::Silver);
}
