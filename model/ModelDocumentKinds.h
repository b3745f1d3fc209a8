// The document kinds of the model library, for the table of the document factory.
#pragma once

class CDocumentKinds;

// Adds the show ("Show"). Called once at start-up; tests call it on a table of their own.
void RegisterModelDocumentKinds(CDocumentKinds& kinds);
