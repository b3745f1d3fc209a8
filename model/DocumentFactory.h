// The table of document kinds that turns a document file into a document object. A kind is
// recognised by its file extension (".ild", ".kvli": compared with the end of the lower-cased
// path) or, for XML documents, by the exact xsi:type of the root element "KorvantelFile"
// ("Project", "Show" ...). Each document library exposes a registration call that adds its
// kinds; the program makes those calls once at start-up, tests register what they need.
// Registration and look-up run on the UI thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/KorvantelFile.h"

class XmlReader;

// Reads a whole file of an extension kind.
using DocumentFileReader = std::function<std::unique_ptr<CKorvantelFile>(const std::wstring& path)>;
// Reads an XML document; the reader stands on the root's xsi:type attribute.
using DocumentXmlReader = std::function<std::unique_ptr<CKorvantelFile>(XmlReader& reader)>;
// Finishes a document once its filePath and folder are set (a project loads its ILDA files).
using DocumentOpened = std::function<void(CKorvantelFile& document)>;

class CDocumentKinds {
public:
    // extension: lower case with its dot (".ild"). Registering a kind twice is a programming
    // error: std::logic_error.
    void RegisterExtension(const std::wstring& extension, DocumentFileReader read);
    // xsiType: the exact value, case included ("Playlist" and "PlayList" are two kinds).
    void RegisterXmlType(const std::wstring& xsiType, DocumentXmlReader read, DocumentOpened opened = nullptr);

    // The reader of the first registered extension that the lower-cased path ends with; null
    // when none does (the file must then hold an XML document).
    const DocumentFileReader* FindByPath(const std::wstring& path) const;
    // The reader of exactly this xsi:type; null for any other value.
    const DocumentXmlReader* FindByXmlType(const std::wstring& xsiType) const;
    // What runs after the document of this xsi:type is read; null when nothing does.
    const DocumentOpened* OpenedStep(const std::wstring& xsiType) const;

    bool Empty() const { return m_extensions.empty() && m_xmlTypes.empty(); }

private:
    std::vector<std::pair<std::wstring, DocumentFileReader>> m_extensions;  // in registration order
    std::map<std::wstring, DocumentXmlReader> m_xmlTypes;
    std::map<std::wstring, DocumentOpened> m_opened;
};

// Turns a document file into a new document of the kind it holds: a registered extension reads
// the file by its path; any other file must be XML whose first element is "KorvantelFile" and
// whose xsi:type names a registered kind. The document's filePath is path and its folder the
// parent folder. Throws the factory's messages ("Unable to open file.", "Invalid file.",
// "Invalid Korvantel file type.", also for a kind that kinds does not hold) or what the
// document's reader throws. UI thread.
std::unique_ptr<CKorvantelFile> CreateDocumentFromFile(const std::wstring& path, const CDocumentKinds& kinds);
