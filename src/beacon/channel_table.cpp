#include "beacon/channel_table.h"

#include <cmath>

namespace qib2 {

// The LM20's parabolic transfer function solved for the temperature. Not clamped: a voltage
// beyond the sensor's range gives the square root of a negative number, that is no value.
double Lm20Temperature(double volts) { return -1481.96 + std::sqrt(2196200 + (1.8639 - volts) / 3.88e-6); }

std::string LabelCaption(int k) {
  std::string caption(ChannelAt(k).caption);
  if (k != 49) caption.resize(kCaptionWidth, ' ');
  return caption;
}

}  // namespace qib2
