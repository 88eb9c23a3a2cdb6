// The X11 display backend: real windows on an X server (Xlib, MIT-SHM, XKB, XInput method).
#pragma once
#include <memory>

#include "user/backend/backend.h"

namespace qv::user::backend {

// Connects to `display` (an X display name such as ":0"); null with a log line when the
// display cannot be opened or offers no 24/32-bit true-colour visual.
// `sharedMemory` false presents with XPutImage even where MIT-SHM is offered.
QV_PLATFORM_API std::unique_ptr<Backend> CreateX11(const char *display, bool sharedMemory = true);

// The virtual-key code of an X keysym (0: none); in x11_keys.cpp. `extended` is set for
// keys that carry the extended-key flag.
UINT VirtualKeyOfKeysym(unsigned long keysym, bool &extended);

}  // namespace qv::user::backend
