// The announcement the server group forms, from a prefix or from the machine's addresses.
#include "marlnetserver/ServerGroup.h"

#include <gtest/gtest.h>

namespace {

TEST(MarlServerGroup, TheAnnouncementNamesTheBroadcastAddressOfThePrefixOrOfTheFirstLocalAddress)
{
    struct Case {
        const char* prefix;
        const char* localAddresses;
        const char* announcement;
    } cases[] = {
        {"192.168.1", "10.0.0.7", "GIDE192.168.1.255"},  // a prefix wins over the local addresses
        {"10", "", "GIDE10.255"},
        {"", "10.0.0.7", "GIDE10.0.0.255"},
        {"", "10.0.0.7,192.168.0.2", "GIDE10.0.0.255"},  // the first address only
        {"", "", "GIDE255"},                             // no address at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(marl::ServerAnnouncement(c.prefix, c.localAddresses), c.announcement) << c.prefix << " / " << c.localAddresses;
    EXPECT_EQ(marl::ServerAnnouncement("192.168.1"), "GIDE192.168.1.255");
}

TEST(MarlServerGroup, TheLocalAddressesAreDottedAndJoinedByCommas)
{
    // Every Linux machine has its loopback interface up.
    const std::string addresses = marl::LocalIPv4Addresses();
    EXPECT_NE(("," + addresses + ",").find(",127.0.0.1,"), std::string::npos) << addresses;
    EXPECT_NE(addresses.back(), ',');
    EXPECT_EQ(addresses.find(' '), std::string::npos) << addresses;
}

}  // namespace
