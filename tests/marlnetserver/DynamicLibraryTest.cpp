// Run-time loading as the vendor libraries use it: found on the loader path, missing names
// and libraries as failure values, relative paths refused.
#include <gtest/gtest.h>

#include "platform/DynamicLibrary.h"

TEST(DynamicLibrary, LoadsFromTheLoaderPathAndAnswersMissingThingsWithNothing)
{
    DynamicLibrary ftdi = DynamicLibrary::Load("ftd2xx");
    ASSERT_TRUE(ftdi.IsLoaded());
    EXPECT_NE(ftdi.Symbol("FT_Open"), nullptr);
    EXPECT_EQ(ftdi.Symbol("FT_NoSuchEntry"), nullptr);
    ftdi.Unload();
    EXPECT_EQ(ftdi.Symbol("FT_Open"), nullptr);

    EXPECT_FALSE(DynamicLibrary::Load("NoSuchVendorLibrary").IsLoaded());
    EXPECT_FALSE(DynamicLibrary::Load("../ftd2xx").IsLoaded());
    EXPECT_FALSE(DynamicLibrary::LoadFile("libftd2xx.so").IsLoaded());
}
