/*
 * Checks the DMX channel classes: the byte each gives for an element's start, end and current
 * time, and the XML each writes and reads back. WriteChannel opens the DmxChannel element itself,
 * because WriteXml adds just the type and the attributes; ReadChannel parses such text through the
 * factory and also checks where the reader stops. Feeding one into the other makes the round
 * trips. The malformed inputs call the factory directly, since they must end in an exception.
 */
#include "model/DmxChannel.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/model/ModelTestUtil.h"

using namespace modeltest;

namespace {

std::unique_ptr<CDmxChannel> ReadChannel(const std::string& body)
{
    auto reader = ReaderOn(body + "<Next/>", L"DmxChannel");
    auto channel = CreateDmxChannelFromXml(*reader);
    // The behaviour consumed its element: the next node is the sibling.
    while (reader->ReadOrThrow() && reader->NodeType() == XmlNodeType::Whitespace) {
    }
    // The loop above moves on at least once, so the factory has to stop on the last node of its
    // own element. Had it already stepped to Next, the first read would pass over it and this
    // check would fail.
    EXPECT_TRUE(reader->IsStart(L"Next")) << body;
    return channel;
}

std::string WriteChannel(const CDmxChannel& channel)
{
    return Body(Written([&](XmlWriter& w) {
        w.StartElement(L"DmxChannel");
        channel.WriteXml(w);
        w.EndElement();
    }));
}

}  // namespace

// Halfway up, 255 x 0.5 = 127.5 must give 127, and at 1999 in 1000..2000 the value 254.745 must
// give 254; rounding to nearest would fail both. The falling ramp covers a negative difference:
// 200 - 100 x 0.5 = 150.
TEST(DmxChannel, RampIsLinearInFloatAndTruncated)
{
    CDmxRamp up;
    up.start = 0;
    up.end = 255;
    CDmxRamp down;
    down.start = 200;
    down.end = 100;
    const struct {
        const CDmxRamp& ramp;
        int32_t s, e, t;
        int expected;
    } cases[] = {
        {up, 1000, 2000, 1000, 0}, {up, 1000, 2000, 1500, 127}, {up, 1000, 2000, 1999, 254},
        {down, 0, 100, 50, 150},   {down, 0, 100, 0, 200},      {down, 0, 100, 99, 101},
        // An element without length never divides by zero: its start value.
        {up, 500, 500, 500, 0},    {down, 700, 500, 600, 200},
        // Times far outside the element stay defined.
        {up, INT32_MIN, INT32_MAX, INT32_MAX, 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ramp.GetValue(c.s, c.e, c.t), c.expected) << c.s << ".." << c.e << " at " << c.t;
}

TEST(DmxChannel, ConstantAndWaveGiveTheirStoredByte)
{
    EXPECT_EQ(CDmxConstant(77).GetValue(0, 10, 5), 77);
    CDmxWave wave;
    wave.minimum = 10;
    wave.maximum = 200;
    wave.rate = 5;
    wave.waveType = 2;
    // Minimum, rate and wave type hold values that would show if they took part; the result is the
    // maximum at each of the three times.
    for (int32_t t : {0, 3, 999}) EXPECT_EQ(wave.GetValue(0, 1000, t), 200);
    const std::unique_ptr<CDmxChannel> clone = wave.Clone();
    // A cast to a reference throws std::bad_cast if Clone returned another class, which fails the
    // test without a null check.
    const auto& copy = dynamic_cast<const CDmxWave&>(*clone);
    EXPECT_EQ(copy.minimum, 10);
    EXPECT_EQ(copy.rate, 5);
    EXPECT_EQ(copy.waveType, 2);
}

TEST(DmxChannel, EveryKindWritesAndReadsBack)
{
    CDmxConstant constant(255);
    EXPECT_NE(WriteChannel(constant).find("<DmxChannel xsi:type=\"DmxConstant\" value=\"255\"/>"), std::string::npos);
    EXPECT_EQ(dynamic_cast<CDmxConstant&>(*ReadChannel(WriteChannel(constant))).value, 255);

    CDmxRamp ramp;
    ramp.start = 3;
    ramp.end = 250;
    EXPECT_NE(WriteChannel(ramp).find("<DmxChannel xsi:type=\"DmxRamp\" start=\"3\" end=\"250\"/>"), std::string::npos);
    auto rampBack = ReadChannel(WriteChannel(ramp));
    EXPECT_EQ(dynamic_cast<CDmxRamp&>(*rampBack).start, 3);
    EXPECT_EQ(dynamic_cast<CDmxRamp&>(*rampBack).end, 250);

    const struct {
        int32_t type;
        const char* written;
        int32_t readBack;
    } waves[] = {{0, "Sine", 0}, {1, "Square", 1}, {2, "Sawtooth", 2}, {5, "Square", 1}, {-1, "Square", 1}};
    for (const auto& w : waves) {
        CDmxWave wave;
        wave.waveType = w.type;
        wave.rate = 9;
        wave.minimum = 1;
        wave.maximum = 254;
        const std::string text = WriteChannel(wave);
        EXPECT_NE(text.find(std::string("<DmxChannel xsi:type=\"DmxWave\" waveType=\"") + w.written +
                            "\" rate=\"9\" minimum=\"1\" maximum=\"254\"/>"),
                  std::string::npos)
            << text;
        auto back = ReadChannel(text);
        const auto& read = dynamic_cast<CDmxWave&>(*back);
        EXPECT_EQ(read.waveType, w.readBack);
        EXPECT_EQ(read.rate, 9);
        EXPECT_EQ(read.minimum, 1);
        EXPECT_EQ(read.maximum, 254);
    }
}

TEST(DmxChannel, FileNumbersKeepTheirLowByteAndUnknownWaveTypesReadAsSine)
{
    const struct {
        const char* value;
        int expected;
    } cases[] = {{"256", 0}, {"300", 44}, {"-1", 255}, {" 12abc", 12}};
    for (const auto& c : cases) {
        auto channel = ReadChannel(std::string("<DmxChannel xsi:type=\"DmxConstant\" value=\"") + c.value + "\"/>");
        EXPECT_EQ(dynamic_cast<CDmxConstant&>(*channel).value, c.expected) << c.value;
    }
    // An unknown name falls back to 0, Sine, while an unknown number is written as Square.
    auto wave = ReadChannel("<DmxChannel xsi:type=\"DmxWave\" waveType=\"triangle\" minimum=\"1\" maximum=\"2\" rate=\"3\"/>");
    EXPECT_EQ(dynamic_cast<CDmxWave&>(*wave).waveType, 0);
}

TEST(DmxChannel, UnknownTypesReadAsAConstantZeroAndSkipTheirContent)
{
    // The type name must match in case, and a missing type counts as unknown. The value 9 is there
    // to show that it is not taken over. The nested elements make the reader skip more than one
    // level before ReadChannel looks for Next.
    for (const char* body : {"<DmxChannel xsi:type=\"DmxStrobe\" value=\"9\"><a><b/></a></DmxChannel>",
                             "<DmxChannel value=\"9\"/>", "<DmxChannel xsi:type=\"dmxconstant\" value=\"9\"/>"}) {
        auto channel = ReadChannel(body);
        const auto* constant = dynamic_cast<CDmxConstant*>(channel.get());
        ASSERT_NE(constant, nullptr) << body;
        EXPECT_EQ(constant->value, 0) << body;
    }
    // Known kinds consume children too.
    auto ramp = ReadChannel("<DmxChannel xsi:type=\"DmxRamp\" start=\"1\" end=\"2\"><x>t</x></DmxChannel>");
    EXPECT_EQ(dynamic_cast<CDmxRamp&>(*ramp).end, 2);
}

TEST(DmxChannel, MissingOrMalformedNumbersThrowTheConversionErrors)
{
    // A missing attribute fails just like text without digits, and 4294967296, which is 2^32, is
    // too large for an int. The range error therefore comes before the cut to a byte that turns
    // 256 into 0.
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"<DmxChannel xsi:type=\"DmxConstant\"/>", "invalid stoi argument"},
        {"<DmxChannel xsi:type=\"DmxRamp\" start=\"4\"/>", "invalid stoi argument"},
        {"<DmxChannel xsi:type=\"DmxWave\" waveType=\"Sine\" minimum=\"1\" maximum=\"2\"/>", "invalid stoi argument"},
        {"<DmxChannel xsi:type=\"DmxConstant\" value=\"x\"/>", "invalid stoi argument"},
        {"<DmxChannel xsi:type=\"DmxConstant\" value=\"4294967296\"/>", "stoi argument out of range"},
    };
    for (const auto& c : cases) {
        auto reader = ReaderOn(c.body, L"DmxChannel");
        try {
            CreateDmxChannelFromXml(*reader);
            ADD_FAILURE() << c.body;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.error) << c.body;
        }
    }
}
