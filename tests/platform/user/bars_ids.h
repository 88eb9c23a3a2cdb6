// Resource ids of the toolbar tests.
#pragma once
#define IDR_BARS 300
#define IDS_BAR_TIP 301
#define ID_BAR_RED 310
#define ID_BAR_BLUE 311
#define ID_BAR_GREEN 312
#define ID_BAR_CROSS 313
