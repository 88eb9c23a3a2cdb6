// The test toolbar of the front end tests (front_tests.rc).
#pragma once

#define IDR_TESTBAR 900
#define IDB_TESTSTRIP 901
#define ID_TEST_NEW 9101
#define ID_TEST_OPEN 9102
#define ID_TEST_SAVE 9103
#define ID_TEST_CUT 9104
// The band's tip of a button is the text of its command + 1000.
#define IDS_TEST_NEW_TIP 10101
