#pragma once
// What the platform asks of the thing that shows the screen and delivers the keys:
// the terminal presenter (ncurses) or the headless backend of the tests.
#include <cstdint>

class PlatformBackend {
 public:
  virtual ~PlatformBackend() = default;
  // Shows the cell buffer and the hardware cursor (only what changed).
  virtual void Present() = 0;
  // Waits for input and feeds it in (PushKeyCode / ReportMakeCode). With block
  // false only looks. Returns after at least one event or a short poll interval.
  virtual void PumpInput(bool block) = 0;
  // Tone on (frequencyHz > 0) or off (0).
  virtual void Tone(unsigned frequencyHz) = 0;
  // Waits ms milliseconds (the headless backend only counts them).
  virtual void Delay(unsigned ms) = 0;
};

// The backend in use; the headless one until another is set.
PlatformBackend& Backend();
void SetBackend(PlatformBackend* backend);  // nullptr: back to the headless backend
