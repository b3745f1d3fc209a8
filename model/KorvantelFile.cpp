/*
 * Wraps the document's own XML in the common root element with the program version, and touches
 * the document's path and modified fields only after the file is saved.
 */
#include "model/KorvantelFile.h"

#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/Xml.h"

void SaveDocument(CKorvantelFile& document, const std::wstring& path)
{
    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"KorvantelFile");
    writer.Attribute(L"korvantelVersion", Utf8ToWide(AppVersion));
    document.WriteXml(writer);
    writer.EndElement();
    const std::filesystem::path target = PathFromWide(path);
    writer.SaveAtomically(target);
    document.filePath = path;
    document.folder = PathToWide(target.parent_path());
    document.modified = false;
}
