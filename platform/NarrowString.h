// Wide text to narrow text the way the program's global ("C") locale converts it: characters
// of the basic ASCII range stay, every other character becomes '?'. For addresses and names
// handed to network and device interfaces. Pure, any thread.
#pragma once

#include <string>
#include <string_view>

std::string NarrowString(std::wstring_view wide);
