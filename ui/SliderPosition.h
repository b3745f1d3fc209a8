// Moving a slider from the program (a play position that follows the time). UI thread only.
#pragma once

class wxSlider;

// Sets the slider's value and, when it changed, has the toolkit place the thumb at it.
void SetSliderPosition(wxSlider& slider, int value);
