// What both pattern-check pages say about files and how they ask for table files.
#pragma once
#include <string>
#include <utility>
#include "texts.h"

// The module's text with {1} and {2} replaced by the texts.
inline std::u16string FileMessage(UINT number, const std::u16string &first, const std::u16string &second = u"") {
  std::u16string text = PatternText(number);
  for (const auto &[mark, value] : {std::pair<std::u16string, const std::u16string *>{u"{1}", &first},
                                    std::pair<std::u16string, const std::u16string *>{u"{2}", &second}}) {
    const size_t at = text.find(mark);
    if (at != std::u16string::npos) text.replace(at, mark.size(), *value);
  }
  return text;
}

// The table dialogs: filter text 103, the page window as owner; 1 when a file was chosen.
template <class Dialog>
int RunTableDialog(Dialog &dialog, HWND owner, std::u16string &path) {
  dialog.SetOwner(owner);
  dialog.SetFilter(PatternText(IDS_PAT_TABLE_FILTER));
  dialog.SetDefaultExtension(u"rextab");
  const int result = dialog.DoModal();
  if (result == 1) path = dialog.FileName();
  return result;
}
