#pragma once
// The PC speaker: a tone at a frequency, off, and a delay in milliseconds.
// On the Linux console the backend plays real tones; elsewhere the terminal's bell
// stands for the sound, and the delays still take their time.
#include <cstdint>

void SpeakerOn(unsigned frequencyHz);
void SpeakerOff();
void DelayMilliseconds(unsigned ms);
