// Desk file bytes: read, written again and read back to the same pages.
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "playback/InteractiveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<DeskPage> pages;
    try {
        pages = ParseDeskFile(std::span(data, size));
    } catch (const std::exception&) {
        // Input the parser refuses ends here; what follows needs pages that were read
        // successfully.
        return 0;
    }
    // Outside the try on purpose: bytes written from parsed pages must parse again, so an
    // exception here ends the run as a failure.
    const std::vector<DeskPage> again = ParseDeskFile(DeskFileBytes(pages));
    // Sizes are compared before elements at each level, which keeps the indexes into again in
    // range.
    if (again.size() != pages.size()) std::abort();
    for (size_t p = 0; p < pages.size(); ++p) {
        if (again[p].name != pages[p].name || again[p].clips.size() != pages[p].clips.size()) std::abort();
        for (size_t c = 0; c < pages[p].clips.size(); ++c) {
            if (again[p].clips[c].size() != pages[p].clips[c].size()) std::abort();
            for (size_t f = 0; f < pages[p].clips[c].size(); ++f)
                if (again[p].clips[c][f].points != pages[p].clips[c][f].points) std::abort();
        }
    }
    return 0;
}
