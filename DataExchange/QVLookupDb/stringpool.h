// CStringPool: the look-up tables' shared pool of texts. Each distinct text is stored once, so
// equal texts share one address; insertion takes the pool's lock, because tables of one pool
// are filled on worker threads and the user-interface thread. Reference-counted: every table
// holds a reference while it exists. It is the class library's shared pool of the loading base.
#pragma once
#include "objects/sqltable.h"

using CStringPool = iSharedStrPool;
