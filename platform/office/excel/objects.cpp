// Application, Workbooks, Workbook, Sheets, Worksheet, Range and the format objects.
#include "objects.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <variant>
#include <win32/file.h>
#include <win32/wstring.h>

#include "files.h"
#include "model.h"
#include "office/common/converter.h"
#include "office/common/dispatch.h"

namespace qv::excel {
namespace {

using office::Args;
using office::Dispatch;
using office::Member;
using office::Refuse;
using office::SetBool;
using office::SetLong;
using office::SetObject;
using office::SetReal;
using office::SetText;

// 1 GiB. OpenBook applies it to the file before reading it into memory and passes the same limit
// to the converter for its output.
constexpr int64_t kMaxFileBytes = 1024ll << 20;

// DISPIDs (Excel's own numbers where callers use them by number).
enum : DISPID {
  // The class's Members table ties a name to one of these numbers and its Call switches on it. A
  // number is shared by several classes, as kColorIndex is by Font, Interior and BorderObject, so
  // its meaning depends on the object called.
  kValue = 6,
  kBold = 96,
  kColorIndex = 97,
  kItalic = 101,
  kSize = 104,
  kName = 110,
  kDelete = 117,
  kCount = 118,
  kLineStyle = 119,
  kWeight = 120,
  kInterior = 129,
  kVerticalAlignment = 137,
  kFont = 146,
  kSelection = 147,
  kItem = 170,
  kAdd = 181,
  kNumberFormat = 193,
  kRange = 197,
  kSelect = 235,
  kAutoFit = 237,
  kCells = 238,
  kColumn = 240,
  kColumns = 241,
  kColumnWidth = 242,
  kRow = 257,
  kWrapText = 276,
  kClose = 277,
  kSaveAs = 284,
  kFullName = 289,
  kSaved = 298,
  kQuit = 302,
  kActiveSheet = 307,
  kActiveWorkbook = 308,
  kDisplayAlerts = 343,
  kUsedRange = 412,
  kBorders = 435,
  kSheets = 485,
  kWorksheets = 494,
  kVisible = 558,
  kWorkbooks = 572,
  kOpen = 682,
  kAutoFilter = 793,
  kReadOnly = 296,
  kSave = 283,
  kPath = 291,
  kAddress = 236,
};

// What the objects of one application change together. `active` is null or one of `books`: closing
// a workbook takes it out of both, and selecting a sheet makes its workbook the active one.
struct AppState {
  bool displayAlerts = true;
  bool visible = false;
  std::vector<std::shared_ptr<Workbook>> books;
  std::shared_ptr<Workbook> active;
  int nextBook = 1;
  // Selections per sheet: r1, c1, r2, c2.
  std::map<const Sheet *, std::array<int32_t, 4>> selections;
};

// Copied into each object. The shared pointers keep the session and the state alive for as long as
// a caller still holds some object, even when the Application object itself is gone.
struct Context {
  std::shared_ptr<office::Session> session;
  std::shared_ptr<AppState> app;
};

[[noreturn]] void RefuseMissingWorkbook() { Refuse(u"There is no active workbook."); }

// Does not answer null: without an open active workbook the call is refused here, so callers use
// the result at once.
std::shared_ptr<Workbook> ActiveBook(const AppState &app) {
  if (!app.active || app.active->closed) RefuseMissingWorkbook();
  return app.active;
}

// Objects held by a caller share ownership of their workbook and sheet and can outlive both in the
// application. Closing marks the workbook but not its sheets, and deleting marks the sheet alone,
// so both flags are looked at before the data is used.
void CheckSheet(const Workbook &book, const Sheet &sheet) {
  if (book.closed) Refuse(u"The workbook is closed.");
  if (sheet.deleted) Refuse(u"The sheet was deleted.");
}

void Touch(Workbook &book) { book.saved = false; }

// ---- values ----

int32_t ErrorNumber(const std::u16string &text) {
  static const std::pair<std::u16string_view, int32_t> kErrors[] = {
      {u"#NULL!", 2000}, {u"#DIV/0!", 2007}, {u"#VALUE!", 2015}, {u"#REF!", 2023},
      {u"#NAME?", 2029}, {u"#NUM!", 2036},   {u"#N/A", 2042}};
  for (const auto &[t, n] : kErrors)
    if (t == text) return n;
  return 2042;
}

std::u16string ErrorText(int32_t number) {
  switch (number) {
    case 2000: return u"#NULL!";
    case 2007: return u"#DIV/0!";
    case 2015: return u"#VALUE!";
    case 2023: return u"#REF!";
    case 2029: return u"#NAME?";
    case 2036: return u"#NUM!";
    default: return u"#N/A";
  }
}

// Initialises `out` without releasing what it held, so it must own nothing yet. A null cell means
// there is no entry in the map, which reads like an empty cell: VT_EMPTY.
void CellValue(const Cell *cell, VARIANT *out) {
  VariantInit(out);
  if (!cell) return;
  switch (cell->kind) {
    case Kind::Empty: break;
    case Kind::Text: SetText(out, cell->text); break;
    case Kind::Number: SetReal(out, cell->number); break;
    case Kind::Boolean: SetBool(out, cell->number != 0); break;
    case Kind::Date:
      out->vt = VT_DATE;
      out->date = cell->number;
      break;
    case Kind::Error:
      out->vt = VT_ERROR;
      // The error number sits in the low 16 bits: #N/A is 2042 (0x7FA), which gives 0x800A07FA.
      // PutCellValue masks the same bits out again, so an error read from one cell can be put into
      // another.
      out->scode = SCODE(0x800A0000u | uint32_t(ErrorNumber(cell->text)));
      break;
  }
}

// A value put into a cell: its kind by the VARIANT's type; texts stay texts.
void PutCellValue(Workbook &book, Sheet &sheet, int32_t row, int32_t column, const VARIANT &given) {
  // The new content is built in `next` from a copy with references resolved, and the sheet is
  // touched only after the checks on the value. A refused value thus leaves the cell as it was.
  VARIANT value;
  VariantInit(&value);
  if (FAILED(VariantCopyInd(&value, &given))) Refuse(u"The value cannot be read.", DISP_E_TYPEMISMATCH);
  // Refuse() does not return and the conversions below can refuse too, so the copy is freed by a
  // destructor rather than at the end of the function.
  struct Clear {
    VARIANT &v;
    ~Clear() { VariantClear(&v); }
  } clear{value};
  Cell next;
  switch (value.vt) {
    case VT_EMPTY:
    // `next` stays Empty. The cell keeps its entry and its style, so putting nothing into a cell
    // clears the content and not the format. An empty string has the same effect.
    case VT_NULL: break;
    case VT_BSTR:
      if (value.bstrVal && SysStringLen(value.bstrVal)) {
        if (SysStringLen(value.bstrVal) > 32767) Refuse(u"A cell holds at most 32767 characters.");
        next.kind = Kind::Text;
        next.text.assign(value.bstrVal, SysStringLen(value.bstrVal));
      }
      break;
    case VT_BOOL:
      next.kind = Kind::Boolean;
      next.number = value.boolVal != VARIANT_FALSE ? 1 : 0;
      break;
    case VT_DATE:
      next.kind = Kind::Date;
      next.number = value.date;
      break;
    case VT_ERROR:
      // An argument left out arrives as this error code. It empties the cell instead of being
      // stored as an error value.
      if (value.scode == DISP_E_PARAMNOTFOUND) break;
      next.kind = Kind::Error;
      next.text = ErrorText(int32_t(uint32_t(value.scode) & 0xFFFF));
      break;
    // The other types are stored as numbers if AsReal can convert them. Infinity and NaN are
    // turned away, as they have no form as a cell's number.
    default: {
      next.kind = Kind::Number;
      next.number = Args::AsReal(value);
      if (!std::isfinite(next.number)) Refuse(u"The number cannot be stored.");
      break;
    }
  }
  auto key = CellKey(row, column);
  auto found = sheet.cells.find(key);
  if (found == sheet.cells.end()) {
    // The limit is for the whole workbook, so the entries of its sheets are added up. This happens
    // only when an entry is missing: a workbook that is full still lets existing cells be
    // overwritten.
    size_t total = 0;
    for (const auto &s : book.sheets) total += s->cells.size();
    if (total >= kMaxWorkbookCells) Refuse(u"The workbook holds too many cells.");
    // Once the entry exists, StyleAt answers with the cell's own style, so the format of the
    // column or sheet must be copied into it now. Otherwise the first value put into a bold column
    // would show in style 0.
    next.style = sheet.StyleAt(row, column);
    found = sheet.cells.emplace(key, Cell{}).first;
    found->second.style = next.style;
  }
  Cell &cell = found->second;
  cell.kind = next.kind;
  cell.text = std::move(next.text);
  cell.number = next.number;
  cell.changed = true;
  // A date in a cell of the General format would show as a bare number, so it gets a date format:
  // 45000 becomes "m/d/yyyy", while 45000.5 has a time of day and becomes "m/d/yyyy h:mm". A
  // format already chosen stays, and so do those of a workbook read from a file.
  if (cell.kind == Kind::Date && book.styles[cell.style].numberFormat == u"General" && !book.opened) {
    Style style = book.styles[cell.style];
    style.numberFormat = cell.number == std::floor(cell.number) ? u"m/d/yyyy" : u"m/d/yyyy h:mm";
    cell.style = book.Intern(style);
  }
  Touch(book);
}

// ---- objects ----

class Base : public Dispatch {
 public:
  explicit Base(const Context &context) : Dispatch(context.session), context_(context) {}

 protected:
  AppState &app() const { return *context_.app; }
  Context context_;
};

// A block of cells with both corners included, counted from 1. Cells() and the loops over an area
// rely on r1 <= r2 and c1 <= c2. The shared pointers keep the workbook and the sheet alive for the
// object that holds the area.
struct Area {
  std::shared_ptr<Workbook> book;
  std::shared_ptr<Sheet> sheet;
  int32_t r1 = 1, c1 = 1, r2 = 1, c2 = 1;
  // Widened before multiplying: a whole sheet is 1048576 * 16384 = 17179869184 cells, which does
  // not fit 32 bits.
  int64_t Cells() const { return int64_t(r2 - r1 + 1) * int64_t(c2 - c1 + 1); }
  bool AllRows() const { return r1 == 1 && r2 == kMaxRows; }
  bool AllColumns() const { return c1 == 1 && c2 == kMaxColumns; }
};

// The private interface through which a Range passed as an argument is recognised.
constexpr IID IID_QvRange = {0x5A1C3E77, 0x2B0D, 0x4F6E, {0x9A, 0x41, 0x3C, 0x8E, 0x17, 0x52, 0x6D, 0x0B}};

Dispatch *NewRange(const Context &context, Area area);
Dispatch *NewSheet(const Context &context, std::shared_ptr<Workbook> book, std::shared_ptr<Sheet> sheet);
Dispatch *NewWorkbook(const Context &context, std::shared_ptr<Workbook> book);
Dispatch *NewSheets(const Context &context, std::shared_ptr<Workbook> book);

// Formats: changed over an area, read over an area (mixed: nullopt).
void ChangeFormat(Area &area, const std::function<void(Style &)> &change) {
  // Works in one of three ways: on the sheet's style for the whole sheet, on the column styles for
  // whole columns, and on cell entries for other areas. Whole columns therefore need no entry for
  // each of their 1048576 rows.
  Workbook &book = *area.book;
  Sheet &sheet = *area.sheet;
  if (book.opened) Refuse(u"Formats of a workbook read from a file are kept as they are.");
  // Maps an old style index to its changed one. `change` and the linear search in Intern then run
  // once per distinct style: a thousand cells of style 3 cost one look-up in the style list.
  std::map<uint32_t, uint32_t> memo;
  auto changed = [&](uint32_t index) {
    auto found = memo.find(index);
    if (found != memo.end()) return found->second;
    // Has to be a copy: `change` must not alter the style other cells share, and Intern may grow
    // the vector, which would leave a reference into it dangling.
    Style style = book.styles[index];
    change(style);
    uint32_t result = book.Intern(style);
    memo[index] = result;
    return result;
  };
  if (area.AllRows()) {
    if (area.AllColumns()) {
      sheet.sheetStyle = changed(sheet.sheetStyle.value_or(0));
      // A column's style wins over the sheet's in StyleAt, so the columns that have one must be
      // changed as well or they would keep the old format.
      for (auto &[c, s] : sheet.columnStyles) s = changed(s);
    } else {
      for (int32_t c = area.c1; c <= area.c2; ++c) {
        auto found = sheet.columnStyles.find(c);
        // A column without a style of its own starts from the sheet's. Making one column bold in a
        // sheet that has a fill thus keeps the fill in that column.
        sheet.columnStyles[c] = changed(found != sheet.columnStyles.end() ? found->second : sheet.sheetStyle.value_or(0));
      }
    }
    // Existing cells carry their own style, which wins over column and sheet, so those inside the
    // columns are changed one by one. For the whole sheet the column test lets them all through.
    for (auto &[key, cell] : sheet.cells)
      if (KeyColumn(key) >= area.c1 && KeyColumn(key) <= area.c2) cell.style = changed(cell.style);
  } else {
    if (area.Cells() > kMaxRangeCells) Refuse(u"The range is too large.");
    size_t total = 0;
    for (const auto &s : book.sheets) total += s->cells.size();
    // Counts the area as if none of its cells had an entry yet. Checking before the loop means
    // that a refusal for size leaves no cell changed.
    if (total + size_t(area.Cells()) > kMaxWorkbookCells) Refuse(u"The workbook holds too many cells.");
    for (int32_t r = area.r1; r <= area.r2; ++r) {
      for (int32_t c = area.c1; c <= area.c2; ++c) {
        auto key = CellKey(r, c);
        auto found = sheet.cells.find(key);
        // A cell without content still needs an entry to hold its format. It stays Kind::Empty, so
        // UsedRange passes over it and GetValue leaves it empty.
        if (found == sheet.cells.end()) {
          Cell cell;
          cell.style = sheet.StyleAt(r, c);
          found = sheet.cells.emplace(key, cell).first;
        }
        found->second.style = changed(found->second.style);
      }
    }
  }
  Touch(book);
}

// Answers the property `get` picks if the styles looked at agree on it, and nullopt if they
// differ; the callers turn that into Null. Different styles can still agree: a bold red cell and a
// bold blue one both give true for bold.
template <class T>
std::optional<T> ReadFormat(const Area &area, const std::function<T(const Style &)> &get) {
  const Workbook &book = *area.book;
  const Sheet &sheet = *area.sheet;
  std::optional<T> seen;
  bool mixed = false;
  auto look = [&](uint32_t index) {
    T value = get(book.styles[index]);
    if (!seen) seen = value;
    else if (!(*seen == value)) mixed = true;
  };
  // Up to 1048576 cells, exactly one full column, are looked at singly, and the walk ends at the
  // first difference. Larger areas, such as two full columns with 2097152 cells, are judged by the
  // styles of the sheet, of its columns and of the entries inside the area.
  if (area.Cells() <= (1 << 20)) {
    for (int32_t r = area.r1; r <= area.r2 && !mixed; ++r)
      for (int32_t c = area.c1; c <= area.c2 && !mixed; ++c) look(sheet.StyleAt(r, c));
  } else {
    look(sheet.sheetStyle.value_or(0));
    for (const auto &[c, s] : sheet.columnStyles)
      if (c >= area.c1 && c <= area.c2) look(s);
    for (const auto &[key, cell] : sheet.cells)
      if (KeyRow(key) >= area.r1 && KeyRow(key) <= area.r2 && KeyColumn(key) >= area.c1 && KeyColumn(key) <= area.c2)
        look(cell.style);
  }
  if (mixed) return std::nullopt;
  return seen;
}

// Null is the answer for a property that is not the same over the range. The result is cleared
// first, so it must be an initialised VARIANT.
void SetNull(VARIANT *result) {
  VariantClear(result);
  result->vt = VT_NULL;
}

// Index 57 or 0 is refused, automatic is accepted, and "none" passes only where the caller allows
// it, which is for fills. BorderObject calls this for the check alone and ignores the answer.
int32_t CheckColour(int32_t index, bool noneAllowed) {
  if ((index >= 1 && index <= 56) || index == xlAutomatic || (noneAllowed && index == xlNone)) return index;
  Refuse(u"The colour index is not one of the palette's.");
}

// Font of a range.
class Font final : public Base {
 public:
  Font(const Context &context, Area area) : Base(context), area_(std::move(area)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Name", kName, 0}, {u"Size", kSize, 0}, {u"Bold", kBold, 0},
                                      {u"Italic", kItalic, 0}, {u"ColorIndex", kColorIndex, 0}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    // A Font can be kept after its sheet was deleted or its workbook closed, so this is checked at
    // each call and not once at creation.
    CheckSheet(*area_.book, *area_.sheet);
    switch (id) {
      case kName:
        if (put) {
          std::u16string name = Args::AsText(args.Value());
          if (name.empty() || name.size() > 31) Refuse(u"A font name has 1 to 31 characters.");
          // The lambda may hold `name` by reference, because ChangeFormat has run it on the styles
          // concerned before it returns.
          ChangeFormat(area_, [&](Style &s) { s.fontName = name; });
        } else if (auto v = ReadFormat<std::u16string>(area_, [](const Style &s) { return s.fontName; })) {
          SetText(result, *v);
        } else {
          SetNull(result);
        }
        break;
      case kSize:
        if (put) {
          double size = Args::AsReal(args.Value());
          // Written as a negated range so that NaN, for which both comparisons are false, is
          // refused too.
          if (!(size >= 1 && size <= 409)) Refuse(u"A font size is 1 to 409 points.");
          ChangeFormat(area_, [&](Style &s) { s.fontSize = size; });
        } else if (auto v = ReadFormat<double>(area_, [](const Style &s) { return s.fontSize; })) {
          SetReal(result, *v);
        } else {
          SetNull(result);
        }
        break;
      case kBold:
      case kItalic: {
        // A pointer to the member lets Bold and Italic share the code for putting and reading.
        bool Style::*field = id == kBold ? &Style::bold : &Style::italic;
        if (put) {
          bool on = Args::AsBool(args.Value());
          ChangeFormat(area_, [&](Style &s) { s.*field = on; });
        } else if (auto v = ReadFormat<bool>(area_, [&](const Style &s) { return s.*field; })) {
          SetBool(result, *v);
        } else {
          SetNull(result);
        }
        break;
      }
      case kColorIndex:
        if (put) {
          int32_t index = CheckColour(Args::AsLong(args.Value()), false);
          ChangeFormat(area_, [&](Style &s) { s.fontColor = index; });
        } else if (auto v = ReadFormat<int32_t>(area_, [](const Style &s) { return s.fontColor; })) {
          SetLong(result, *v);
        } else {
          SetNull(result);
        }
        break;
      default: Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
    }
  }

 private:
  Area area_;
};

class Interior final : public Base {
 public:
  Interior(const Context &context, Area area) : Base(context), area_(std::move(area)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"ColorIndex", kColorIndex, 0}};
    return kMembers;
  }
  // The number is not looked at, since Members lists ColorIndex alone.
  void Call(DISPID, bool put, const Args &args, VARIANT *result) override {
    CheckSheet(*area_.book, *area_.sheet);
    if (put) {
      int32_t index = CheckColour(Args::AsLong(args.Value()), true);
      // An automatic fill is stored as no fill, so reading the property back gives -4142 and not
      // -4105.
      if (index == xlAutomatic) index = xlNone;
      ChangeFormat(area_, [&](Style &s) { s.fill = index; });
    } else if (auto v = ReadFormat<int32_t>(area_, [](const Style &s) { return s.fill; })) {
      SetLong(result, *v);
    } else {
      SetNull(result);
    }
  }

 private:
  Area area_;
};

// One edge (index 7-10) or, with edge 0, all four.
class BorderObject final : public Base {
 public:
  BorderObject(const Context &context, Area area, int32_t edge) : Base(context), area_(std::move(area)), edge_(edge) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"LineStyle", kLineStyle, 0}, {u"Weight", kWeight, 0},
                                      {u"ColorIndex", kColorIndex, 0}, {u"Item", kItem, 1}, {u"_Default", DISPID_VALUE, 1},
                                      {u"Count", kCount, 0}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CheckSheet(*area_.book, *area_.sheet);
    // Only the object for all four edges can be indexed. The item is a new object for one edge
    // over the same area, and asking that one for an item is refused.
    if (id == kItem || id == DISPID_VALUE) {
      if (edge_ != 0 || put) Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
      int32_t edge = args.Long(0);
      if (edge < 7 || edge > 10) Refuse(u"Only the edges 7 to 10 (left, top, bottom, right) are kept.", DISP_E_BADINDEX);
      SetObject(result, new BorderObject(context_, area_, edge));
      return;
    }
    if (id == kCount) {
      SetLong(result, edge_ ? 1 : 4);
      return;
    }
    int32_t Border::*field = id == kLineStyle ? &Border::lineStyle : id == kWeight ? &Border::weight : &Border::colorIndex;
    // Edges are numbered from 7 and the array from 0: edge 9 gives first = last = 2, so only
    // borders[2] is touched. Edge 0 gives 0 to 3, and one put sets all four.
    size_t first = edge_ ? size_t(edge_ - 7) : 0, last = edge_ ? size_t(edge_ - 7) : 3;
    if (put) {
      int32_t value = Args::AsLong(args.Value());
      if (id == kLineStyle) {
        // The value is compared with the accepted line styles before ChangeFormat runs, so an
        // unknown number does not enter the style list.
        static const int32_t kStyles[] = {xlContinuous, -4115, -4118, -4119, 4, 5, 13, xlNone};
        if (std::find(std::begin(kStyles), std::end(kStyles), value) == std::end(kStyles))
          Refuse(u"The line style is not one of Excel's.");
      } else if (id == kWeight) {
        if (value != 1 && value != 2 && value != -4138 && value != 4) Refuse(u"The border weight is not one of Excel's.");
      } else {
        CheckColour(value, false);
      }
      ChangeFormat(area_, [&](Style &s) {
        for (size_t i = first; i <= last; ++i) s.borders[i].*field = value;
      });
    } else if (auto v = ReadFormat<std::array<int32_t, 4>>(area_, [&](const Style &s) {
                 std::array<int32_t, 4> values{};
                 for (size_t i = 0; i < 4; ++i) values[i] = s.borders[i].*field;
                 return values;
               })) {
      // The cells agree, but for the object of all edges the four values must also equal one
      // another: {1, 1, 1, -4142} reads as Null. With one edge the loop compares a value with
      // itself.
      bool same = true;
      for (size_t i = first; i <= last; ++i) same = same && (*v)[i] == (*v)[first];
      if (same) SetLong(result, (*v)[first]);
      else SetNull(result);
    } else {
      SetNull(result);
    }
  }

 private:
  Area area_;
  int32_t edge_;
};

class Range final : public Base {
 public:
  Range(const Context &context, Area area, bool columns = false)
      : Base(context), area_(std::move(area)), columns_(columns) {}

  // Answers the private interface with the Range itself, so AreaOf can tell a Range from other
  // objects and read its area directly. The pointer is a Range and no COM interface of its own.
  // The reference added here is the asker's to release.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && riid == IID_QvRange) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return Base::QueryInterface(riid, ppv);
  }
  const Area &area() const { return area_; }

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {
        {u"_Default", DISPID_VALUE, 2}, {u"Value", kValue, 0},          {u"Value2", 1388, 0},
        {u"Row", kRow, 0},              {u"Column", kColumn, 0},        {u"Count", kCount, 0},
        {u"Font", kFont, 0},            {u"Interior", kInterior, 0},    {u"NumberFormat", kNumberFormat, 0},
        {u"ColumnWidth", kColumnWidth, 0}, {u"Columns", kColumns, 0},   {u"AutoFit", kAutoFit, 0},
        {u"WrapText", kWrapText, 0},    {u"VerticalAlignment", kVerticalAlignment, 0},
        {u"AutoFilter", kAutoFilter, 0}, {u"Borders", kBorders, 1},     {u"Select", kSelect, 0},
        {u"Cells", kCells, 2},          {u"Item", kItem, 2},            {u"Address", kAddress, 0}};
    return kMembers;
  }

  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CheckSheet(*area_.book, *area_.sheet);
    switch (id) {
      case DISPID_VALUE:
        // With arguments, a read of the default member picks a cell, as Item does. Without them it
        // is the same as Value.
        if (!put && args.Count() > 0) return Item(args, result);
        [[fallthrough]];
      case kValue:
      case 1388:
        if (put) return PutValue(args.Value());
        return GetValue(result);
      case kItem:
      case kCells:
        if (put) Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
        // The new range is made without the columns flag, so after Columns.Cells the count is one
        // of cells again.
        if (args.Count() == 0) return SetObject(result, new Range(context_, area_));
        return Item(args, result);
      case kRow: return SetLong(result, area_.r1);
      case kColumn: return SetLong(result, area_.c1);
      case kCount: {
        // For A1:C10 this is 30, but 3 for the range that Columns answers. The count of a whole
        // sheet exceeds a Long and goes out as a double.
        int64_t n = columns_ ? area_.c2 - area_.c1 + 1 : area_.Cells();
        if (n > INT32_MAX) return SetReal(result, double(n));
        return SetLong(result, int32_t(n));
      }
      // Both corners are written with dollar signs, as "$B$2:$C$5"; a single cell gives just
      // "$B$2".
      case kAddress:
        return SetText(result, qv::FromUtf8("$" + ColumnLetters(area_.c1) + "$" + std::to_string(area_.r1) +
                                            (area_.Cells() > 1 ? ":$" + ColumnLetters(area_.c2) + "$" +
                                                                     std::to_string(area_.r2)
                                                               : "")));
      case kFont: return SetObject(result, new Font(context_, area_));
      case kInterior: return SetObject(result, new Interior(context_, area_));
      case kBorders:
        if (args.Count() == 0) return SetObject(result, new BorderObject(context_, area_, 0));
        {
          int32_t edge = args.Long(0);
          if (edge < 7 || edge > 10) Refuse(u"Only the edges 7 to 10 (left, top, bottom, right) are kept.", DISP_E_BADINDEX);
          return SetObject(result, new BorderObject(context_, area_, edge));
        }
      case kNumberFormat:
        if (put) {
          std::u16string format = Args::AsText(args.Value());
          if (format.empty() || format.size() > 255) Refuse(u"A number format has 1 to 255 characters.");
          return ChangeFormat(area_, [&](Style &s) { s.numberFormat = format; });
        }
        if (auto v = ReadFormat<std::u16string>(area_, [](const Style &s) { return s.numberFormat; }))
          return SetText(result, *v);
        return SetNull(result);
      case kWrapText:
        if (put) {
          bool on = Args::AsBool(args.Value());
          return ChangeFormat(area_, [&](Style &s) { s.wrap = on; });
        }
        if (auto v = ReadFormat<bool>(area_, [](const Style &s) { return s.wrap; })) return SetBool(result, *v);
        return SetNull(result);
      case kVerticalAlignment:
        if (put) {
          int32_t value = Args::AsLong(args.Value());
          if (value != -4160 && value != -4108 && value != -4107 && value != -4130 && value != -4117)
            Refuse(u"The alignment is not one of Excel's.");
          return ChangeFormat(area_, [&](Style &s) { s.verticalAlignment = value; });
        }
        if (auto v = ReadFormat<int32_t>(area_, [](const Style &s) { return s.verticalAlignment; }))
          return SetLong(result, *v);
        return SetNull(result);
      case kColumnWidth: return ColumnWidth(put, args, result);
      // The same area with the flag set. Only Count looks at the flag; the other members treat the
      // range as before.
      case kColumns: return SetObject(result, new Range(context_, area_, true));
      case kAutoFit: return AutoFit(result);
      case kAutoFilter:
        if (area_.book->opened) Refuse(u"Formats of a workbook read from a file are kept as they are.");
        // A sheet keeps one filter area, so a second call replaces the first.
        area_.sheet->autoFilter = std::array<int32_t, 4>{area_.r1, area_.c1, std::min(area_.r2, kMaxRows), area_.c2};
        Touch(*area_.book);
        return SetBool(result, true);
      case kSelect: {
        auto &book = *area_.book;
        // The workbook knows its active sheet by position, so the position is searched for. Then
        // the workbook becomes the application's active one and the corners are stored per sheet,
        // where Selection reads them.
        for (size_t i = 0; i < book.sheets.size(); ++i)
          if (book.sheets[i] == area_.sheet) book.active = i;
        app().active = area_.book;
        app().selections[area_.sheet.get()] = {area_.r1, area_.c1, area_.r2, area_.c2};
        return SetBool(result, true);
      }
      default: Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
    }
  }

 private:
  // Item(row, column), counted from the range's first cell.
  void Item(const Args &args, VARIANT *result) {
    // Computed in 64 bits, so a huge index cannot overflow before the check. The cell may lie
    // outside the range as long as it is on the sheet: in B2:C3, Item(2, 2) is C3 and Item(5, 1)
    // is B6. Without a second argument the column is the range's first.
    int64_t row = args.Long(0);
    int64_t column = args.Has(1) ? args.Long(1) : 1;
    int64_t r = area_.r1 + row - 1, c = area_.c1 + column - 1;
    if (row < 1 || column < 1 || r > kMaxRows || c > kMaxColumns)
      Refuse(u"The cell lies outside the sheet.", DISP_E_BADINDEX);
    Area cell = area_;
    cell.r1 = cell.r2 = int32_t(r);
    cell.c1 = cell.c2 = int32_t(c);
    SetObject(result, new Range(context_, cell));
  }

  void GetValue(VARIANT *result) {
    const Sheet &sheet = *area_.sheet;
    // One cell answers its plain value and a larger range a two-dimensional array, so callers get
    // a different type depending on the size.
    if (area_.Cells() == 1) {
      auto found = sheet.cells.find(CellKey(area_.r1, area_.c1));
      CellValue(found == sheet.cells.end() ? nullptr : &found->second, result);
      return;
    }
    if (area_.Cells() > kMaxRangeCells) Refuse(u"The range is too large to be read at once.");
    // Both dimensions count from 1, rows first: B2:C4 gives an array of 3 by 2 in which C3 is
    // element (2, 2). The elements start out as VT_EMPTY, so cells without content need no write.
    SAFEARRAYBOUND bounds[2] = {{ULONG(area_.r2 - area_.r1 + 1), 1}, {ULONG(area_.c2 - area_.c1 + 1), 1}};
    SAFEARRAY *array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array) throw std::bad_alloc();
    // Keys are ordered by row and then column, and columns start at 1, so column 0 finds the first
    // entry in row r1 or below. The walk ends behind r2 and its cost depends on the entries in
    // those rows, not on the size of the range.
    for (auto it = sheet.cells.lower_bound(CellKey(area_.r1, 0)); it != sheet.cells.end(); ++it) {
      int32_t r = KeyRow(it->first), c = KeyColumn(it->first);
      if (r > area_.r2) break;
      if (c < area_.c1 || c > area_.c2 || it->second.kind == Kind::Empty) continue;
      VARIANT v;
      CellValue(&it->second, &v);
      LONG indices[2] = {LONG(r - area_.r1 + 1), LONG(c - area_.c1 + 1)};
      HRESULT hr = SafeArrayPutElement(array, indices, &v);
      // SafeArrayPutElement stores a copy, so the local value is released whether or not that
      // worked.
      VariantClear(&v);
      if (FAILED(hr)) {
        SafeArrayDestroy(array);
        throw std::bad_alloc();
      }
    }
    VariantClear(result);
    result->vt = VT_ARRAY | VT_VARIANT;
    result->parray = array;
  }

  void PutValue(const VARIANT &given) {
    Workbook &book = *area_.book;
    Sheet &sheet = *area_.sheet;
    // Scripts may pass the value as a reference to another VARIANT. It is followed here because
    // the array test below must see the real type.
    const VARIANT &value = (given.vt & VT_BYREF) && (given.vt & ~VT_BYREF) == VT_VARIANT ? *given.pvarVal : given;
    if (value.vt & VT_ARRAY) {
      SAFEARRAY *array = (value.vt & VT_BYREF) ? *value.pparray : value.parray;
      if (!array || (SafeArrayGetDim(array) != 2 && SafeArrayGetDim(array) != 1))
        Refuse(u"Values come as a table.", DISP_E_TYPEMISMATCH);
      VARTYPE vt = VT_EMPTY;
      SafeArrayGetVartype(array, &vt);
      if (vt != VT_VARIANT) Refuse(u"Values come as a table of VARIANTs.", DISP_E_TYPEMISMATCH);
      UINT dims = SafeArrayGetDim(array);
      LONG lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
      // The bounds are taken from the array, so tables that count from 0 and from 1 both work.
      // With one dimension lo2 and hi2 stay 0 and are not used to pick an element.
      SafeArrayGetLBound(array, 1, &lo1);
      SafeArrayGetUBound(array, 1, &hi1);
      if (dims == 2) {
        SafeArrayGetLBound(array, 2, &lo2);
        SafeArrayGetUBound(array, 2, &hi2);
      }
      if (area_.Cells() > kMaxRangeCells) Refuse(u"The range is too large.");
      for (int32_t r = area_.r1; r <= area_.r2; ++r) {
        for (int32_t c = area_.c1; c <= area_.c2; ++c) {
          // A one-dimensional array is laid out as a row and repeated in each row of the range.
          // With bounds 1 to 2 and 1 to 3 put into B2:D4, cell C3 takes element (2, 2), while for
          // C4 the first index is 3, past the table.
          LONG i = lo1 + (dims == 2 ? r - area_.r1 : c - area_.c1);
          LONG j = lo2 + (c - area_.c1);
          VARIANT v;
          VariantInit(&v);
          if ((dims == 2 && (i > hi1 || j > hi2)) || (dims == 1 && i > hi1)) {
            v.vt = VT_ERROR;
            v.scode = SCODE(0x800A0000u | 2042u);  // past the given table: #N/A, as Excel fills it
          } else {
            LONG indices[2] = {i, j};
            if (FAILED(SafeArrayGetElement(array, indices, &v))) Refuse(u"The table cannot be read.");
          }
          // The element is a copy made by SafeArrayGetElement and PutCellValue takes another, so
          // this one is released after each cell, also when the put is refused.
          struct Clear {
            VARIANT &v;
            ~Clear() { VariantClear(&v); }
          } clear{v};
          PutCellValue(book, sheet, r, c, v);
        }
      }
      return;
    }
    // One value fills the range. Each cell gets an entry, even for an empty value, so the
    // workbook's cell limit counts here as well.
    if (area_.Cells() > kMaxRangeCells) Refuse(u"The range is too large.");
    for (int32_t r = area_.r1; r <= area_.r2; ++r)
      for (int32_t c = area_.c1; c <= area_.c2; ++c) PutCellValue(book, sheet, r, c, value);
  }

  void ColumnWidth(bool put, const Args &args, VARIANT *result) {
    Sheet &sheet = *area_.sheet;
    if (put) {
      if (area_.book->opened) Refuse(u"Formats of a workbook read from a file are kept as they are.");
      double width = Args::AsReal(args.Value());
      if (!(width >= 0 && width <= 255)) Refuse(u"A column width is 0 to 255 characters.");
      // Widths belong to the column, so the rows of the range play no part: setting the width of
      // B2 sets that of column B.
      for (int32_t c = area_.c1; c <= area_.c2; ++c) sheet.widths[c] = width;
      Touch(*area_.book);
      return;
    }
    std::optional<double> seen;
    for (int32_t c = area_.c1; c <= area_.c2; ++c) {
      auto found = sheet.widths.find(c);
      // A column without a stored width counts as 8.43. If B has none and C was set to 20, the
      // width of B1:C1 reads as Null.
      double w = found == sheet.widths.end() ? 8.43 : found->second;
      if (seen && *seen != w) return SetNull(result);
      seen = w;
    }
    SetReal(result, seen.value_or(8.43));
  }

  // Each column as wide as its longest text within the range (in characters), 0 to 255.
  void AutoFit(VARIANT *result) {
    Sheet &sheet = *area_.sheet;
    if (area_.book->opened) Refuse(u"Formats of a workbook read from a file are kept as they are.");
    std::map<int32_t, size_t> longest;
    for (auto it = sheet.cells.lower_bound(CellKey(area_.r1, 0)); it != sheet.cells.end(); ++it) {
      int32_t r = KeyRow(it->first), c = KeyColumn(it->first);
      if (r > area_.r2) break;
      if (c < area_.c1 || c > area_.c2) continue;
      // Texts count by their UTF-16 units. Numbers, dates, booleans and errors are taken as 10
      // characters without being formatted, and empty cells as none.
      size_t length = it->second.kind == Kind::Text ? it->second.text.size() : it->second.kind == Kind::Empty ? 0 : 10;
      // The stored length is measured for 11 points and scaled to the cell's font: 10 characters
      // at 22 points count as 20, and the column becomes 21 wide.
      double scale = area_.book->styles[it->second.style].fontSize / 11.0;
      length = size_t(double(length) * scale + 0.5);
      longest[c] = std::max(longest[c], length);
    }
    for (int32_t c = area_.c1; c <= area_.c2; ++c) {
      auto found = longest.find(c);
      // One character of room is added and the result is held to 255. A column with no content in
      // these rows goes back to the default width, even if it had been set before.
      double width = found == longest.end() || found->second == 0 ? 8.43 : std::min(255.0, double(found->second) + 1);
      sheet.widths[c] = width;
    }
    Touch(*area_.book);
    SetBool(result, true);
  }

  Area area_;
  bool columns_;
};

Dispatch *NewRange(const Context &context, Area area) { return new Range(context, std::move(area)); }

// A range argument: a Range object of the same sheet, or a reference text ("A1", "A1:B2").
Area AreaOf(const VARIANT &v, const Area &sheetArea) {
  VARIANT plain;
  VariantInit(&plain);
  VariantCopyInd(&plain, &v);
  struct Clear {
    VARIANT &v;
    ~Clear() { VariantClear(&v); }
  } clear{plain};
  if (plain.vt == VT_DISPATCH && plain.pdispVal) {
    // Asking for the private interface shows whether the object is a Range of this module. The
    // area is copied before the reference is released, since that may have been the last one.
    Range *range = nullptr;
    if (FAILED(plain.pdispVal->QueryInterface(IID_QvRange, reinterpret_cast<void **>(&range))) || !range)
      Refuse(u"The argument is no range.", DISP_E_TYPEMISMATCH);
    Area area = range->area();
    range->Release();
    // Compares the shared sheet data and not the names, so two Worksheet objects for the same
    // sheet match, while sheets with the same name in two workbooks do not.
    if (area.sheet != sheetArea.sheet) Refuse(u"The cells lie on another sheet.");
    return area;
  }
  std::u16string text = Args::AsText(plain);
  // Starts as a copy to take over the workbook and the sheet; the corners are then overwritten
  // from the text. Without a colon the whole text is the first corner and also becomes the second.
  Area area = sheetArea;
  size_t colon = text.find(u':');
  std::u16string_view first = std::u16string_view(text).substr(0, colon);
  if (!ParseCellReference(first, &area.r1, &area.c1)) Refuse(u"The reference names no cell of the sheet.");
  area.r2 = area.r1;
  area.c2 = area.c1;
  if (colon != std::u16string::npos &&
      !ParseCellReference(std::u16string_view(text).substr(colon + 1), &area.r2, &area.c2))
    Refuse(u"The reference names no cell of the sheet.");
  return area;
}

// A reference may name its corners in any order: "B5:A1" is parsed with r1 = 5 and r2 = 1 and
// becomes A1:B5 here. Without the swap its loops would run zero times.
Area Normalized(Area a) {
  if (a.r1 > a.r2) std::swap(a.r1, a.r2);
  if (a.c1 > a.c2) std::swap(a.c1, a.c2);
  return a;
}

// What a sheet and the application (for the active sheet) both answer.
void SheetMember(const Context &context, AppState &app, std::shared_ptr<Workbook> book, std::shared_ptr<Sheet> sheet,
                 DISPID id, const Args &args, VARIANT *result) {
  Area whole{book, sheet, 1, 1, kMaxRows, kMaxColumns};
  switch (id) {
    case kCells: {
      if (args.Count() == 0) return SetObject(result, NewRange(context, whole));
      int32_t row = args.Long(0);
      int32_t column = args.Has(1) ? args.Long(1) : 1;
      if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        Refuse(u"The cell lies outside the sheet.", DISP_E_BADINDEX);
      return SetObject(result, NewRange(context, Area{book, sheet, row, column, row, column}));
    }
    case kRange: {
      Area a = AreaOf(args.At(0), whole);
      if (args.Has(1)) {
        Area b = AreaOf(args.At(1), whole);
        // Two arguments give the smallest rectangle around both: "C2" and "A5" make A2:C5.
        a = Area{book, sheet, std::min(a.r1, b.r1), std::min(a.c1, b.c1), std::max(a.r2, b.r2), std::max(a.c2, b.c2)};
      }
      return SetObject(result, NewRange(context, Normalized(a)));
    }
    case kUsedRange: {
      // Finds the rectangle around the cells with content: B2 and D7 give B2:D7. Entries that hold
      // just a format are passed over, and a sheet without content answers A1.
      bool any = false;
      Area used{book, sheet, 1, 1, 1, 1};
      for (const auto &[key, cell] : sheet->cells) {
        if (cell.kind == Kind::Empty) continue;
        int32_t r = KeyRow(key), c = KeyColumn(key);
        // The first cell found replaces the starting A1 in both corners; otherwise the minimum
        // would keep row 1 and column 1 in the range.
        if (!any) used.r1 = used.r2 = r, used.c1 = used.c2 = c;
        used.r1 = std::min(used.r1, r);
        used.r2 = std::max(used.r2, r);
        used.c1 = std::min(used.c1, c);
        used.c2 = std::max(used.c2, c);
        any = true;
      }
      return SetObject(result, NewRange(context, used));
    }
    case kSelection: {
      auto found = app.selections.find(sheet.get());
      // A sheet on which nothing was selected answers A1.
      Area a{book, sheet, 1, 1, 1, 1};
      if (found != app.selections.end()) {
        a.r1 = found->second[0];
        a.c1 = found->second[1];
        a.r2 = found->second[2];
        a.c2 = found->second[3];
      }
      return SetObject(result, NewRange(context, a));
    }
    default: Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
  }
}

class Worksheet final : public Base {
 public:
  Worksheet(const Context &context, std::shared_ptr<Workbook> book, std::shared_ptr<Sheet> sheet)
      : Base(context), book_(std::move(book)), sheet_(std::move(sheet)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Name", kName, 0},   {u"Select", kSelect, 1},       {u"Delete", kDelete, 0},
                                      {u"UsedRange", kUsedRange, 0}, {u"Cells", kCells, 2}, {u"Range", kRange, 2},
                                      {u"Activate", 304, 0}, {u"Index", 486, 0}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CheckSheet(*book_, *sheet_);
    switch (id) {
      case kName:
        if (!put) return SetText(result, sheet_->name);
        {
          std::u16string name = Args::AsText(args.Value());
          if (!ValidSheetName(name)) Refuse(u"A sheet name has 1 to 31 characters and none of []:*?/\\.");
          auto other = book_->FindSheet(name);
          // FindSheet ignores case, so changing "data" to "Data" finds this very sheet, which is
          // allowed. An unchanged name does not mark the workbook as changed.
          if (other && other != sheet_) Refuse(u"Another sheet already has that name.");
          if (name != sheet_->name) {
            sheet_->name = name;
            book_->structureChanged = true;
            Touch(*book_);
          }
          return;
        }
      case kSelect:
      case 304:
        for (size_t i = 0; i < book_->sheets.size(); ++i)
          if (book_->sheets[i] == sheet_) book_->active = i;
        app().active = book_;
        return SetBool(result, true);
      case 486:
        for (size_t i = 0; i < book_->sheets.size(); ++i)
          if (book_->sheets[i] == sheet_) return SetLong(result, int32_t(i + 1));
        return;
      case kDelete: {
        // No prompt can be shown, so while alerts are on the call is refused instead of deleting
        // without asking.
        if (app().displayAlerts) Refuse(u"Deleting a sheet asks for confirmation: set DisplayAlerts to false first.");
        // Keeps sheets[active] valid: ActiveSheet and the members of the application index the
        // list without a check.
        if (book_->sheets.size() <= 1) Refuse(u"A workbook keeps at least one sheet.");
        auto &sheets = book_->sheets;
        auto it = std::find(sheets.begin(), sheets.end(), sheet_);
        size_t index = size_t(it - sheets.begin());
        // `active` is a position that shifts when an earlier sheet goes, so the sheet is
        // remembered before the erase. With A, B, C and C active at 2, deleting A puts it at 1. If
        // the active sheet itself goes, the one that moves into its place becomes active, or the
        // new last one.
        std::shared_ptr<Sheet> activeSheet = sheets[book_->active];
        sheets.erase(it);
        // Other objects may still hold this sheet; the flag makes CheckSheet refuse their calls.
        sheet_->deleted = true;
        app().selections.erase(sheet_.get());
        if (activeSheet == sheet_) book_->active = std::min(index, sheets.size() - 1);
        else book_->active = size_t(std::find(sheets.begin(), sheets.end(), activeSheet) - sheets.begin());
        book_->structureChanged = true;
        Touch(*book_);
        return SetBool(result, true);
      }
      default:
        if (put) Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
        return SheetMember(context_, app(), book_, sheet_, id, args, result);
    }
  }

 private:
  std::shared_ptr<Workbook> book_;
  std::shared_ptr<Sheet> sheet_;
};

Dispatch *NewSheet(const Context &context, std::shared_ptr<Workbook> book, std::shared_ptr<Sheet> sheet) {
  return new Worksheet(context, std::move(book), std::move(sheet));
}

class Sheets final : public Base {
 public:
  Sheets(const Context &context, std::shared_ptr<Workbook> book) : Base(context), book_(std::move(book)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1}, {u"Item", kItem, 1}, {u"Count", kCount, 0},
                                      {u"Add", kAdd, 4}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    if (book_->closed) Refuse(u"The workbook is closed.");
    if (put) Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
    switch (id) {
      case kCount: return SetLong(result, int32_t(book_->sheets.size()));
      case DISPID_VALUE:
      case kItem: {
        const VARIANT &which = args.At(0);
        VARIANT plain;
        VariantInit(&plain);
        VariantCopyInd(&plain, &which);
        // The type decides, read through a reference if need be: a text is looked up as a name and
        // other values as a number counted from 1. The text "2" thus means a sheet called 2.
        bool byName = plain.vt == VT_BSTR;
        VariantClear(&plain);
        if (byName) {
          auto sheet = book_->FindSheet(args.Text(0));
          if (!sheet) Refuse(u"The workbook has no sheet of that name.", DISP_E_BADINDEX);
          return SetObject(result, NewSheet(context_, book_, sheet));
        }
        int32_t index = args.Long(0);
        if (index < 1 || size_t(index) > book_->sheets.size())
          Refuse(u"The workbook has no sheet of that number.", DISP_E_BADINDEX);
        return SetObject(result, NewSheet(context_, book_, book_->sheets[size_t(index - 1)]));
      }
      case kAdd: {
        if (args.Has(0) || args.Has(1) || args.Has(2) || args.Has(3))
          Refuse(u"Sheets are added before the active sheet, one at a time.");
        if (book_->sheets.size() >= 255) Refuse(u"The workbook has as many sheets as it can hold.");
        auto sheet = std::make_shared<Sheet>();
        sheet->name = book_->NewSheetName();
        // The sheet goes in at the position of the active one and takes over as active; the former
        // active sheet and those behind it move up by one.
        size_t at = std::min(book_->active, book_->sheets.size());
        book_->sheets.insert(book_->sheets.begin() + ptrdiff_t(at), sheet);
        book_->active = at;
        book_->structureChanged = true;
        Touch(*book_);
        return SetObject(result, NewSheet(context_, book_, sheet));
      }
      default: Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
    }
  }

 private:
  std::shared_ptr<Workbook> book_;
};

Dispatch *NewSheets(const Context &context, std::shared_ptr<Workbook> book) {
  return new Sheets(context, std::move(book));
}

// A relative name is taken from the current directory of the process, and dots are resolved in the
// text alone: "/a/b/../c.xlsx" becomes "/a/c.xlsx". The file need not exist.
std::string AbsolutePath(const std::u16string &name) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(qv::ToUtf8(name), ec);
  if (ec) Refuse(u"The file name is not valid.");
  return path.lexically_normal().string();
}

// Device and inode number recognise a file under another spelling or through a link. If one of the
// two does not exist there is nothing to compare but the text.
bool SameFile(const std::string &a, const std::string &b) {
  struct stat sa{}, sb{};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return a == b;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool EndsWithXls(const std::string &path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  // Case is ignored. The cast is needed because tolower is undefined for negative char values,
  // which bytes of UTF-8 names can be.
  for (char &c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".xls";
}

// Travels through the callback's void pointer. The callback can return just an HRESULT, so the
// reason for a failure goes back to SaveTo in `error`.
struct SaveJob {
  const Workbook *book;
  bool asXls;
  std::u16string error;
};

HRESULT WriteWorkbookFile(LPCWSTR temp, void *context) {
  auto *job = static_cast<SaveJob *>(context);
  try {
    std::string target = qv::ToUtf8(temp);
    // The converter works from an OOXML file, so for .xls that file is written beside the target
    // first. For other names the OOXML goes to the target directly.
    std::string ooxml = job->asXls ? target + ".xlsx" : target;
    // An opened workbook is saved by patching the bytes it was read from, a new one is written out
    // whole.
    bool ok = job->book->opened ? PatchXlsx(*job->book, ooxml, &job->error) : WriteXlsx(*job->book, ooxml, &job->error);
    if (!ok) {
      std::remove(ooxml.c_str());
      return E_FAIL;
    }
    if (job->asXls) {
      std::u16string why = office::Convert(ooxml, "xls", "MS Excel 97", target);
      // The intermediate file is removed before the outcome is looked at, so a failed conversion
      // leaves none behind. An empty text from Convert means success.
      std::remove(ooxml.c_str());
      if (!why.empty()) {
        job->error = why;
        return E_FAIL;
      }
    }
    return S_OK;
  } catch (...) {
    // Exceptions end here, because the caller of the callback expects an HRESULT.
    job->error = u"The workbook could not be written.";
    return E_FAIL;
  }
}

class WorkbookObject final : public Base {
 public:
  WorkbookObject(const Context &context, std::shared_ptr<Workbook> book) : Base(context), book_(std::move(book)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Name", kName, 0},         {u"FullName", kFullName, 0},
                                      {u"Path", kPath, 0},         {u"Sheets", kSheets, 0},
                                      {u"Worksheets", kWorksheets, 0}, {u"ActiveSheet", kActiveSheet, 0},
                                      {u"Saved", kSaved, 0},       {u"SaveAs", kSaveAs, 12},
                                      {u"Save", kSave, 0},         {u"Close", kClose, 3},
                                      {u"ReadOnly", kReadOnly, 0}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    if (book_->closed) Refuse(u"The workbook is closed.");
    if (put && id != kSaved) Refuse(u"The property cannot be set.", DISP_E_MEMBERNOTFOUND);
    switch (id) {
      case kName: return SetText(result, book_->name);
      case kFullName: return SetText(result, book_->path.empty() ? book_->name : qv::FromUtf8(book_->path));
      case kPath:
        return SetText(result, book_->path.empty() ? std::u16string()
                                                   : qv::FromUtf8(std::filesystem::path(book_->path).parent_path().string()));
      case kReadOnly: return SetBool(result, book_->readOnly);
      case kSheets:
      case kWorksheets: return SetObject(result, NewSheets(context_, book_));
      case kActiveSheet: return SetObject(result, NewSheet(context_, book_, book_->sheets[book_->active]));
      case kSaved:
        if (put) {
          book_->saved = Args::AsBool(args.Value());
          return;
        }
        return SetBool(result, book_->saved);
      case kSave:
        if (book_->path.empty()) Refuse(u"A new workbook is saved with SaveAs.");
        return SaveTo(book_->path, true, result);
      case kSaveAs: return SaveTo(AbsolutePath(args.Text(0)), false, result);
      case kClose: {
        // The flag cuts off the sheets and ranges a caller still holds, while the list gives up
        // the application's own reference. If this was the active workbook, the one opened or
        // added last of the rest takes over.
        book_->closed = true;
        auto &books = app().books;
        books.erase(std::remove(books.begin(), books.end(), book_), books.end());
        if (app().active == book_) app().active = books.empty() ? nullptr : books.back();
        return SetBool(result, true);
      }
      default: Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
    }
  }

 private:
  void SaveTo(const std::string &path, bool own, VARIANT *result) {
    Workbook &book = *book_;
    // SaveAs onto the workbook's own file counts as Save: it needs no permission to replace the
    // file, but a workbook opened read-only is refused.
    bool itself = own || (!book.path.empty() && SameFile(path, book.path));
    if (itself && book.readOnly) Refuse(u"The workbook was opened read-only; it is not saved over its file.");
    struct stat st{};
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) Refuse(u"A folder has that name.");
    // Replacing another file would need a question to the user, so it takes DisplayAlerts off. A
    // folder of that name is refused in either case.
    if (exists && !itself && app().displayAlerts)
      Refuse(u"A file of that name exists; it is replaced only with DisplayAlerts off.");
    bool converter = office::ConverterAvailable();
    // A new workbook under a .xls name without a converter holds OOXML; an opened .xls is
    // saved only through the converter, both ways.
    bool asXls = EndsWithXls(path) && converter;
    // `source` is empty when the .xls was read without a converter. There is then nothing to
    // patch, even if a converter has become available since.
    if (book.opened && book.xls && (book.source.empty() || !converter))
      Refuse(u"A .xls workbook is saved only through the converter (HKCU\\Software\\Quorvix\\Office, Converter).");
    SaveJob job{&book, asXls, {}};
    HRESULT hr = QvSaveFileSafely(qv::FromUtf8(path).c_str(), WriteWorkbookFile, &job);
    // The callback's own reason is preferred; the general text covers failures that left none.
    if (FAILED(hr)) Refuse(job.error.empty() ? u"The workbook could not be saved." : job.error);
    // A new workbook takes the path and name, so a later Save goes to the same place. An opened
    // one keeps those of the file it was read from.
    if (!book.opened) {
      book.path = path;
      book.name = qv::FromUtf8(std::filesystem::path(path).filename().string());
    }
    book.saved = true;
    SetBool(result, true);
  }

  std::shared_ptr<Workbook> book_;
};

Dispatch *NewWorkbook(const Context &context, std::shared_ptr<Workbook> book) {
  return new WorkbookObject(context, std::move(book));
}

std::shared_ptr<Workbook> OpenBook(const std::string &path, bool readOnly) {
  struct stat st{};
  // Folders, devices and pipes are turned away as well, since only for a regular file does the
  // size tell how much will be read.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) Refuse(u"The file cannot be found.");
  if (st.st_size > kMaxFileBytes) Refuse(u"The file is too large.");
  std::ifstream in(path, std::ios::binary);
  if (!in) Refuse(u"The file cannot be read.");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Refuse(u"The file cannot be read.");
  auto book = std::make_shared<Workbook>();
  std::u16string error;
  // The content decides and not the name: a zip archive called "a.xls" is read as OOXML.
  if (LooksLikeZip(bytes)) {
    if (!ReadXlsx(bytes, book.get(), &error)) Refuse(error);
    // Kept because PatchXlsx starts from these bytes. They are moved only after ReadXlsx is done
    // with them.
    book->source = std::move(bytes);
  } else if (LooksLikeOle2(bytes)) {
    // Through the converter as OOXML (so that it can be saved over), else values only by freexl.
    book->xls = true;
    if (office::ConverterAvailable()) {
      std::string converted;
      std::u16string why = office::ConvertToBytes(path, "xlsx", "Calc MS Excel 2007 XML", &converted, kMaxFileBytes);
      if (!why.empty()) Refuse(why);
      // The converter's success is not enough: its output must look like a zip archive and parse
      // as a workbook.
      if (!LooksLikeZip(converted) || !ReadXlsx(converted, book.get(), &error))
        Refuse(error.empty() ? u"The converter gave no workbook." : error);
      // The converted OOXML serves as the source, so an .xls opened this way is patched like other
      // workbooks and converted back on saving.
      book->source = std::move(converted);
    } else if (!ReadXls(path, book.get(), &error)) {
      Refuse(error);
    }
  } else {
    Refuse(u"The file is no workbook (neither OOXML nor .xls).");
  }
  // Set after reading. From here on formats are refused, and dates put into cells no longer change
  // the number format.
  book->opened = true;
  book->readOnly = readOnly;
  book->path = path;
  book->name = qv::FromUtf8(std::filesystem::path(path).filename().string());
  return book;
}

class Workbooks final : public Base {
 public:
  using Base::Base;

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1}, {u"Item", kItem, 1}, {u"Count", kCount, 0},
                                      {u"Add", kAdd, 1}, {u"Open", kOpen, 15}, {u"Close", kClose, 0}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    if (put) Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
    auto &books = app().books;
    switch (id) {
      case kCount: return SetLong(result, int32_t(books.size()));
      case DISPID_VALUE:
      case kItem: {
        int32_t index = args.Long(0);
        // Numbers follow the order in which workbooks were added or opened and start at 1. Closing
        // one moves those behind it down.
        if (index < 1 || size_t(index) > books.size()) Refuse(u"There is no workbook of that number.", DISP_E_BADINDEX);
        return SetObject(result, NewWorkbook(context_, books[size_t(index - 1)]));
      }
      case kAdd: {
        if (args.Has(0)) Refuse(u"Workbooks are added without a template.");
        auto book = std::make_shared<Workbook>();
        // The counter only goes up, so after Book1 was closed the next one is still Book2.
        book->name = u"Book" + qv::FromUtf8(std::to_string(app().nextBook++));
        // A new workbook starts with Sheet1 to Sheet3. Sheets inserts further ones from Sheet4 on,
        // as the counter lies in the workbook.
        for (int i = 0; i < 3; ++i) {
          auto sheet = std::make_shared<Sheet>();
          sheet->name = book->NewSheetName();
          book->sheets.push_back(sheet);
        }
        book->saved = true;
        books.push_back(book);
        app().active = book;
        return SetObject(result, NewWorkbook(context_, book));
      }
      case kOpen: {
        std::string path = AbsolutePath(args.Text(0));
        bool readOnly = args.Has(2) && Args::AsBool(args.At(2));
        // Comes before the list is touched: if the file cannot be opened, the open workbooks and
        // the active one stay as they were.
        auto book = OpenBook(path, readOnly);
        books.push_back(book);
        app().active = book;
        return SetObject(result, NewWorkbook(context_, book));
      }
      case kClose:
        // The workbooks are marked before the list lets go of them, because a caller's objects
        // keep them alive and recognise the end by this flag.
        for (auto &book : books) book->closed = true;
        books.clear();
        app().active = nullptr;
        return SetBool(result, true);
      default: Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND);
    }
  }
};

class Application final : public Base {
 public:
  using Base::Base;

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {
        {u"DisplayAlerts", kDisplayAlerts, 0}, {u"Visible", kVisible, 0},   {u"Workbooks", kWorkbooks, 0},
        {u"ActiveWorkbook", kActiveWorkbook, 0}, {u"ActiveSheet", kActiveSheet, 0}, {u"Sheets", kSheets, 0},
        {u"Worksheets", kWorksheets, 0},       {u"Cells", kCells, 2},       {u"Range", kRange, 2},
        {u"Selection", kSelection, 0},         {u"Quit", kQuit, 0}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    AppState &state = app();
    if (put && id != kDisplayAlerts && id != kVisible) Refuse(u"The property cannot be set.", DISP_E_MEMBERNOTFOUND);
    switch (id) {
      case kDisplayAlerts:
        if (put) state.displayAlerts = Args::AsBool(args.Value());
        else SetBool(result, state.displayAlerts);
        return;
      case kVisible:
        if (put) state.visible = Args::AsBool(args.Value());
        else SetBool(result, state.visible);
        return;
      case kWorkbooks: return SetObject(result, new Workbooks(context_));
      case kActiveWorkbook: return SetObject(result, NewWorkbook(context_, ActiveBook(state)));
      case kSheets:
      case kWorksheets: return SetObject(result, NewSheets(context_, ActiveBook(state)));
      case kActiveSheet: {
        auto book = ActiveBook(state);
        // The sheet is chosen at the time of the call. The object answered stays with that sheet
        // when another one becomes active later.
        return SetObject(result, NewSheet(context_, book, book->sheets[book->active]));
      }
      case kQuit:
        // Workbooks go unsaved, without a prompt; every object of this application is cut off.
        for (auto &book : state.books) book->closed = true;
        state.books.clear();
        state.active = nullptr;
        state.selections.clear();
        // The session is shared with the objects handed out earlier, so this one flag reaches them
        // all.
        context_.session->ended = true;
        return;
      default: {
        // Cells, Range and Selection arrive here and act on the active sheet of the active
        // workbook, through the same function as the members of a Worksheet.
        auto book = ActiveBook(state);
        return SheetMember(context_, state, book, book->sheets[book->active], id, args, result);
      }
    }
  }
};

}  // namespace

IDispatch *NewApplication() {
  // Each application has its own session and state, so two of them share no workbooks and quitting
  // one leaves the other running.
  Context context{std::make_shared<office::Session>(u"Excel"), std::make_shared<AppState>()};
  return static_cast<IDispatchEx *>(new Application(context));
}

}  // namespace qv::excel
