/*
 * Checks that ByteWriter and ByteReader share one byte layout, and that a read too long for the
 * data throws and leaves the position alone.
 */
#include "platform/Bytes.h"

#include <gtest/gtest.h>

TEST(Bytes, WriterAndReaderAgreeOnByteOrder)
{
    ByteWriter w;
    w.U16BE(0x1234);
    w.U16LE(0x1234);
    w.I16BE(-2);
    w.U32BE(0xA1B2C3D4);
    w.U32LE(0xA1B2C3D4);
    w.F64LE(-0.5);
    const std::vector<uint8_t> expected = {0x12, 0x34, 0x34, 0x12, 0xFF, 0xFE, 0xA1, 0xB2, 0xC3, 0xD4, 0xD4, 0xC3, 0xB2, 0xA1};
    // The list covers the 14 integer bytes; the double adds 8, checked only by reading it back.
    ASSERT_EQ(w.Size(), expected.size() + 8);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), w.Data().begin()));

    ByteReader r(w.Data());
    EXPECT_EQ(r.U16BE(), 0x1234);
    EXPECT_EQ(r.U16LE(), 0x1234);
    EXPECT_EQ(r.I16BE(), -2);
    EXPECT_EQ(r.U32BE(), 0xA1B2C3D4u);
    EXPECT_EQ(r.U32LE(), 0xA1B2C3D4u);
    EXPECT_EQ(r.F64LE(), -0.5);
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(Bytes, ReadingPastTheEndThrowsWithoutMoving)
{
    const std::vector<uint8_t> data = {1, 2, 3};
    ByteReader r(data);
    EXPECT_EQ(r.U8(), 1);
    EXPECT_THROW(r.U32BE(), TruncatedData);
    EXPECT_EQ(r.Position(), 1u);
    EXPECT_FALSE(r.Has(3));
    // Added to position 1, this count would wrap round to 0 and seem to fit.
    EXPECT_THROW(r.Bytes(SIZE_MAX), TruncatedData);
    EXPECT_EQ(r.U16BE(), 0x0203);
}
