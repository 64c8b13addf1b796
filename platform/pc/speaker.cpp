#include "platform/pc/speaker.h"

#include "platform/pc/backend.h"

void SpeakerOn(unsigned frequencyHz) { Backend().Tone(frequencyHz); }
void SpeakerOff() { Backend().Tone(0); }
void DelayMilliseconds(unsigned ms) { Backend().Delay(ms); }
