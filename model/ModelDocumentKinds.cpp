/*
 * The project registers itself since it needs a second step after reading; a show needs none.
 */
#include "model/ModelDocumentKinds.h"

#include "model/DocumentFactory.h"
#include "model/Project.h"
#include "model/ShowFile.h"

void RegisterModelDocumentKinds(CDocumentKinds& kinds)
{
    RegisterProjectDocument(kinds);
    kinds.RegisterXmlType(L"Show", [](XmlReader& reader) { return std::make_unique<CShowFile>(reader); });
}
