// Helpers of the office tests: zip archives from parts, a minimal OOXML workbook, files.
#pragma once
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <minizip/zip.h>

#include "support/test_env.h"
#include <unistd.h>

namespace officetest {

using Parts = std::vector<std::pair<std::string, std::string>>;

// Builds small office packages for tests as lists of part names and contents, and turns them into
// zip files or zip bytes. FixtureParts assembles the XML constants into a workbook; PrefixedParts,
// ChainedParts and FixtureWith each start from a fresh copy of it and alter that, so no change
// reaches another caller. ZipBytes sends a list through WriteZip and ReadFile to get the archive
// as a string. The constants refer to one another by relationship id, part name and zero-based
// index, so a change in one has to be followed in the others.
inline std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is closed at the end of the statement, so the bytes are flushed before a
// caller reopens the file. Binary mode keeps them unchanged; an existing file is truncated first.
inline void WriteFile(const std::filesystem::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A zip archive holding `parts` (deflated), written to `path`.
inline void WriteZip(const std::filesystem::path &path, const Parts &parts) {
  zipFile zip = zipOpen64(path.c_str(), 0);
  for (const auto &[name, content] : parts) {
    // Zeroed info holds no current time, so the entries don't depend on the clock.
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
    zipWriteInFileInZip(zip, content.data(), unsigned(content.size()));
    zipCloseFileInZip(zip);
  }
  // Closing writes the central directory, without which readers find no entries.
  zipClose(zip, nullptr);
}

inline std::string ZipBytes(const Parts &parts) {
  auto path = qvtest::HomeFolder("zip") / "parts.zip";
  WriteZip(path, parts);
  std::string bytes = ReadFile(path);
  std::filesystem::remove(path);
  return bytes;
}

// Targets are relative to xl/, so "styles.xml" means the part xl/styles.xml of FixtureParts.
// kWorkbook picks its sheets by rId1 and rId2.
inline const char *kRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet2.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId4\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/></Relationships>";

inline const char *kWorkbook =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"Terms\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Notes\" sheetId=\"2\" r:id=\"rId2\"/>"
    "</sheets></workbook>";

// A cell's s attribute is a zero-based index into cellXfs: s="1" gives font 1 (bold, 14 point, red
// Arial) on fill 2 (solid yellow), and s="2" gives number format 14, a built-in date format, which
// makes C3's 45000 a date.
inline const char *kStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
    "<font><b/><sz val=\"14\"/><color rgb=\"FFFF0000\"/><name val=\"Arial\"/></font></fonts>"
    "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/></patternFill></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/></border></borders>"
    "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"0\"/>"
    "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellXfs></styleSheet>";

// Cells with t="s" hold a zero-based index into this list. Index 2 is the text "0012", whose
// leading zeros a conversion to a number would lose; index 3 is split into two runs that together
// read "Haus".
inline const char *kShared =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<si><t>Source</t></si><si><t>Target</t></si><si><t>0012</t></si><si><r><t>Ha</t></r><r><t>us</t></r></si></sst>";

// Sheet 1: header in row 1 (styled), terms from row 2; a formula, a merge and a date.
inline const char *kSheet1 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\" t=\"s\"><v>1</v></c></row>"
    "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"s\"><v>3</v></c></row>"
    "<row r=\"3\"><c r=\"A3\"><v>7</v></c><c r=\"B3\"><f>A3*6</f><v>42</v></c><c r=\"C3\" s=\"2\"><v>45000</v></c></row>"
    "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A5:B5\"/></mergeCells></worksheet>";

// The only cell is C4, with no rows or cells before it, so its place comes from the r attributes
// and not from counting elements. Its text is inline and bypasses the shared strings.
inline const char *kSheet2 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"4\"><c r=\"C4\" t=\"inlineStr\"><is><t>only</t></is></c></row></sheetData></worksheet>";

inline Parts FixtureParts() {
  return {{"[Content_Types].xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
          {"xl/workbook.xml", kWorkbook},
          {"xl/_rels/workbook.xml.rels", kRels},
          {"xl/styles.xml", kStyles},
          {"xl/sharedStrings.xml", kShared},
          {"xl/worksheets/sheet1.xml", kSheet1},
          {"xl/worksheets/sheet2.xml", kSheet2}};
}

// An XML part with every element in the "x:" prefix and the default namespace bound to "x",
// as some writers keep SpreadsheetML.
inline std::string WithPrefix(const std::string &xml) {
  std::string out;
  for (size_t i = 0; i < xml.size(); ++i) {
    out += xml[i];
    // Declarations and comments take no prefix, nor does a "<" that ends the text.
    if (xml[i] != '<' || i + 1 >= xml.size() || xml[i + 1] == '?' || xml[i + 1] == '!') continue;
    // The slash of a closing tag is copied first, so that "</row>" becomes "</x:row>" and not
    // "<x:/row>".
    if (xml[i + 1] == '/') out += xml[++i];
    out += "x:";
  }
  const std::string plain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  size_t at = out.find(plain);
  // substr(5) drops "xmlns" and keeps the rest from "=" on, which yields xmlns:x="...". Only the
  // first declaration, the root's, is rewritten.
  if (at != std::string::npos) out.replace(at, plain.size(), "xmlns:x" + plain.substr(5));
  return out;
}

// The fixture with its SpreadsheetML parts prefixed and absolute relationship targets.
inline Parts PrefixedParts() {
  Parts parts = FixtureParts();
  for (auto &[name, content] : parts) {
    if (name == "xl/_rels/workbook.xml.rels") {
      // The insertion point is 8 past the match, the length of Target=" itself: "styles.xml"
      // becomes "/xl/styles.xml". Stepping on by 9 passes the match, so the search can't find it
      // again.
      for (size_t at = 0; (at = content.find("Target=\"", at)) != std::string::npos; at += 9)
        content.insert(at + 8, "/xl/");
    } else if (name.rfind("xl/", 0) == 0) {
      // The relationships part also lies under xl/ but has another namespace, so its branch must
      // come first to keep it from being prefixed.
      content = WithPrefix(content);
    }
  }
  return parts;
}

// The calculation chain of the fixture (its one formula, Terms!B3) with the content types and
// the workbook's relationship that name it, as Excel writes them.
inline const char *kCalcChain =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><calcChain "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><c r=\"B3\" i=\"1\"/></calcChain>";

inline Parts ChainedParts() {
  Parts parts = FixtureParts();
  for (auto &[name, content] : parts) {
    if (name == "[Content_Types].xml") {
      content =
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
          "<Override PartName=\"/xl/calcChain.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
          "<Override PartName=\"/xl/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>";
    } else if (name == "xl/_rels/workbook.xml.rels") {
      // rId5 is the first id kRels leaves free. The new element has to go before the closing tag,
      // which must be present: insert throws on npos.
      content.insert(content.rfind("</Relationships>"),
                     "<Relationship Id=\"rId5\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain\" "
                     "Target=\"calcChain.xml\"/>");
    }
  }
  // Appended after the loop, since growing the vector inside it would invalidate the references
  // being iterated.
  parts.push_back({"xl/calcChain.xml", kCalcChain});
  return parts;
}

// The fixture with one part replaced.
inline Parts FixtureWith(const std::string &name, const std::string &content) {
  Parts parts = FixtureParts();
  // The name must match exactly; an unknown one adds nothing and returns the plain fixture.
  for (auto &[n, c] : parts)
    if (n == name) c = content;
  return parts;
}

}  // namespace officetest
