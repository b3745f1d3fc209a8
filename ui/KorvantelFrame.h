// Base of the document frames. The main window shows exactly one of them as its current frame,
// filling its centre, and talks to it only through this base: it creates it, routes commands to
// it first, asks CancelClose before closing it and destroys it. Each frame owns its document,
// player, panes (laid out by its own pane manager) and threads, and stops them when destroyed.
// UI thread only.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <string>

#include "ui/FramePanes.h"

class IShellPrompts;

// A frame wrote a document to a file (string: the full path; int: 1 for the frame's own document,
// 0 for another one it made). It travels up to the main window: the file joins the recent-file
// list, and the title names the frame's own document's file.
wxDECLARE_EVENT(EVT_DOCUMENT_SAVED, wxCommandEvent);

class CKorvantelFrame : public wxPanel {
public:
    CKorvantelFrame(wxWindow* parent, int resourceId);
    ~CKorvantelFrame() override;

    // True when the frame stays because the user cancelled closing it.
    virtual bool CancelClose() { return false; }
    // The video-output setting changed: a frame that shows video full-screen moves it to the
    // display now configured (or, with none, back into the frame).
    virtual void VideoDisplayChanged() {}

    // The frame kind: 130 project, 311 show, 316 browser, 313 playlist, 336 interactive desk,
    // 314 drawing, 425 vision.
    int ResourceId() const { return m_resourceId; }

    // The smallest size at which every pane of the frame is usable; the main window keeps its
    // own size from going below it.
    virtual wxSize MinimumFrameSize() { return m_panes.MinimumClientSize(); }

protected:
    wxAuiManager& Panes() { return m_panes; }
    // Tells the main window that the document now lives in the file at path.
    void DocumentSaved(const std::wstring& path);
    // Tells the main window that the frame wrote another document to the file at path (a show
    // made from a project, an ILDA file made from a drawing).
    void OtherDocumentSaved(const std::wstring& path);
    // Asks "Do you want to save changes to <name>?", the one question every frame asks, with
    // Yes, No and Cancel; Yes runs save. The CancelClose answer: true when the document stays
    // (Cancel, or a save that did not happen).
    bool AskToSaveChanges(IShellPrompts& prompts, const std::wstring& name, const std::function<bool()>& save);

private:
    int m_resourceId;
    CFramePanes m_panes;
};
