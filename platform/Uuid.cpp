/*
 * Makes random UUID text through libuuid and checks text for the same grouped form, accepting
 * lower-case digits as well.
 */
#include "platform/Uuid.h"

#include <uuid/uuid.h>

std::wstring NewUuidText()
{
    uuid_t id;
    uuid_generate_random(id);
    // 36 characters and the terminating zero, which the returned string leaves out.
    char text[37];
    uuid_unparse_upper(id, text);
    return std::wstring(text, text + 36);
}

bool IsGuidText(std::wstring_view text)
{
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != L'-') return false;
        } else if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) {
            return false;
        }
    }
    return true;
}
