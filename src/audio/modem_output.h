#pragma once
// What Dire Wolf's text output says, line by line: each frame it heard with the audio level of
// that frame, and the lines that tell of a problem.

#include <QString>
#include <optional>

namespace qib2 {

struct ModemOutputLine {
  // "N0CALL audio level = 50(26/24) ...": the level of the frame that follows, on Dire Wolf's
  // scale (about 50 for a good signal, 100 and up near full scale).
  std::optional<int> level;
  // "[0.3] N0CALL>APRS:...": a frame heard, on this audio channel.
  std::optional<int> heard_channel;
  // An error or a warning worth passing on, as Dire Wolf put it.
  QString problem;
  // Dire Wolf has opened the terminal its frames go to.
  bool kiss_ready = false;
};

ModemOutputLine ReadModemLine(const QString& line);

}  // namespace qib2
