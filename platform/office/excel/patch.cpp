// Saving over a workbook read from a file: the changed cells are patched into their worksheet
// parts as inline texts or numbers (each keeping its cell format); every other member of the
// archive is copied as stored, so sheets, formulas, merges and drawings stay as they were.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <minizip/zip.h>
#include <win32/wstring.h>

#include "files.h"
#include "xml.h"
#include "zipfile.h"

namespace qv::excel {
namespace {

struct Edit {
  int64_t at;
  int64_t remove;
  std::string insert;
  size_t order;  // edits at one offset keep the order they were made in
};

std::string Escaped(const std::u16string &given) {
  std::string utf8 = qv::ToUtf8(EncodeEscapes(given));
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Number(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string CellXml(const std::string &prefix, int32_t row, int32_t column, const Cell &cell, bool date1904) {
  std::string ref = ColumnLetters(column) + std::to_string(row);
  std::string attrs = " r=\"" + ref + "\"";
  if (cell.xf >= 0) attrs += " s=\"" + std::to_string(cell.xf) + "\"";
  const std::string c = prefix + "c", v = prefix + "v";
  switch (cell.kind) {
    case Kind::Empty: return "<" + c + attrs + "/>";
    case Kind::Text:
      return "<" + c + attrs + " t=\"inlineStr\"><" + prefix + "is><" + prefix + "t xml:space=\"preserve\">" +
             Escaped(cell.text) + "</" + prefix + "t></" + prefix + "is></" + c + ">";
    case Kind::Boolean:
      return "<" + c + attrs + " t=\"b\"><" + v + ">" + (cell.number != 0 ? "1" : "0") + "</" + v + "></" + c + ">";
    case Kind::Error:
      return "<" + c + attrs + " t=\"e\"><" + v + ">" + Escaped(cell.text) + "</" + v + "></" + c + ">";
    case Kind::Number: return "<" + c + attrs + "><" + v + ">" + Number(cell.number) + "</" + v + "></" + c + ">";
    case Kind::Date:
      return "<" + c + attrs + "><" + v + ">" + Number(date1904 ? cell.number - kDate1904Offset : cell.number) + "</" +
             v + "></" + c + ">";
  }
  return {};
}

// The namespace prefix ("x:" or "") of the element whose start tag begins at `at`.
std::string PrefixAt(std::string_view xml, int64_t at) {
  size_t start = size_t(at) + 1;
  size_t end = start;
  while (end < xml.size() && xml[end] != ' ' && xml[end] != '>' && xml[end] != '/' && xml[end] != '\t' &&
         xml[end] != '\n' && xml[end] != '\r')
    ++end;
  std::string_view name = xml.substr(start, end - start);
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

struct Span {
  int64_t begin = -1, end = -1;  // [begin, end) of the whole element
  int64_t closeTag = -1;         // where its end tag begins; -1 when written as <e/>
  int64_t startTagEnd = -1;      // end of the start tag
};

struct RowInfo {
  Span span;
  std::map<int32_t, Span> cells;
};

bool PatchSheet(std::string_view xml, const Sheet &sheet, bool date1904, std::string *out, bool *formulaReplaced,
                std::u16string *error) {
  std::map<int32_t, std::map<int32_t, const Cell *>> changed;
  for (const auto &[key, cell] : sheet.cells)
    if (cell.changed) changed[KeyRow(key)][KeyColumn(key)] = &cell;
  if (changed.empty()) {
    out->assign(xml);
    return true;
  }
  XmlPosition position;
  Span sheetData;
  std::map<int32_t, RowInfo> rows;
  std::map<std::pair<int32_t, int32_t>, bool> formulas;
  const char16_t *refusal = nullptr;
  int32_t row = 0, column = 0;
  bool inData = false, inCell = false;
  int depth = 0, cellDepth = 0;
  std::vector<std::pair<std::string, Span>> open;  // element name and its span, while open
  XmlHandler h;
  h.position = &position;
  h.start = [&](std::string_view name, const std::vector<XmlAttribute> &a) {
    ++depth;
    Span span;
    span.begin = position.index;
    span.startTagEnd = position.index + position.count;
    open.push_back({std::string(name), span});
    if (refusal) return;
    if (name == "sheetData") {
      inData = true;
      sheetData = span;
    } else if (inData && name == "row") {
      int64_t r = 0;
      std::string_view text = Attribute(a, "r");
      if (!text.empty()) {
        auto [e, ec] = std::from_chars(text.data(), text.data() + text.size(), r);
        if (ec != std::errc() || e != text.data() + text.size() || r < 1 || r > kMaxRows) {
          refusal = u"The workbook refers to a row past the grid.";
          return;
        }
        row = int32_t(r);
      } else {
        ++row;
      }
      column = 0;
    } else if (inData && name == "c") {
      std::string_view ref = Attribute(a, "r");
      if (!ref.empty()) {
        int32_t r = 0, c = 0;
        if (!ParseCellReference(qv::FromUtf8(ref), &r, &c)) {
          refusal = u"The workbook refers to a cell past the grid.";
          return;
        }
        row = r;
        column = c;
      } else {
        ++column;
      }
      inCell = true;
      cellDepth = depth;
    } else if (inCell && name == "f") {
      formulas[{row, column}] = true;
    }
  };
  h.end = [&](std::string_view name) {
    Span span = open.back().second;
    open.pop_back();
    bool empty = position.count == 0;
    span.end = empty ? span.startTagEnd : position.index + position.count;
    span.closeTag = empty ? -1 : position.index;
    if (!refusal) {
      if (name == "sheetData" && inData) {
        sheetData = span;
        inData = false;
      } else if (inData && name == "row") {
        rows[row].span = span;
      } else if (inData && name == "c" && inCell && depth == cellDepth) {
        rows[row].cells[column] = span;
        inCell = false;
      }
    }
    --depth;
  };
  if (!ParseXml(xml, h, error)) return false;
  if (refusal) {
    *error = refusal;
    return false;
  }
  if (sheetData.begin < 0) {
    *error = u"A worksheet of the workbook has no cell data.";
    return false;
  }
  const std::string prefix = PrefixAt(xml, sheetData.begin);
  std::vector<Edit> edits;
  auto edit = [&](int64_t at, int64_t remove, std::string insert) {
    edits.push_back({at, remove, std::move(insert), edits.size()});
  };
  std::string newRowsAtEnd;
  for (const auto &[r, cells] : changed) {
    auto found = rows.find(r);
    if (found == rows.end() || found->second.span.begin < 0) {
      std::string text = "<" + prefix + "row r=\"" + std::to_string(r) + "\">";
      for (const auto &[c, cell] : cells) text += CellXml(prefix, r, c, *cell, date1904);
      text += "</" + prefix + "row>";
      auto next = rows.upper_bound(r);
      while (next != rows.end() && next->second.span.begin < 0) ++next;
      if (next != rows.end()) edit(next->second.span.begin, 0, text);
      else newRowsAtEnd += text;
      continue;
    }
    RowInfo &info = found->second;
    std::string tail;  // cells after the last existing one
    for (const auto &[c, cell] : cells) {
      std::string text = CellXml(prefix, r, c, *cell, date1904);
      auto existing = info.cells.find(c);
      if (existing != info.cells.end()) {
        if (formulas.count({r, c})) *formulaReplaced = true;
        edit(existing->second.begin, existing->second.end - existing->second.begin, text);
        continue;
      }
      auto next = info.cells.upper_bound(c);
      if (next != info.cells.end()) edit(next->second.begin, 0, text);
      else tail += text;
    }
    if (!tail.empty()) {
      if (info.span.closeTag >= 0) {
        edit(info.span.closeTag, 0, tail);
      } else {  // <row .../>: opened up
        std::string_view start = xml.substr(size_t(info.span.begin), size_t(info.span.end - info.span.begin));
        size_t slash = start.rfind('/');
        edit(info.span.begin, info.span.end - info.span.begin,
             std::string(start.substr(0, slash)) + ">" + tail + "</" + prefix + "row>");
      }
    }
  }
  if (!newRowsAtEnd.empty()) {
    if (sheetData.closeTag >= 0) {
      edit(sheetData.closeTag, 0, newRowsAtEnd);
    } else {
      edit(sheetData.begin, sheetData.end - sheetData.begin,
           "<" + prefix + "sheetData>" + newRowsAtEnd + "</" + prefix + "sheetData>");
    }
  }
  std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
    return a.at != b.at ? a.at < b.at : a.order < b.order;
  });
  out->clear();
  int64_t at = 0;
  for (const Edit &e : edits) {
    if (e.at < at) {
      *error = u"A worksheet of the workbook cannot be patched.";
      return false;
    }
    out->append(xml.substr(size_t(at), size_t(e.at - at)));
    out->append(e.insert);
    at = e.at + e.remove;
  }
  out->append(xml.substr(size_t(at)));
  return true;
}

// Drops the calculation chain from the content types and the workbook's relationships (the
// chain names formula cells, and one of them no longer is).
std::string WithoutElementNaming(std::string xml, std::string_view element, std::string_view needle) {
  for (size_t at = 0; (at = xml.find("<" + std::string(element), at)) != std::string::npos;) {
    size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    if (xml.substr(at, end - at).find(needle) != std::string::npos) {
      xml.erase(at, end - at + 1);
    } else {
      at = end;
    }
  }
  return xml;
}

bool WriteDeflated(zipFile zip, const std::string &name, const std::string &content) {
  zip_fileinfo info{};
  if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6,
                            content.size() >= 0xFFFFFFFFu) != ZIP_OK)
    return false;
  bool ok = zipWriteInFileInZip(zip, content.data(), unsigned(content.size())) == ZIP_OK;
  return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

}  // namespace

bool PatchXlsx(const Workbook &book, const std::string &path, std::u16string *error) {
  if (book.structureChanged) {
    *error = u"Sheets of a workbook read from a file are not added, deleted or renamed when it is saved over.";
    return false;
  }
  ZipReader source;
  if (!source.Open(book.source, error)) return false;
  std::map<std::string, std::string> replaced;
  bool formulaReplaced = false;
  for (const auto &sheet : book.sheets) {
    bool any = false;
    for (const auto &[key, cell] : sheet->cells) any = any || cell.changed;
    if (!any) continue;
    if (sheet->part.empty() || !source.Has(sheet->part)) {
      *error = u"A changed sheet of the workbook has no worksheet part.";
      return false;
    }
    std::string xml, patched;
    if (!source.Read(sheet->part, &xml, error) || !PatchSheet(xml, *sheet, book.date1904, &patched, &formulaReplaced, error))
      return false;
    replaced[sheet->part] = std::move(patched);
  }
  bool dropChain = formulaReplaced && source.Has("xl/calcChain.xml");
  if (dropChain) {
    for (const char *name : {"[Content_Types].xml", "xl/_rels/workbook.xml.rels"}) {
      std::string xml;
      if (!source.Has(name)) continue;
      if (!source.Read(name, &xml, error)) return false;
      replaced[name] = WithoutElementNaming(WithoutElementNaming(xml, "Override", "calcChain"), "Relationship",
                                            "calcChain");
    }
  }
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) {
    *error = u"The workbook file cannot be written.";
    return false;
  }
  bool ok = true;
  for (const std::string &name : source.Names()) {
    if (!ok) break;
    if (dropChain && name == "xl/calcChain.xml") continue;
    auto found = replaced.find(name);
    if (found != replaced.end()) ok = WriteDeflated(zip, name, found->second);
    else ok = source.CopyRaw(name, zip, error);
  }
  if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
  if (!ok && error->empty()) *error = u"The workbook file cannot be written.";
  return ok;
}

}  // namespace qv::excel
