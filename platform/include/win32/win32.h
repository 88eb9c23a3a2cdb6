// The platform stand-in: one umbrella header that pulls in every area.
#pragma once
#include "types.h"
#include "error.h"
#include "wstring.h"
#include "com.h"
#include "oleauto.h"
#include "module.h"
#include "registry.h"
#include "kernel.h"
#include "gdi.h"
#include "icon.h"
