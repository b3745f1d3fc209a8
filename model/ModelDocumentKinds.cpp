#include "model/ModelDocumentKinds.h"

#include "model/DocumentFactory.h"
#include "model/ShowFile.h"

void RegisterModelDocumentKinds(CDocumentKinds& kinds)
{
    kinds.RegisterXmlType(L"Show", [](XmlReader& reader) { return std::make_unique<CShowFile>(reader); });
}
