// What .rc files include: the style, key, language and version constants.
#pragma once
#include "winstyle.h"
#include "vkeys.h"
#include "resource.h"
