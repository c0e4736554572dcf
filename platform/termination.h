#pragma once
// Turns SIGINT and SIGTERM into a call on the event loop; SIGPIPE is
// ignored, so the program ends only through its own shutdown.
#include <functional>

namespace orva::platform {

// Installs the handlers once; `onSignal` runs on the event loop thread for
// every signal that arrives. Call it once the application object exists:
// what carries the signal to the event loop is that object's child and
// goes with it.
void OnTerminationSignal(std::function<void()> onSignal);

}  // namespace orva::platform
