// Test answers for the shell's dialogs, in the manner of the message boxes' queued answers.
#pragma once
#include <string>

#include "types.h"

namespace qvtest::ui {

// The next folder picker of the process shows itself, selects this folder as
// BFFM_SETSELECTIONW would and ends with OK; an empty path ends it with Cancel. Answers are
// used in the order queued. Without an answer, a headless picker ends with Cancel once its
// callback has seen BFFM_INITIALIZED and what that posted.
QV_PLATFORM_API void QueueFolderPickerAnswer(const std::u16string &path);
QV_PLATFORM_API void ClearFolderPickerAnswers();

}  // namespace qvtest::ui
