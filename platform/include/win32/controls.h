// The standard controls' window classes: their styles, messages and notification codes,
// one section per control.
#pragma once

#include "types.h"
#include "winmsg.h"

