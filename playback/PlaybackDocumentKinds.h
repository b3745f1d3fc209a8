// The document kinds of the playback library, for the table of the document factory.
#pragma once

class CDocumentKinds;

// Adds the playlist ("Playlist", also read as "PlayList") and the interactive desk (".kvli").
// Called once at start-up; tests call it on a table of their own.
void RegisterPlaybackDocumentKinds(CDocumentKinds& kinds);
