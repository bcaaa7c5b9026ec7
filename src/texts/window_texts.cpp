#include "texts/window_texts.h"

#include <string>

namespace qib2 {

WindowTexts ChannelLabels() {
  WindowTexts window;
  for (int k = 1; k <= kChannelCount; ++k) {
    window.captions[static_cast<std::size_t>(k)] = LabelCaption(k);
    window.units[static_cast<std::size_t>(k)] = std::string(ChannelAt(k).unit);
  }
  return window;
}

WindowTexts ShownRecord(const BeaconRecord& record, const TextFormats& formats) {
  WindowTexts window = ChannelLabels();
  window.values = formats.Texts(record);
  return window;
}

}  // namespace qib2
