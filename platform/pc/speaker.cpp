#include "platform/pc/speaker.h"

#include "platform/pc/backend.h"
#include "platform/pc/keyboard.h"

void SpeakerOn(unsigned frequencyHz) { Backend().Tone(frequencyHz); }
void SpeakerOff() { Backend().Tone(0); }
// The program reads no keys while it waits out a delay: what was sent meanwhile is
// in the keyboard buffer when it goes on.
void DelayMilliseconds(unsigned ms) {
  Backend().Delay(ms);
  BufferQueuedKeys();
}
