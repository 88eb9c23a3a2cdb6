// The display fonts of a report's languages, for the font placeholders of templates and
// style sheets.
#pragma once
#include <interfaces/errorlist.h>

// A font face name fit for a style sheet: letters, digits, blanks, "-", "_" and "."
// only; anything else (or a name that does not fit) gives "Arial".
void TakeFontName(const WCHAR *face, char *font, int capacity);
// The display font of the source (or target) language of the list's first document, from
// the language services of the host or the list; the font stays as it is when none can be
// had.
void ReadLanguageFont(IUnknown *host, IErrorListReport *list, bool source, char *font, int capacity);
