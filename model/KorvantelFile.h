// The base of every document (project, show, playlist, drawing, vision, desk) and the save of
// an XML document file: root "KorvantelFile" with the xsi and xsd declarations and the
// program's version, then the document's own content. Documents live on the UI thread; the
// views of a document are told of changes there.
#pragma once

#include <string>
#include <vector>

class XmlWriter;

// A pane that shows a document and rebuilds what it shows when the document changes.
class IView {
public:
    virtual void Update() = 0;

protected:
    ~IView() = default;
};

class CKorvantelFile {
public:
    CKorvantelFile() = default;
    virtual ~CKorvantelFile() = default;
    CKorvantelFile(const CKorvantelFile&) = delete;
    CKorvantelFile& operator=(const CKorvantelFile&) = delete;

    // Writes the document into the open root element: its xsi:type first, then its attributes,
    // then its child elements. The root stays open.
    virtual void WriteXml(XmlWriter& writer) const = 0;

    std::vector<IView*> views;  // not owned; each registers itself
    bool modified = false;
    std::wstring version;  // korvantelVersion as read; empty for a document made in memory
    std::wstring name;
    std::vector<std::wstring> comments;
    std::wstring filePath;  // full path of the document file
    std::wstring folder;    // the folder of filePath; relative names resolve against it
};

// Writes the document to path through a temporary file renamed over the old one (a failure
// leaves the old file and throws). On success the document's filePath and folder name the new
// file and modified is cleared.
void SaveDocument(CKorvantelFile& document, const std::wstring& path);
