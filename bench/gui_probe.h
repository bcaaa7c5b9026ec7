#pragma once
// One load in the real main window on Qt's offscreen platform, measured from inside: the load's
// wall time, the longest stretch in which the window processed no event, memory per stored
// beacon, and the handlers that run after it (ShowRecord, PlotChannel, the chart's repaint,
// hovering). Runs in a process of its own per round; prints one "name value" line per figure.

namespace qib2::bench {

enum class ProbeSource : unsigned char { kCapture, kArchive };

// Returns the process's exit code: 0 when the load counted beacons (and, of a capture, wrote its
// CSV). With `load_only` it ends after the load, which keeps a profile of the load free of the
// rest. An archive is opened with File > Open Archive...
int RunGuiProbe(int argc, char** argv, const char* path, bool load_only, ProbeSource source = ProbeSource::kCapture);

}  // namespace qib2::bench
