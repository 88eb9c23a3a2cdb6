// Resource ids of the test module, written as a dialog editor writes resource.h.
#ifndef RCMODULE_IDS_H
#define RCMODULE_IDS_H

#define IDS_ONE 1
#define IDS_FIFTEEN 15
#define IDS_SIXTEEN 16
#define IDS_SEVENTEEN 17
#define IDS_TWO_HUNDRED 200
#define IDD_MAIN 100
#define IDC_NAME 1001
#define IDR_MAIN 300
#define IDI_APP 400
#define IDR_DATA 600
#define IDR_TOOLBAR 601

// Resources found through the language fallback (their data is their language id).
#define IDR_LANG_FIRST 501
#define IDR_LANG_LAST 505

#ifdef APSTUDIO_INVOKED
#define _APS_NEXT_RESOURCE_VALUE 700
#endif

#endif
