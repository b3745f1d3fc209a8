// Times in ms as text for rulers, position sliders and the status bar. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>

// style 0: "hh:mm:ss.hh" (hours with every digit, at least two; hundredths of a second);
// style 1: "00:mm:ss"; style 2: "mm:ss". Minutes and seconds are what is left after the whole
// hours (style 2 drops the hours). A negative time gives "00:00:00.00" in style 0 and "00:00"
// in every other style; an unknown style gives "badformat".
std::wstring FormatTime(int32_t ms, int style);
