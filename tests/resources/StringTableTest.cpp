/*
 * Checks the program's string resources against literal texts, then walks the main toolbars so
 * that a button added without a tool tip fails here.
 */
#include <gtest/gtest.h>

#include "resources/StringTable.h"
#include "resources/ToolbarTable.h"

namespace {

TEST(StringTable, LoadsByIdAndSplitsCommandTexts)
{
    EXPECT_EQ(LoadStringResource(40117), L"Korvantel Laser Show");
    EXPECT_EQ(LoadStringResource(10477), L"Select ILDA files to merge");
    // An id with no text yields an empty string.
    EXPECT_EQ(LoadStringResource(1), L"");
    EXPECT_EQ(CommandToolTip(57601), L"Open");
    EXPECT_EQ(CommandPrompt(57601), L"Open an existing document");
    EXPECT_EQ(CommandToolTip(10517), L"Show Time");
    // Every toolbar button has a tool tip.
    for (const ToolbarSpec& toolbar : MainToolbars())
        for (const int button : toolbar.buttons) {
            // A 0 among the buttons is exempt, needing no tip.
            if (button != 0) {
                EXPECT_FALSE(CommandToolTip(button).empty()) << button;
            }
        }
}

}  // namespace
