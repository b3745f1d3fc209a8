/*
 * Checks that a registry turns a control's address into a text token and gives the address back
 * only while that control is registered. A token is the process id, a colon and a serial.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "ui/rules/DropTokenRegistry.h"

namespace {

TEST(DropTokenRegistry, FindsOnlyLiveControlsOfThisProcess)
{
    DropTokenRegistry registry;
    int a = 0, b = 0;
    const std::string tokenA = registry.Register(&a);
    const std::string tokenB = registry.Register(&b);
    EXPECT_NE(tokenA, tokenB);
    EXPECT_EQ(registry.Register(&a), tokenA);
    EXPECT_EQ(registry.Find(tokenA), &a);
    EXPECT_EQ(registry.Find(tokenB), &b);

    // This keeps the colon, so the first entry below is a well-formed token of another process id.
    // The rest have missing, unissued, negative, lengthened or overflowing parts.
    const std::string serial = tokenA.substr(tokenA.find(':'));
    const std::string foreign[] = {std::to_string(::getpid() + 1) + serial, serial, "", "x:1",
                                   std::to_string(::getpid()) + ":", std::to_string(::getpid()) + ":99",
                                   std::to_string(::getpid()) + ":-1", tokenA + "0",
                                   std::to_string(::getpid()) + ":99999999999999999999999"};
    for (const std::string& token : foreign) EXPECT_EQ(registry.Find(token), nullptr) << token;

    registry.Unregister(&a);
    EXPECT_EQ(registry.Find(tokenA), nullptr);  // stale
    EXPECT_NE(registry.Register(&a), tokenA);   // a new life gets a new serial
}

}  // namespace
