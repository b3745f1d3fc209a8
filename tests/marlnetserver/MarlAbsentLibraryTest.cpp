// libMarlNetServer.so on a machine without any vendor library, controller or settings file:
// it loads, finds nothing and answers every call with its empty-slot value.
#include <gtest/gtest.h>

#include "tests/marlnetserver/MarlLibraryApi.h"
#include "tests/support/TempDir.h"

TEST(MarlLibraryAlone, LoadsAndFindsNothing)
{
    TempDir data;
    ::setenv("KORVANTEL_DATA_DIR", data.Path().c_str(), 1);
    MarlLibraryApi m;
    EXPECT_EQ(m.MaOpenDevices(), 0);
    uint8_t dmx[512] = {};
    const uint8_t point[8] = {};
    EXPECT_EQ(m.MaSetShowCadr(0, point, 1, 1111, 30), 255);
    EXPECT_EQ(m.Ma_SetIntCh(0), 0);
    EXPECT_EQ(m.Ma_SetDMXBuf(0, dmx, 512), 255);
    EXPECT_EQ(m.GetVersionID(0), -1);
    EXPECT_EQ(m.Desc(0), "");
    m.MaCloseDevices();
    EXPECT_EQ(m.MaOpenDevices(), 0);
    ::unsetenv("KORVANTEL_DATA_DIR");
}
