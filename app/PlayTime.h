// The play-time text of the main window's status bar. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

// "hh:mm:ss" from a time in ms; a negative time reads "00:00". Hours are not wrapped.
std::wstring FormatPlayTime(int32_t ms);

// "Show Time: " + current + " / " + total.
std::wstring ShowTimeText(int32_t currentMs, int32_t totalMs);

// The widest text the pane is sized for.
std::wstring ShowTimePaneSample();
