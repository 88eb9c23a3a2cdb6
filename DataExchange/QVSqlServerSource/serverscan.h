// The host list's background scan of the connection pages is the class library's.
#pragma once
#include "objects/serverscan.h"
