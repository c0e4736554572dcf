#pragma once
// Keeps the sound system's own error printing off standard error. The ALSA
// library prints every failed device lookup there (eight lines for one
// attempt on a machine without a sound card); the program reports audio
// trouble in its own log instead. Call before the audio device is opened.
// Affects the whole process and may be called any number of times.

namespace orva::platform {

void QuietAudioBackends();

}  // namespace orva::platform
