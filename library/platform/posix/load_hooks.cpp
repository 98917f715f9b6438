// Binds the core's entry point to the loader: the shared library's
// constructor and destructor run process attach and detach.
#include "platform/platform.h"

namespace {

__attribute__((constructor)) void QuarnelLoad() {
  quarnel::platform::LibraryEntry(quarnel::platform::kProcessAttach);
}

__attribute__((destructor)) void QuarnelUnload() {
  quarnel::platform::LibraryEntry(quarnel::platform::kProcessDetach);
}

}  // namespace
