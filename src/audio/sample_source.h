#pragma once
// Where the samples a modem hears come from: an audio file, read as fast as the modem takes it,
// or a sound card, as it brings them. One channel of 16-bit signed samples at a fixed rate.

#include <QString>
#include <cstdint>
#include <functional>
#include <span>

namespace qib2 {

class SampleSource {
 public:
  virtual ~SampleSource() = default;

  virtual int SampleRate() const = 0;
  // Starts delivering; `ready` runs from the event loop when samples wait after Take gave 0.
  // False with Error() when the source cannot start (a device busy or missing).
  virtual bool Start(std::function<void()> ready) = 0;
  virtual void Stop() = 0;
  // The samples waiting now, at most out.size(): 0 when none waits yet, -1 at the end (a file's
  // end, or a device that failed: Error() then says why).
  virtual std::int64_t Take(std::span<std::int16_t> out) = 0;
  virtual QString Error() const = 0;
  // Samples in all, when known (a file), or 0.
  virtual std::int64_t Length() const { return 0; }
};

}  // namespace qib2
