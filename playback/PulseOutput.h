// Our PulseAudio sound output, a GStreamer audio sink. Its clock counts the samples it wrote,
// less what the server still holds by the server's last report (asked for at each write), so
// that a stream opened long before it plays starts its time at 0: GStreamer's pulsesink takes
// libpulse's interpolated time, which runs for a stream from the moment it opens. It opens its
// stream corked as it learns the sound's format and uncorks it with the first sound; a reset
// flushes it, and nothing new is written until the server has taken the flush (at most 2 s).
// Its connection ending (the server went away) is posted as an error at once, and the next
// prepare connects afresh. It plays to the default server and sink, as the automatic output does.
#pragma once

inline constexpr char kPulseOutputFactory[] = "korvantelpulseoutput";

// Makes the factory known to GStreamer (once); false when it could not be.
bool RegisterPulseOutput();
