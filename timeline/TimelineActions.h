// The undo actions the timeline builds for its edits: element add, move and edge changes,
// layer add and delete, and the cue actions. UI thread only.
#pragma once

#if __has_include("model/ElementActions.h")
#include "model/ElementActions.h"
#include "model/CueActions.h"
#include "model/LayerActions.h"
#else
#include "timeline/PendingActions.h"
#endif

#include "model/RemoveElementAction.h"
