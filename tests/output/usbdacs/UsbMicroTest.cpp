// The "USBMicro" family against scripted HID interfaces: the board search order, construction
// reports, port writes only on change, and the stop that zeroes both ports.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "output/usbmicro/UsbMicroDriver.h"
#include "output/usbmicro/UsbMicroDriverManager.h"
#include "tests/fakes/FakeHid.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Nine bytes: a leading report number, 0 as is usual in HID where reports are not numbered, then
// the command, its two arguments and five zeros of padding.
Bytes Report(uint8_t command, uint8_t a, uint8_t b) { return {0, command, a, b, 0, 0, 0, 0, 0}; }

class UsbMicroTest : public ::testing::Test {
protected:
    CUsbMicroDriverManager& Manager()
    {
        // Each call builds a new manager on whatever m_hid holds now, and destroys the previous
        // one. A test that swaps the fake must therefore do so before calling this, and must not
        // keep the earlier reference.
        m_manager = std::make_unique<CUsbMicroDriverManager>(FakeHidFactory(m_hid));
        return *m_manager;
    }

    std::shared_ptr<FakeHid> m_hid = std::make_shared<FakeHid>();
    std::unique_ptr<CUsbMicroDriverManager> m_manager;
};

TEST_F(UsbMicroTest, ConstructionZeroesBothPortsAndMakesEveryLineAnOutput)
{
    auto board = m_hid->Add("/dev/hidraw3", L"U401");
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    ASSERT_NE(lease.TtlDevice(), nullptr);
    EXPECT_EQ(lease.FrameDevice(), nullptr);
    // The order counts: commands 1 and 2 zero the ports before 9 and 10 turn the lines into
    // outputs, so no line starts out driving an old level.
    EXPECT_EQ(board->Reports(), (std::vector<Bytes>{Report(1, 0, 0), Report(2, 0, 0), Report(9, 0xFF, 0xFF), Report(10, 0xFF, 0xFF)}));
}

TEST_F(UsbMicroTest, PortsAreWrittenOnlyWhenTheirByteChanges)
{
    auto board = m_hid->Add("/dev/hidraw3", L"U401");
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    struct Step {
        int32_t firstBit, bitCount;
        uint16_t value;
        std::vector<Bytes> reports;
    };
    // The steps build on each other, starting from both ports at zero. Bits 0-7 go out with
    // command 1 and bits 8-15 with command 2. In the last step 0x5F at bit 4 turns 0xA55A into
    // 0xA5FA: the low byte changes from 0x5A to 0xFA and is sent, while the high byte stays 0xA5
    // and is not.
    const Step steps[] = {
        {8, 4, 0xF, {Report(2, 0x0F, 0)}},
        {0, 16, 0, {Report(2, 0x00, 0)}},
        {0, 16, 0, {}},
        {3, 2, 3, {Report(1, 0x18, 0)}},
        {3, 2, 3, {}},
        {0, 16, 0xA55A, {Report(1, 0x5A, 0), Report(2, 0xA5, 0)}},
        {4, 8, 0x55, {}},  // bits 4-11 of 0xA55A already read 0x55
        {4, 8, 0x5F, {Report(1, 0xFA, 0)}},
    };
    for (const Step& s : steps) {
        // Drops the reports of construction and of earlier steps, so that each step is compared
        // with its own alone.
        board->ClearReports();
        lease.TtlDevice()->SetTtl(s.firstBit, s.bitCount, s.value);
        EXPECT_EQ(board->Reports(), s.reports) << s.firstBit << " " << s.bitCount << " " << s.value;
    }
}

TEST_F(UsbMicroTest, ProductsAreTriedInTheDocumentedOrder)
{
    struct Case {
        std::vector<std::wstring> products;  // listed in this order
        int chosen;                          // index of the board used, -1 none
    };
    // The order is U401, U421, U451, however the interfaces are listed. The last case shows that
    // the whole product name must match: U4010 is not taken for a U401.
    const Case cases[] = {
        {{L"U451", L"U421"}, 1},
        {{L"U451", L"U421", L"U401"}, 2},
        {{L"U451"}, 0},
        {{L"U4010", L"Keyboard"}, -1},
    };
    for (const Case& c : cases) {
        // A fresh fake for each case, so no board of the case before is still listed. The earlier
        // lease has already ended with its loop pass.
        m_hid = std::make_shared<FakeHid>();
        std::vector<std::shared_ptr<FakeHidInterface>> boards;
        for (size_t i = 0; i < c.products.size(); ++i) boards.push_back(m_hid->Add("/dev/hidraw" + std::to_string(i), c.products[i]));
        DriverLease lease = Manager().OpenDriver(1, L"");
        EXPECT_EQ(bool(lease), c.chosen >= 0);
        for (size_t i = 0; i < boards.size(); ++i)
            EXPECT_EQ(!boards[i]->Reports().empty(), int(i) == c.chosen) << i;
    }
}

TEST_F(UsbMicroTest, ABoardThatDoesNotOpenIsPassedOver)
{
    // U401 comes first in the search order, so U421 can only be reached by moving on after the
    // failed open.
    m_hid->Add("/dev/hidraw0", L"U401")->openFails = true;
    auto second = m_hid->Add("/dev/hidraw1", L"U421");
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    EXPECT_FALSE(second->Reports().empty());
}

TEST_F(UsbMicroTest, AnInterfaceWithoutPathStopsTheSearch)
{
    // Listed ahead of a usable board and of a product that is not searched for, yet the empty path
    // alone ends the enumeration with an error.
    m_hid->Add("", L"Mouse");
    m_hid->Add("/dev/hidraw1", L"U401");
    try {
        Manager().OpenDriver(1, L"");
        FAIL() << "no error";
    } catch (const HidDeviceNameError& e) {
        EXPECT_STREQ(e.what(), "Could not get the name of this HID device");
    }
    // The throw comes before the manager counts its enumeration as done.
    EXPECT_FALSE(m_manager->enumerated);

    // Met while a driver is made, the error leaves the driver without a board.
    CUsbMicroDriver driver(1, *m_hid);
    // The constructor keeps the error to itself, whereas OpenDriver above let it through to the
    // caller.
    EXPECT_FALSE(driver.HasBoard());
}

TEST_F(UsbMicroTest, StopZeroesBothPortsAndLetsTheBoardGo)
{
    auto board = m_hid->Add("/dev/hidraw3", L"U401");
    DriverLease lease = Manager().OpenDriver(1, L"");
    ASSERT_TRUE(lease);
    // Sets one bit in each byte, so both ports really have something to zero when the driver
    // stops.
    lease.TtlDevice()->SetTtl(0, 16, 0x0101);
    board->ClearReports();
    lease.Release();
    EXPECT_EQ(board->Reports(), (std::vector<Bytes>{Report(1, 0, 0), Report(2, 0, 0)}));
    // The manager is still alive here, so it is the release of the lease that closes the board.
    EXPECT_EQ(board->OpenHandles(), 0);
}

}  // namespace
