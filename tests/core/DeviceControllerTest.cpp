/*
 * Checks the XML form, the parsing and the equality of the projector, TTL and DMX controller
 * records. Written captures the text a record produces, and ReaderAt puts a reader on the element
 * from which a record is constructed. Name, data and instance number are attributes, while the
 * start bit or start channel is a child element. Reading is lenient about trailing characters and
 * out-of-range channels but throws when a number cannot be converted.
 */
#include "core/DeviceController.h"

#include <gtest/gtest.h>

#include "tests/core/XmlTestSupport.h"

TEST(DeviceController, WritesEachKindWithItsDataRule)
{
    CProjectorController projector(L"Etherdream", L"", 2);
    CTtlDeviceController ttl(L"USBMicro", L"", 0);
    ttl.StartBit = 3;
    CDmxDeviceController dmx(L"Lumax", L"", 1);
    dmx.StartChannel = 17;
    // StartChannel is left unset here, so the 1 in the expected text is the default. The data
    // string also exercises the escaping of ampersands and quotes in attributes.
    CDmxDeviceController dmxWithData(L"Lumax", L"SN 12 & \"x\"", 1);

    // Empty data is treated differently by kind: the projector and DMX records omit the attribute,
    // while the TTL record writes data="". The DMX attribute appears once there is text to put in
    // it.
    EXPECT_EQ(Written([&](XmlWriter& w) { projector.WriteXml(w); }),
              "<ProjectorController name=\"Etherdream\" instanceNumber=\"2\"/>\n");
    EXPECT_EQ(Written([&](XmlWriter& w) { ttl.WriteXml(w); }),
              "<TtlDeviceController name=\"USBMicro\" instanceNumber=\"0\" data=\"\">\n"
              "  <StartBit>3</StartBit>\n"
              "</TtlDeviceController>\n");
    EXPECT_EQ(Written([&](XmlWriter& w) { dmx.WriteXml(w); }),
              "<DmxDeviceController name=\"Lumax\" instanceNumber=\"1\">\n"
              "  <StartChannel>17</StartChannel>\n"
              "</DmxDeviceController>\n");
    EXPECT_EQ(Written([&](XmlWriter& w) { dmxWithData.WriteXml(w); }),
              "<DmxDeviceController name=\"Lumax\" instanceNumber=\"1\" data=\"SN 12 &amp; &quot;x&quot;\">\n"
              "  <StartChannel>1</StartChannel>\n"
              "</DmxDeviceController>\n");
    // The base record has no element of its own.
    CDeviceController base(L"X", L"y", 1);
    EXPECT_EQ(Written([&](XmlWriter& w) { base.WriteXml(w); }), "");
}

TEST(DeviceController, ReadsBackWhatItWrites)
{
    CTtlDeviceController ttl(L"USBMicro", L"\u00e9\u4e2d", 4);
    ttl.StartBit = 12;
    // Wrapping the element leaves content after it, so the last check can tell stopping at the end
    // tag from reading past it.
    const std::string xml = "<Doc>" + Written([&](XmlWriter& w) { ttl.WriteXml(w); }) + "<After/></Doc>";
    auto reader = ReaderAt(xml, L"TtlDeviceController");
    CTtlDeviceController back(*reader);
    EXPECT_EQ(back.name, ttl.name);
    EXPECT_EQ(back.data, ttl.data);
    EXPECT_EQ(back.instanceNumber, 4);
    EXPECT_EQ(back.StartBit, 12);
    EXPECT_TRUE(reader->IsEnd(L"TtlDeviceController")) << "the reader consumes the element";

    // The attributes come in another order than the writer uses. The number follows the stoi
    // rules: leading space is skipped and parsing stops at the first non-digit, so " -3x" gives
    // -3.
    auto projectorReader = ReaderAt("<ProjectorController name='Helios' data='7' instanceNumber=' -3x'/>", L"ProjectorController");
    CProjectorController projector(*projectorReader);
    EXPECT_EQ(projector.name, L"Helios");
    EXPECT_EQ(projector.data, L"7");
    EXPECT_EQ(projector.instanceNumber, -3);

    // Missing attributes and a missing StartChannel keep their defaults. A self-closed element has
    // no end tag to wait for, so a loop that searched for one would pick up the name "late" from
    // the sibling.
    auto defaults = ReaderAt("<Doc><DmxDeviceController/><DmxDeviceController name='late'/></Doc>", L"DmxDeviceController");
    CDmxDeviceController empty(*defaults);
    EXPECT_EQ(empty.name, L"");
    EXPECT_EQ(empty.StartChannel, 1);
    ASSERT_EQ(defaults->Read(), XmlReader::Status::Node);
    EXPECT_TRUE(defaults->IsStart(L"DmxDeviceController")) << "an empty element must not swallow the next one";
}

TEST(DeviceController, StartChannelIsKeptWithinTheUniverse)
{
    // Values are clamped to 1 through 512 instead of being rejected: "-5" becomes 1 and "600"
    // becomes 512, while both limits pass unchanged.
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"0", 1}, {"-5", 1}, {"1", 1}, {"512", 512}, {"600", 512}, {"17", 17}};
    for (const auto& c : cases) {
        const std::string xml = std::string("<DmxDeviceController name='a'><StartChannel>") + c.text + "</StartChannel></DmxDeviceController>";
        auto reader = ReaderAt(xml, L"DmxDeviceController");
        EXPECT_EQ(CDmxDeviceController(*reader).StartChannel, c.expected) << c.text;
    }
}

TEST(DeviceController, MalformedNumbersThrowTheConversionErrors)
{
    auto bad = ReaderAt("<TtlDeviceController name='a'><StartBit>one</StartBit></TtlDeviceController>", L"TtlDeviceController");
    try {
        CTtlDeviceController c(*bad);
        FAIL();
    } catch (const std::invalid_argument& e) {
        // The wording is checked as well as the type. Standard libraries word their stoi
        // exceptions differently, so letting the library's own exception through could fail here.
        EXPECT_STREQ(e.what(), "invalid stoi argument");
    }
    // 99999999999 is well formed but does not fit a 32-bit int, whose maximum is 2147483647, so it
    // must give the range error and not a wrapped number.
    auto big = ReaderAt("<ProjectorController instanceNumber='99999999999'/>", L"ProjectorController");
    try {
        CProjectorController c(*big);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stoi argument out of range");
    }
}

TEST(DeviceController, EqualityIgnoresTheInstanceWhenTheDeviceHasAnId)
{
    // Non-empty data identifies the device, so instances 0 and 5 with data "123" are equal. With
    // empty data the instance number decides, and the same pair of numbers is unequal. Names are
    // compared with case.
    const struct {
        CDeviceController a, b;
        bool equal;
    } cases[] = {
        {{L"Helios", L"123", 0}, {L"Helios", L"123", 5}, true},
        {{L"Helios", L"", 0}, {L"Helios", L"", 5}, false},
        {{L"Helios", L"", 2}, {L"Helios", L"", 2}, true},
        {{L"Helios", L"123", 0}, {L"Helios", L"124", 0}, false},
        {{L"Helios", L"1", 0}, {L"helios", L"1", 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.Equals(c.b), c.equal) << c.a.data << " / " << c.b.data;
        // NotEquals must stay the exact opposite of Equals in each row, so a change to one needs
        // the same change in the other.
        EXPECT_EQ(c.a.NotEquals(c.b), !c.equal);
    }
    CTtlDeviceController x(L"USBMicro", L"", 1), y(L"USBMicro", L"", 1);
    x.StartBit = 0;
    y.StartBit = 9;
    EXPECT_TRUE(x.Equals(y)) << "start bits are not compared";
}
