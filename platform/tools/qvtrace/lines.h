// Turning the UTF-16 bytes of the trace channel into printable lines.
#pragma once
#include <string>

// Collects bytes as they arrive and hands out whole lines (without their line end),
// with the colour tags "<tc:r,g,b>" dropped or turned into terminal colours.
class TraceLines {
 public:
  explicit TraceLines(bool colour) : colour(colour) {}
  void Add(const unsigned char *bytes, size_t n);
  // The next whole line into `line`; false when none is complete yet.
  bool Next(std::string &line);
  // What is left without a line end (the writer ended mid-line).
  bool Rest(std::string &line);

 private:
  std::string Render(const std::u16string &text) const;

  bool colour;
  std::u16string pending;
  bool oddByte = false;
  unsigned char firstHalf = 0;
};
