// The families of the installed scalable (outline) fonts as fontconfig lists them, for font
// choosers. Any thread.
#pragma once

#include <string>
#include <vector>

// Sorted, each family once; empty when fontconfig cannot be initialised.
std::vector<std::wstring> ScalableFontFamilies();
