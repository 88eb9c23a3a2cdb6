// Resource numbers of the menu-bar and scriptable-dialog tests.
#pragma once

#define IDD_SCRIPTED 301
#define IDD_SCRIPTED_FIXED 302
#define IDC_VALUE 1001
#define IDC_FOREIGN 1002
#define IDC_FOREIGN_EDIT 1003
#define IDC_BAR 1010
#define IDR_DIALOG_KEYS 310
#define ID_SAVE 250
