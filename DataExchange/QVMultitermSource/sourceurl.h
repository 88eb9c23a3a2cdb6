// CSourceURL: the connection text of a MultiTerm source: the termbase file, then "?" and the
// parts ("usr", "pwd", "src", "dst", "csf", "att", the term filters) joined by "&". The
// password is kept in memory only: it never goes into the text that callers store.
#pragma once
#include <string>

#include "csv/connecturi.h"

class CSourceURL : public CConnectURI {
 public:
  CSourceURL() : CConnectURI(u'&') {}
  // Reads the text; a "pwd" part in it is taken into memory and not written again.
  void Read(const WCHAR *text, int length = -1);
  // The part, "pwd" from memory.
  const WCHAR *Part(const WCHAR *name) const;
  // Sets the part ("pwd" into memory); 1 when it changed.
  int SetPart(const WCHAR *name, const WCHAR *value);
  const std::u16string &Password() const { return password; }

 private:
  std::u16string password;
};
