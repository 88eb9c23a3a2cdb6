// Comparing windows and drawn images with the golden captures in tests/data/user/.
#pragma once
#include <string>
#include <win32/win32.h>

namespace usertest {

// Compares with tests/data/user/<name>.png; QV_UPDATE_GOLDEN=1 rewrites the golden file.
// Anti-aliased text edges may move by a few levels between library versions, so half a
// percent of the pixels may differ by more than 24 levels; anything structural changes more.
// A failing image is written to the test's temporary folder as <name>-actual.png.
void ExpectMatchesGolden(HBITMAP image, const std::string &name);
// Whether the image matches tests/data/user/<name>.png as above, failing nothing: what a test
// polls while the image may still change.
bool MatchesGolden(HBITMAP image, const std::string &name);
// The window's capture, compared as above.
void ExpectMatchesGolden(HWND window, const std::string &name);

}  // namespace usertest
