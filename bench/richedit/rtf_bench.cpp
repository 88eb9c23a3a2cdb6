// Reading RTF into the rich edit control: EM_STREAMIN with SF_RTF of a generated document of
// about 1 MB (font and colour tables, bold, italic, underline, colours, sizes, paragraph
// alignment, \uN escapes with their ANSI stand-ins, escaped braces) through a callback that
// hands out 4,096 bytes per call, against plain reading of the same bytes through the same
// callback into a buffer; for comparison also the document's text streamed in as SF_TEXT.
// A fresh control each round; best of three alternating rounds.
//   richedit_rtf_bench [kilobytes]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "support/timing.h"
#include <win32/richedit.h>
#include <win32/win32.h>

namespace {

struct Source {
  const std::string *bytes;
  size_t at = 0;
};

DWORD CALLBACK Give(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG *done) {
  auto *s = reinterpret_cast<Source *>(cookie);
  size_t n = std::min<size_t>({static_cast<size_t>(count), 4096, s->bytes->size() - s->at});
  std::memcpy(buffer, s->bytes->data() + s->at, n);
  s->at += n;
  *done = static_cast<LONG>(n);
  return 0;
}

const char *const kWords[] = {"the",     "quality",  "translation", "segment", "Datei",   "öffnen",
                              "check",   "finding",  "terminology", "number",  "10,5",    "Übersetzung",
                              "project", "reviewer", "target",      "source",  "consistency"};

// The RTF document and, beside it, its plain text.
void MakeDocument(size_t bytes, std::string &rtf, std::string &text) {
  std::mt19937 rng(20261218);
  rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}"
        "{\\f2\\froman Times New Roman;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}\n";
  text.clear();
  static const char *const kAlign[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
  while (rtf.size() < bytes) {
    rtf += "\\pard";
    rtf += kAlign[rng() % 4];
    rtf += "\\fs" + std::to_string(18 + 2 * (rng() % 6)) + " ";
    int words = 8 + static_cast<int>(rng() % 30);
    for (int w = 0; w < words; ++w) {
      const char *word = kWords[rng() % (sizeof kWords / sizeof *kWords)];
      unsigned kind = rng() % 10;
      if (kind == 0) rtf += "{\\b ";
      if (kind == 1) rtf += "{\\i\\cf1 ";
      if (kind == 2) rtf += "{\\ul\\f1 ";
      if (kind == 3) rtf += "{\\cf2\\highlight1 ";
      for (const unsigned char *p = reinterpret_cast<const unsigned char *>(word); *p; ++p) {
        if (*p < 0x80) {
          rtf += static_cast<char>(*p);
          text += static_cast<char>(*p);
        } else {  // a two-byte UTF-8 letter of Latin-1: \uN with its stand-in
          unsigned c = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
          rtf += "\\u" + std::to_string(c) + "?";
          text += static_cast<char>(p[0]);
          text += static_cast<char>(p[1]);
          ++p;
        }
      }
      if (kind <= 3) rtf += "}";
      if (rng() % 50 == 0) {
        rtf += " \\{x\\}";
        text += " {x}";
      }
      rtf += ' ';
      text += ' ';
    }
    rtf += "\\par\n";
    text += "\n";
  }
  rtf += "}";
}

HWND gTop = nullptr;

HWND MakeControl() {
  return CreateWindowExW(0, RICHEDIT_CLASSW, u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL, 0, 0, 600, 400,
                         gTop, nullptr, nullptr, nullptr);
}

// One stream-in into a fresh control; milliseconds, and the length the control then holds.
double StreamIn(const std::string &bytes, WPARAM format, LRESULT &length) {
  HWND h = MakeControl();
  Source s{&bytes};
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&s), 0, Give};
  double ms = qvbench::TimeMs([&] { SendMessageW(h, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es)); });
  length = GetWindowTextLengthW(h);
  DestroyWindow(h);
  return ms;
}

double PlainRead(const std::string &bytes, size_t &got) {
  std::string into;
  double ms = qvbench::TimeMs([&] {
    Source s{&bytes};
    BYTE buffer[4096];
    for (;;) {
      LONG done = 0;
      Give(reinterpret_cast<DWORD_PTR>(&s), buffer, sizeof buffer, &done);
      if (done <= 0) break;
      into.append(reinterpret_cast<const char *>(buffer), static_cast<size_t>(done));
    }
  });
  got = into.size();
  return ms;
}

}  // namespace

int main(int argc, char **argv) {
  size_t kb = argc > 1 ? static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)) : 1024;
  std::string rtf, text;
  MakeDocument(kb * 1024, rtf, text);
  HMODULE module = LoadLibraryW(u"RICHED20.DLL");
  if (!module) {
    std::fprintf(stderr, "no rich edit module\n");
    return 1;
  }
  gTop = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);

  double bestRtf = 1e30, bestText = 1e30, bestPlain = 1e30;
  LRESULT rtfLength = 0, textLength = 0;
  size_t plainBytes = 0;
  for (int round = 0; round < 3; ++round) {
    bestRtf = std::min(bestRtf, StreamIn(rtf, SF_RTF, rtfLength));
    bestPlain = std::min(bestPlain, PlainRead(rtf, plainBytes));
    bestText = std::min(bestText, StreamIn(text, SF_TEXT, textLength));
  }
  std::printf("document   %zu bytes of RTF, %zu bytes of text\n", rtf.size(), text.size());
  std::printf("rtf in     %9.2f ms %8.2f MB/s  (%ld characters)\n", bestRtf, rtf.size() / bestRtf / 1e3,
              static_cast<long>(rtfLength));
  std::printf("plain read %9.2f ms %8.2f MB/s  (%zu bytes)\n", bestPlain, rtf.size() / bestPlain / 1e3, plainBytes);
  std::printf("text in    %9.2f ms %8.2f MB/s  (%ld characters)\n", bestText, text.size() / bestText / 1e3,
              static_cast<long>(textLength));
  std::printf("ratio rtf in / plain read %.1f, rtf in / text in %.2f\n", bestRtf / bestPlain, bestRtf / bestText);
  DestroyWindow(gTop);
  FreeLibrary(module);
  return 0;
}
