// The comment side file beside a document: its path, its time stamps, and its element tree
// read into records and written from them (qvcomment / info / comments / item).
#pragma once
#include <string>
#include <vector>
#include <interfaces/xmldom.h>
#include <win32/systime.h>

// Which optional fields a comment has.
enum : DWORD {
  COMMENT_HAS_SEGMENT = 0x1,
  COMMENT_HAS_CATEGORY = 0x2,
  COMMENT_HAS_TEXT = 0x4,
  COMMENT_HAS_ORIGINAL = 0x8,
  COMMENT_FIELDS = 0xF,
};

inline constexpr WCHAR kSideFileExtension[] = u"qvcomment";
inline constexpr WCHAR kSideFileContentType[] = u"text/xml";

// The side-file path of a document: its folder, the file name without its last extension (a
// leading dot does not start one) and ".qvcomment". A bare file name lies in the current
// folder. Empty for an empty path.
std::u16string SideFilePathOf(const WCHAR *documentPath);

// "2018-03-07 094512": year, month, day, then hours, minutes and seconds as one group.
std::u16string FormatCommentTime(const SYSTEMTIME &time);
// Lenient: the numbers the text has, in order; fields it does not reach stay as they are.
// Day of the week and milliseconds are never set.
void ParseCommentTime(const WCHAR *text, SYSTEMTIME &time);

// One comment as the reader finds it.
struct SIDE_COMMENT {
  SYSTEMTIME time{};
  DWORD flags = 0;
  LONG segment = 0;
  std::u16string category, text, original;
};

// What one side file holds.
struct SIDE_FILE_CONTENT {
  bool hasSaveTime = false;
  SYSTEMTIME saveTime{};
  bool hasDocument = false;
  std::u16string document;
  std::vector<SIDE_COMMENT> comments;
};

// Walks a loaded document into the content; every comment starts with `now` as its time.
// Elements in the wrong place or of unknown names are skipped with everything below them.
HRESULT ReadSideFile(IQVXmlDocument *document, const SYSTEMTIME &now, SIDE_FILE_CONTENT &content);

// One comment to write; the texts are the caller's.
struct SIDE_COMMENT_VIEW {
  const SYSTEMTIME *time;
  DWORD flags;
  LONG segment;
  const WCHAR *category, *text, *original;
};

// Fills an empty document: qvcomment with info (t, file) and comments (one item each).
HRESULT BuildSideFile(IQVXmlDocument *document, const SYSTEMTIME &saveTime, const WCHAR *documentPath,
                      const std::vector<SIDE_COMMENT_VIEW> &comments);
