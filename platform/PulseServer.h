// Asks a sound server that speaks PulseAudio's protocol what it is: PulseAudio itself, or
// PipeWire's PulseAudio server, which keeps to the same protocol but times its sink by the
// streams that play only. Any thread; each call connects afresh and waits at most its limit.
#pragma once

#include <chrono>
#include <string>

// The server's name for itself ("pulseaudio", "PulseAudio (on PipeWire 0.3.65)"); server as
// PulseAudio's clients take it, null for the default one. Empty when it gave no answer within
// limit (none running, or one that stopped answering).
std::string PulseServerName(const char* server, std::chrono::milliseconds limit);

// name is a server name PipeWire's PulseAudio server gives.
bool IsPipeWireServerName(const std::string& name);

// The default server (PULSE_SERVER's, else the user's) is PipeWire's. Each address is asked
// once; one that gave no answer within limit is taken for PulseAudio and asked again next time.
bool DefaultPulseServerIsPipeWire(std::chrono::milliseconds limit);
