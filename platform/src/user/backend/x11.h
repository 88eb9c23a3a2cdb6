// The X11 display backend: real windows on an X server (Xlib, MIT-SHM, XKB, XInput method).
#pragma once
#include <memory>

#include "user/backend/backend.h"

namespace qv::user::backend {

// Connects to `display` (an X display name such as ":0"); null with a log line when the
// display cannot be opened or offers no 24/32-bit true-colour visual.
// `sharedMemory` false presents with XPutImage even where MIT-SHM is offered.
QV_PLATFORM_API std::unique_ptr<Backend> CreateX11(const char *display, bool sharedMemory = true);

// Input styles (XIMStyle bits): the composition at the caret, drawn by the input method
// ("over the spot"); in the input method's own window; none shown.
constexpr unsigned long kStylePreeditPosition = 0x0004, kStylePreeditNothing = 0x0008, kStylePreeditNone = 0x0010;
constexpr unsigned long kStyleStatusNothing = 0x0400, kStyleStatusNone = 0x0800;
// The style asked of an input method offering `styles`: over the spot where offered, else
// its own window, else none shown; 0 when it offers none of them.
inline unsigned long ChooseInputStyle(const unsigned long *styles, int count) {
  const unsigned long preferred[] = {kStylePreeditPosition | kStyleStatusNothing, kStylePreeditPosition | kStyleStatusNone,
                                     kStylePreeditNothing | kStyleStatusNothing, kStylePreeditNone | kStyleStatusNone};
  for (unsigned long style : preferred)
    for (int i = 0; i < count; ++i)
      if (styles[i] == style) return style;
  return 0;
}

// The virtual-key code of an X keysym (0: none); in x11_keys.cpp. `extended` is set for
// keys that carry the extended-key flag.
UINT VirtualKeyOfKeysym(unsigned long keysym, bool &extended);

}  // namespace qv::user::backend
