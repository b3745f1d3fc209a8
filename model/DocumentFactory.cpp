/*
 * Keeps the readers for each kind of document and uses them to open a file. A registered extension
 * is tried first and its reader gets the path; otherwise the file is parsed as XML up to its root,
 * whose xsi:type selects the reader. Both ways meet at the end, where path and folder are set
 * before a step registered for the XML type runs. Kinds have to be registered before the first
 * file is opened.
 */
#include "model/DocumentFactory.h"

#include <filesystem>
#include <stdexcept>

#include "platform/FindFiles.h"
#include "platform/Text.h"
#include "platform/Xml.h"

void CDocumentKinds::RegisterExtension(const std::wstring& extension, DocumentFileReader read)
{
    // The extension must be lower case because FindByPath compares it with a lower-cased path and
    // would never match a capital. The length test refuses a lone dot.
    if (extension.size() < 2 || extension[0] != L'.' || ToLower(extension) != extension || !read)
        throw std::logic_error("A document extension is a lower-case \".ext\" with a reader.");
    for (const auto& kind : m_extensions)
        if (kind.first == extension) throw std::logic_error("Document extension registered twice.");
    m_extensions.emplace_back(extension, std::move(read));
}

void CDocumentKinds::RegisterXmlType(const std::wstring& xsiType, DocumentXmlReader read, DocumentOpened opened)
{
    if (xsiType.empty() || !read) throw std::logic_error("A document type is a name with a reader.");
    // The step for opened documents is stored only after this succeeds, so a refused duplicate
    // cannot attach its step to the first kind.
    if (!m_xmlTypes.emplace(xsiType, std::move(read)).second)
        throw std::logic_error("Document type registered twice.");
    if (opened) m_opened.emplace(xsiType, std::move(opened));
}

// This is a plain comparison of endings, so if one extension ends with another, the longer must be
// registered first to be found. The pointer leads into a vector and may dangle after another
// RegisterExtension.
const DocumentFileReader* CDocumentKinds::FindByPath(const std::wstring& path) const
{
    const std::wstring lower = ToLower(path);
    for (const auto& [extension, read] : m_extensions)
        if (lower.size() >= extension.size() && lower.compare(lower.size() - extension.size(), extension.size(), extension) == 0)
            return &read;
    return nullptr;
}

const DocumentXmlReader* CDocumentKinds::FindByXmlType(const std::wstring& xsiType) const
{
    const auto it = m_xmlTypes.find(xsiType);
    return it == m_xmlTypes.end() ? nullptr : &it->second;
}

const DocumentOpened* CDocumentKinds::OpenedStep(const std::wstring& xsiType) const
{
    const auto it = m_opened.find(xsiType);
    return it == m_opened.end() ? nullptr : &it->second;
}

std::unique_ptr<CKorvantelFile> CreateDocumentFromFile(const std::wstring& path, const CDocumentKinds& kinds)
{
    std::unique_ptr<CKorvantelFile> document;
    // Stays null for files read by extension, which therefore get no opened step.
    const DocumentOpened* opened = nullptr;
    if (const DocumentFileReader* readFile = kinds.FindByPath(path)) {
        document = (*readFile)(path);
    } else {
        std::unique_ptr<XmlReader> reader;
        try {
            reader = XmlReader::FromFile(PathFromWide(path));
        } catch (const XmlError& e) {
            // Opening errors leave as std::runtime_error with the same text, so callers need not
            // know XmlError.
            throw std::runtime_error(e.what());
        }
        // Up to the first element; the end of the input or broken XML before it (a DOCTYPE too)
        // is no document.
        while (true) {
            if (reader->Read() != XmlReader::Status::Node) throw std::runtime_error("Invalid file.");
            if (reader->NodeType() == XmlNodeType::Element) break;
        }
        if (reader->LocalName() != L"KorvantelFile") throw std::runtime_error("Invalid file.");
        // This leaves the reader on the type attribute, where a DocumentXmlReader expects it.
        if (!reader->MoveToAttribute(L"type", kXsiNamespace)) throw std::runtime_error("Invalid Korvantel file type.");
        const std::wstring type = reader->Value();
        const DocumentXmlReader* read = kinds.FindByXmlType(type);
        if (!read) throw std::runtime_error("Invalid Korvantel file type.");
        document = (*read)(*reader);
        if (!document) throw std::runtime_error("Invalid file.");
        // Reads on to the end of the input; whatever status ends the loop, the document is kept.
        while (reader->Read() == XmlReader::Status::Node) {
        }
        opened = kinds.OpenedStep(type);
    }
    if (!document) throw std::runtime_error("Invalid file.");
    document->filePath = path;
    // "C:\shows\a.ild" gives "C:\shows"; a bare file name gives an empty folder.
    document->folder = PathToWide(PathFromWide(path).parent_path());
    if (opened) (*opened)(*document);
    return document;
}
