/*
 * Checks how a device configuration, which is an id, an instance name and an optional shared
 * controller, travels to XML and back. The tests either capture a WriteXml call through Written
 * and compare the exact text, or place a reader on an element with ReaderAt and build the object
 * from it. The reading constructor must consume its own element and nothing after it, so the
 * reader's position is checked as well as the fields.
 */
#include "core/DeviceConfiguration.h"

#include <gtest/gtest.h>

#include "tests/core/XmlTestSupport.h"

TEST(DeviceConfiguration, WritesUnderTheCallersElementNameWithOrWithoutTheController)
{
    CTtlDeviceConfiguration ttl;
    ttl.id = L"B2649552-942C-4d7e-9B4B-3564149C0EBF";
    ttl.instanceName = L"Fog";
    ttl.controller = std::make_shared<CTtlDeviceController>(L"USBMicro", L"", 0);
    ttl.controller->StartBit = 2;

    // With false the controller is left out although one is set, and the element closes itself.
    EXPECT_EQ(Written([&](XmlWriter& w) { ttl.WriteXml(w, L"TtlDevice", false); }),
              "<TtlDevice id=\"B2649552-942C-4d7e-9B4B-3564149C0EBF\" instanceName=\"Fog\"/>\n");
    EXPECT_EQ(Written([&](XmlWriter& w) { ttl.WriteXml(w, L"TtlDeviceConfiguration", true); }),
              "<TtlDeviceConfiguration id=\"B2649552-942C-4d7e-9B4B-3564149C0EBF\" instanceName=\"Fog\">\n"
              "  <TtlDeviceController name=\"USBMicro\" instanceNumber=\"0\" data=\"\">\n"
              "    <StartBit>2</StartBit>\n"
              "  </TtlDeviceController>\n"
              "</TtlDeviceConfiguration>\n");

    // No controller is set here, so passing true must cope with a null pointer and still give a
    // self-closed element.
    CDmxDeviceConfiguration dmx;
    dmx.id = L"id";
    EXPECT_EQ(Written([&](XmlWriter& w) { dmx.WriteXml(w, L"DmxDeviceConfiguration", true); }),
              "<DmxDeviceConfiguration id=\"id\" instanceName=\"\"/>\n");
}

TEST(DeviceConfiguration, ReadsBackWhatItWrites)
{
    CDmxDeviceConfiguration dmx;
    dmx.id = L"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    dmx.instanceName = L"Moving head \u00e9";
    dmx.controller = std::make_shared<CDmxDeviceController>(L"Lumax", L"LX-1", 2);
    dmx.controller->StartChannel = 300;
    // The sibling after the written element shows that reading stops at the first end tag instead
    // of running on into the next device.
    const std::string xml =
        "<Doc>" + Written([&](XmlWriter& w) { dmx.WriteXml(w, L"Device", true); }) + "<Device id='next'/></Doc>";

    auto reader = ReaderAt(xml, L"Device");
    const CDmxDeviceConfiguration back(*reader, L"Device");
    EXPECT_TRUE(reader->IsEnd(L"Device"));
    EXPECT_EQ(back.id, dmx.id);
    EXPECT_EQ(back.instanceName, dmx.instanceName);
    ASSERT_TRUE(back.controller);
    EXPECT_EQ(back.controller->data, L"LX-1");
    EXPECT_EQ(back.controller->StartChannel, 300);

    // An empty element is complete: the next device stays for the caller.
    auto empty = ReaderAt("<Doc><Device id='a'/><Device id='b'><DmxDeviceController name='x'/></Device></Doc>", L"Device");
    const CDmxDeviceConfiguration first(*empty, L"Device");
    EXPECT_EQ(first.id, L"a");
    EXPECT_FALSE(first.controller);
    ASSERT_EQ(empty->Read(), XmlReader::Status::Node);
    EXPECT_TRUE(empty->IsStart(L"Device"));
}

TEST(DeviceConfiguration, OnlyTheMatchingControllerElementIsTaken)
{
    auto reader = ReaderAt(
        "<TtlDeviceConfiguration id='t'><DmxDeviceController name='wrong'/></TtlDeviceConfiguration>", L"TtlDeviceConfiguration");
    const CTtlDeviceConfiguration ttl(*reader, L"TtlDeviceConfiguration");
    // A controller element of the other kind is passed over without an error and leaves the
    // pointer null.
    EXPECT_FALSE(ttl.controller);
}

TEST(DeviceConfiguration, EqualityComparesIdAndInstanceNameOnly)
{
    CTtlDeviceConfiguration a, b;
    a.id = b.id = L"type";
    a.instanceName = b.instanceName = L"Fog";
    a.controller = std::make_shared<CTtlDeviceController>(L"USBMicro", L"", 0);
    b.controller = std::make_shared<CTtlDeviceController>(L"Other", L"x", 4);
    // The controllers differ in name, data and instance number, yet the configurations are equal.
    // Id and instance name are compared with case, so "Fog" and "fog" differ.
    EXPECT_TRUE(a == b);
    b.instanceName = L"fog";
    EXPECT_FALSE(a == b);
    b.instanceName = L"Fog";
    b.id = L"TYPE";
    EXPECT_FALSE(a == b);

    // Copying is shallow: a change made through the copy's controller also shows in the original.
    const CTtlDeviceConfiguration copy = a;
    EXPECT_EQ(copy.controller.get(), a.controller.get()) << "copies share the controller";
}
