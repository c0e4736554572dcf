#include "platform/quiet_audio.h"

#include <dlfcn.h>

namespace orva::platform {

namespace {
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);
}  // namespace

void QuietAudioBackends() {
  // The audio library loads ALSA by name when it opens a device; loading it
  // first and keeping it loaded makes the handler stay in force.
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!alsa) return;  // no ALSA, nothing that could print
  if (auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(IgnoreAlsaError);
}

}  // namespace orva::platform
