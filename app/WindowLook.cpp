/*
 * Maps a style id to a filled WindowLook of fixed colours. LookFor picks the row and passes the
 * values through Make; the Office 2007 ids take a second step through a colour variant. The only
 * state is the caller's colour variable, which some ids write and others just read, so the result
 * for those depends on earlier calls.
 */
#include "app/WindowLook.h"

namespace {

// The arguments are positional and follow the field order of WindowLook. The colours share one
// type, so swapping two of them, or reordering the struct, still compiles but paints wrongly.
WindowLook Make(int id, LookFamily family, bool smart, uint32_t background, uint32_t border, uint32_t activeFrom,
                uint32_t activeTo, uint32_t inactiveFrom, uint32_t inactiveTo, uint32_t captionText, uint32_t barFrom,
                uint32_t barTo, uint32_t highlight, uint32_t highlightBorder, uint32_t barText, bool rounded)
{
    return WindowLook{id, family, smart, background, border, activeFrom, activeTo, inactiveFrom, inactiveTo, captionText,
                      barFrom, barTo, highlight, highlightBorder, barText, rounded};
}

// The four variants share the hover fill 0xFFE58A with its border 0xC2A35A, smart docking and
// rounded buttons; the remaining colours vary.
WindowLook Office2007(int id, Office2007Colour colour)
{
    const auto f = LookFamily::Office2007;
    switch (colour) {
    case Office2007Colour::Black:
        return Make(id, f, true, 0x535353, 0x4C4C4C, 0xF9F9F9, 0xC9C9C9, 0x9A9A9A, 0x6D6D6D, 0x000000, 0xDBDBDB,
                    0x9E9E9E, 0xFFE58A, 0xC2A35A, 0x000000, true);
    case Office2007Colour::Silver:
        return Make(id, f, true, 0xD0D4DD, 0x8B909B, 0xFAFBFC, 0xD6DAE2, 0xE8EAEE, 0xC4C9D3, 0x3B3B3B, 0xF3F4F6,
                    0xC9CED8, 0xFFE58A, 0xC2A35A, 0x000000, true);
    case Office2007Colour::Aqua:
        return Make(id, f, true, 0xC4D3DE, 0x7F9DB9, 0xF2F7FA, 0xB9CEDC, 0xE1EBF1, 0xADC2D1, 0x1E395B, 0xE8EEF4,
                    0xB9C8D6, 0xFFE58A, 0xC2A35A, 0x1E395B, true);
    case Office2007Colour::Blue:
        // Blue leaves the switch for the final return, which also serves a value outside the
        // enumeration.
        break;
    }
    return Make(id, f, true, 0xBFDBFF, 0x6593CF, 0xE3EFFF, 0xAFD2FF, 0xD7E6F9, 0xA5C3EA, 0x15428B, 0xE3EFFF, 0xB1D3FF,
                0xFFE58A, 0xC2A35A, 0x15428B, true);
}

}  // namespace

WindowLook LookFor(int id, Office2007Colour& colour)
{
    switch (id) {
    case 205:  // grey 3D bars with the classic navy caption
        // Both bar colours and the hover fill are 0xD4D0C8, so only the 0x808080 border marks the
        // button under the pointer.
        return Make(id, LookFamily::Classic, false, 0xD4D0C8, 0x808080, 0x0A246A, 0xA6CAF0, 0x808080, 0xC0C0C0,
                    0xFFFFFF, 0xD4D0C8, 0xD4D0C8, 0xD4D0C8, 0x808080, 0x000000, false);
    case 206:  // flat bars, lilac hover box with a navy outline
        return Make(id, LookFamily::OfficeXp, false, 0xD4D0C8, 0x808080, 0xD4D0C8, 0xD4D0C8, 0xD4D0C8, 0xD4D0C8,
                    0x000000, 0xF7F6F3, 0xEFEDDE, 0xB6BDD2, 0x0A246A, 0x000000, false);
    case 207:  // XP Luna: light bars, blue captions
        return Make(id, LookFamily::WindowsXp, false, 0xECE9D8, 0xA5ACB5, 0x0054E3, 0x3D95FF, 0x7A96DF, 0xA6C0EE,
                    0xFFFFFF, 0xFEFEFB, 0xE3E0D0, 0xC1D2EE, 0x316AC5, 0x000000, false);
    case 208:
        // The one caption text colour serves active and inactive panes alike; here it is black
        // over an orange and a blue gradient.
        return Make(id, LookFamily::Office2003, true, 0xC3DAF9, 0x3B619C, 0xFFD58C, 0xFFAD55, 0x5A7EDC, 0x8AAEE9,
                    0x000000, 0xDDECFE, 0x81A9E2, 0xFFEEC2, 0x000080, 0x000000, false);
    case 209:
        return Make(id, LookFamily::VisualStudio2005, true, 0xEBE9ED, 0x7F9DB9, 0x3B80DD, 0x98B4E2, 0xCCC7BA, 0xE5E2D8,
                    0xFFFFFF, 0xFAFAFD, 0xC4C3D9, 0xC1D2EE, 0x316AC5, 0x000000, false);
    case 210:
        // The inactive caption gradient ends in 0x9CAAC1, the dock background colour.
        return Make(id, LookFamily::VisualStudio2008, true, 0x9CAAC1, 0x8592A9, 0x3D5277, 0x6E87B5, 0x4D6082, 0x9CAAC1,
                    0xFFFFFF, 0xFAFAFD, 0xD7DDEA, 0xFFE7A2, 0xE5C365, 0x000000, false);
    // These read colour without changing it: after 216, id 212 gives the black variant, with 212
    // as the look's id.
    case 211:
    case 212:
    case 213:
    case 214:
        return Office2007(id, colour);
    // The assignment comes first so that the caller's variable keeps the choice for later calls
    // with 211 to 214.
    case 215: colour = Office2007Colour::Blue; return Office2007(id, colour);
    case 216: colour = Office2007Colour::Black; return Office2007(id, colour);
    case 217: colour = Office2007Colour::Silver; return Office2007(id, colour);
    case 218: colour = Office2007Colour::Aqua; return Office2007(id, colour);
    // Leaves colour untouched, so the Office 2007 choice survives a switch to another style. The
    // look keeps the id it was asked for, even an unknown one: 300 gives these colours with id
    // 300.
    default:
        break;
    }
    // Windows 7 (219, and the fall-back): pale blue bars, light captions with dark text.
    return Make(id, LookFamily::Windows7, true, 0xDCE6F4, 0x8DA2C1, 0xFDFEFF, 0xD6E3F3, 0xF0F4FA, 0xDCE6F4, 0x1E395B,
                0xFDFEFF, 0xE1EAF6, 0xD8E6F8, 0x7DA2CE, 0x1E395B, true);
}
