// A folder of one's own in the temporary folder, for pages shown in a browser: only this
// user may enter it and its name cannot be guessed. Files in it are made with CREATE_NEW,
// so that no file or link of the same name is followed or replaced.
#pragma once
#include <string>

// A new such folder; empty when none could be made.
std::u16string MakePrivateFolder();
