// Any file through the document factory with the kinds the program registers.
#include <cstdint>
#include <exception>

#include "model/DocumentFactory.h"
#include "model/ModelDocumentKinds.h"
#include "playback/PlaybackDocumentKinds.h"
#include "tests/fuzz/FuzzFile.h"

// The caught exceptions are the factory's answer to bad input; a crash or a throw of another type
// still ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and reused for later ones; never deleted, so it lasts until the
    // process ends.
    static const CDocumentKinds* kinds = [] {
        auto* k = new CDocumentKinds;
        RegisterModelDocumentKinds(*k);
        RegisterPlaybackDocumentKinds(*k);
        return k;
    }();
    FuzzFile file(data, size);
    if (!file.ok()) return 0;
    try {
        CreateDocumentFromFile(file.path(), *kinds);
    } catch (const std::exception&) {
    }
    return 0;
}
