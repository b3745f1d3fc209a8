// New identifiers: random UUIDs as 36 upper-case hexadecimal characters in 8-4-4-4-12 groups,
// without braces. Any thread.
#pragma once

#include <string>
#include <string_view>

std::wstring NewUuidText();

// True for exactly the 36-character 8-4-4-4-12 hexadecimal form (either case).
bool IsGuidText(std::wstring_view text);
