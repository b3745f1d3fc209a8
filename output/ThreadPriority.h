// Best-effort "above normal" priority for the calling output thread. Linux lets an ordinary user
// only lower priority, so a refusal is expected outside a tuned system: it is logged once per
// process and the thread runs on at normal priority. Call once at the start of the thread.
#pragma once

// True when the calling thread now runs above normal priority.
bool RaiseThreadPriority();
