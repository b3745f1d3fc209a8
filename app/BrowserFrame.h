// The frame shown when no document is open: at start-up, after Close and after a document
// frame is closed. It has no document and never refuses to close. UI thread only.
#pragma once

#include "app/KorvantelFrame.h"

class CBrowserFrame : public CKorvantelFrame {
public:
    explicit CBrowserFrame(wxWindow* parent);
};
