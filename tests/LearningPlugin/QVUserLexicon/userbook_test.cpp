// The user book's life over the real CSV module (opening, the save question, new books, the
// modal page, the save when it ends) and the book as a term source.
#include "bookfixture.h"

#include <interfaces/node.h>

namespace {
using namespace booktest;

// Two pairs with empty case columns. Words() is 2 right after opening and 3 once a test has added
// bird/Vogel, which then sits at index 2.
const std::vector<std::string> kTwoRows = {"Source;Target;CaseSource;CaseTarget", "cat;Katze;;", "dog;Hund;;"};

// Opening a plain .csv moves the book to a new name made by appending: terms.csv gives
// terms.csv.book-csv, and its definition is terms.csv.book-csv.tabledef. The bytes of the original
// are taken before the save and compared after it.
TEST_F(Book, CsvFileBecomesBookFileAndSaveWritesItBesideTheDefinition) {
  const fs::path csv = Open("terms.csv", kTwoRows);
  const std::string before = ReadBytes(csv);
  EXPECT_EQ(Get(u"DataURI"), Wide(csv) + u".book-csv");
  EXPECT_EQ(Words(), 2u);
  book->SaveBook();
  EXPECT_EQ(ReadBytes(csv), before) << "terms.csv itself is not written";
  const std::u16string written = ReadText(fs::path(csv.string() + ".book-csv"));
  EXPECT_NE(written.find(u"cat;Katze"), std::u16string::npos) << qv::ToUtf8(written);
  const std::string definition = qv::ToUtf8(ReadText(fs::path(csv.string() + ".book-csv.tabledef")));
  EXPECT_NE(definition.find("tabledef"), std::string::npos);
  EXPECT_NE(definition.find("field"), std::string::npos);
}

TEST_F(Book, SameDataUriAsksNothingAndReopensNothing) {
  const fs::path csv = Open("same.book-csv", kTwoRows);
  ASSERT_EQ(Add(u"bird", u"Vogel"), S_OK);
  // With the file gone, both wrong reactions become visible: a save would create it again, and a
  // reopening could not bring back the three pairs, as the added one was not saved.
  fs::remove(csv);
  QueueMessageBoxAnswer(IDYES);  // a question would save the book
  EXPECT_EQ(Put(u"DataURI", Wide(csv)), Wide(csv));
  EXPECT_FALSE(fs::exists(csv)) << "no question, no save";
  EXPECT_EQ(Words(), 3u) << "the open table stays";
}

TEST_F(Book, AskSaveOfAnUnchangedTableAnswersNoWithoutQuestion) {
  Open("plain.book-csv", kTwoRows);
  // Cleared by hand so the test starts from a table known to be unchanged, whatever opening did to
  // the flag.
  PutNumber(u"IsDirty", 0);
  EXPECT_EQ(Get(u"IsDirty"), u"false");
  QueueMessageBoxAnswer(IDYES);
  // The queued IDYES must survive this call. Had a question been shown here, it would have used up
  // the answer, and the second AskSave below would have none left.
  EXPECT_EQ(book->AskSave(nullptr), IDNO);
  Add(u"bird", u"Vogel");
  EXPECT_EQ(Get(u"IsDirty"), u"true");
  EXPECT_EQ(book->AskSave(nullptr), IDYES) << "the queued answer is still there for a changed table";
}

TEST_F(Book, NewBookCancelledAtTheQuestionKeepsTheOldBook) {
  const fs::path path = Open("kept.book-csv", kTwoRows);
  Add(u"bird", u"Vogel");
  // Cancel at the save question has to stop NewBook before the table is replaced: the path, the
  // count and the unsaved third pair are all checked afterwards.
  QueueMessageBoxAnswer(IDCANCEL);
  book->NewBook(nullptr);
  EXPECT_EQ(Get(u"DataURI"), Wide(path));
  EXPECT_EQ(Words(), 3u);
  EXPECT_EQ(Word(2), u"bird/Vogel");
}

TEST_F(Book, RefusedInterfacesAndIdentity) {
  for (const IID *iid : {&IID_ILearnTermSource, &IID_ITerminologyLearning, &IID_IUntranslatableExchange, &IID_INode,
                         &IID_IOptionalElement, &IID_IRecordSetQV2}) {
    // Starts as a value other than null, so the null check shows that the refusing call itself
    // cleared the pointer.
    void *answer = reinterpret_cast<void *>(1);
    EXPECT_EQ(book->QueryInterface(*iid, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
  }
  for (const IID *iid : {&IID_IPlugIn, &IID_ILearnPlugins, &IID_ILearnWordsPlugins, &IID_ILearnWordsEnum,
                         &IID_IExchangeData, &IID_IExchangeDataCommand, &IID_IRecordSetQV, &IID_IBilingualMarkupHost,
                         &IID_IPersist, &IID_IDispatch}) {
    IUnknown *answer = nullptr;
    EXPECT_EQ(book->QueryInterface(*iid, reinterpret_cast<void **>(&answer)), S_OK);
    // A successful QueryInterface hands over a reference. Without this Release the plug-in would
    // outlive the test and its save at the end would not run.
    if (answer) answer->Release();
  }
  CLSID id{};
  EXPECT_EQ(book->GetClassID(&id), S_OK);
  EXPECT_TRUE(IsEqualGuid(id, CLSID_QVUserLexicon));
  LONG order = 0;
  EXPECT_EQ(book->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1000);
  EXPECT_EQ(Get(u"CLSID"), u"{39C872EA-A80D-A3FC-AD1C-5FC2A9C06030}");
}

TEST_F(Book, EndingWritesTheOpenBookEvenUnchanged) {
  const fs::path path = Open("ends.book-csv", kTwoRows);
  // Nothing was edited, so the file on disk would look the same either way. Removing it first
  // makes its return the proof that the last Release wrote the book.
  fs::remove(path);
  book->Release();
  book = nullptr;
  ASSERT_TRUE(fs::exists(path));
  EXPECT_NE(ReadText(path).find(u"dog;Hund"), std::u16string::npos);
}

TEST_F(Book, UnreadableBookFileIsNotTakenNorWrittenOver) {
  const fs::path good = Open("good.book-csv", kTwoRows);
  // No column names: the CSV module cannot read it, but the file holds the user's rows.
  const fs::path damaged = folder / "damaged.book-csv";
  // The first line, where the column names belong, is empty, while the rows below it are still
  // worth keeping.
  WriteLines(damaged, {"", "cat;Katze", "dog;Hund"});
  const std::string before = ReadBytes(damaged);
  // Put answers the DataURI in force after the attempt, so a refused file shows as the old path
  // here and as empty text for the new plug-in below, which had no book before.
  EXPECT_EQ(Put(u"DataURI", Wide(damaged)), Wide(good)) << "the open book stays";
  EXPECT_EQ(Words(), 2u);
  // This Release saves the good book, which the last check reads back. The second Release is the
  // critical one: that plug-in was pointed at the damaged file and must not write to it.
  book->Release();
  book = new iQVUserLexiconPlugIn;
  EXPECT_EQ(Put(u"DataURI", Wide(damaged)), u"");
  book->Release();
  book = nullptr;
  EXPECT_EQ(ReadBytes(damaged), before) << "the save at the end leaves the file alone";
  EXPECT_NE(ReadText(good).find(u"dog;Hund"), std::u16string::npos);
}

// The modal page: a run ended with Cancel drops its edits, also from the save at the end.
UINT g_ticks = 0;
// The plug-in for the timer callback to edit. The callback sets it to null once the edit is made,
// which the test reads afterwards as the sign that the page really ran.
iQVUserLexiconPlugIn *g_running = nullptr;
// Filled while the page is open, because its windows are gone by the time the test can check them.
std::u16string g_gridClass;
// Runs inside the page's own message loop, since DoModal does not return until the page closes.
// While no window is active it returns and waits for the next tick. Once one is active it edits
// the book and asks for Cancel. If g_running is already null, an active window gets Cancel after
// more than 200 ticks, about 4 seconds at 20 ms.
void CALLBACK EditThenCancel(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND active = GetActiveWindow();
  if (!active || !g_running) {
    if (++g_ticks > 200 && active) PostMessageW(active, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  // Stopped before the edit so that a further tick cannot add the pair a second time.
  KillTimer(nullptr, timer);
  WCHAR name[64] = {};
  GetClassNameW(GetDlgItem(g_running->PageWindow(), 101), name, 64);
  g_gridClass = name;
  WORD_PAIR pair{};
  // AddWord needs the structure's size and both flags; with the source flag alone it answers
  // E_INVALIDARG. The casts below only satisfy the field types, and string literals must not be
  // written to.
  pair.size = sizeof pair;
  pair.flags = WORD_PAIR_SOURCE | WORD_PAIR_TARGET;
  pair.source = const_cast<WCHAR *>(u"bird");
  pair.target = const_cast<WCHAR *>(u"Vogel");
  g_running->AddWord(&pair);
  g_running = nullptr;
  // Posted and not sent, so the page handles Cancel after this callback has returned.
  PostMessageW(active, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(Book, CancelledPageDropsItsEdits) {
  BindModuleTexts();
  const fs::path path = Open("modal.book-csv", kTwoRows);
  g_running = book;
  g_ticks = 0;
  // A timer without a window gets its id from the return value, which KillTimer needs later. Its
  // callback is called when messages are dispatched, which happens in the page's loop.
  UINT_PTR timer = SetTimer(nullptr, 0, 20, EditThenCancel);
  // Reading this value runs the whole page; "false" is the answer for a run ended with Cancel.
  EXPECT_EQ(Get(u"DoModal"), u"false");
  // Needed for a run in which the callback did not reach its own KillTimer; otherwise the timer
  // would go on firing in later tests.
  KillTimer(nullptr, timer);
  EXPECT_EQ(g_running, nullptr) << "the page ran and was edited";
  EXPECT_FALSE(g_gridClass.empty() || _wcsicmp(g_gridClass.c_str(), u"Static") == 0)
      << "the grid view takes the place of control 101";
  EXPECT_EQ(Words(), 2u) << "the book is read from its file again";
  // The last Release writes the book, so this is where a dropped edit could still reach the file.
  book->Release();
  book = nullptr;
  EXPECT_EQ(ReadText(path).find(u"bird"), std::u16string::npos);
}

// ---- the term source ----

TEST_F(Book, OpenSourceRefusesOtherFilesAndAnswersTheConnectionWithoutBook) {
  IUnknown *answer = nullptr;
  // With no book open, an empty path cannot yield records, but the connection object is still
  // available. Its class id is compared to make sure it is the connection and not the plug-in
  // itself.
  EXPECT_EQ(book->OpenSource(u"", IID_IRecordSetQV, reinterpret_cast<void **>(&answer)), E_NOINTERFACE);
  ASSERT_EQ(book->OpenSource(u"", IID_IExchangeDataInfo, reinterpret_cast<void **>(&answer)), S_OK);
  ASSERT_NE(answer, nullptr);
  CLSID id{};
  IPersist *persist = nullptr;
  ASSERT_EQ(answer->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  persist->GetClassID(&id);
  EXPECT_TRUE(IsEqualGuid(id, CLSID_QVUserLexiconConnection));
  persist->Release();
  answer->Release();

  const fs::path path = Open("open.book-csv", kTwoRows);
  // The rows are the same as in the book, so the two files differ by name only, and the refusal
  // below cannot come from the content. The open book must stay in place.
  WriteLines(folder / "words.txt", kTwoRows);
  answer = nullptr;
  EXPECT_EQ(book->OpenSource(Wide(folder / "words.txt").c_str(), IID_IExchangeData, reinterpret_cast<void **>(&answer)),
            E_FAIL);
  EXPECT_EQ(Get(u"DataURI"), Wide(path));
  EXPECT_EQ(book->OpenSource(u"", IID_IRecordSetQV2, reinterpret_cast<void **>(&answer)), E_NOINTERFACE);
  // The same call that was refused at the start succeeds now, because the empty path stands for
  // the book that is open.
  ASSERT_EQ(book->OpenSource(u"", IID_IRecordSetQV, reinterpret_cast<void **>(&answer)), S_OK);
  answer->Release();
}

TEST_F(Book, RecordsAtTheEndAndWhileHeld) {
  Open("records.book-csv", kTwoRows);
  iMallocHeap heap;
  ULONG count = 0;
  ASSERT_EQ(book->GetRecordCount(&count), S_OK);
  ASSERT_EQ(count, 2u);
  // With two rows, position 2 is one past the last. The move answers S_FALSE but still takes
  // effect: GetRecord then hands out a record, and only reading a value from it fails.
  EXPECT_EQ(book->MoveTo(2), S_FALSE);
  IRecordQV *atEnd = nullptr;
  ASSERT_EQ(book->GetRecord(&atEnd), S_OK);
  WCHAR *text = nullptr;
  ULONG length = 0;
  EXPECT_NE(atEnd->GetValue(0, &heap, &text, &length), S_OK) << "no row there";
  atEnd->Release();

  EXPECT_EQ(book->MoveTo(0), S_OK);
  IRecordQV *first = nullptr, *second = nullptr;
  // Gives the record at the current position and then moves on: starting from 0, the first call
  // gives the cat row and the second the dog row.
  ASSERT_EQ(book->GetNextRecord(&first), S_OK);
  ASSERT_EQ(book->GetNextRecord(&second), S_OK);
  // A record the caller still holds must not be reused for the next row, or the first one would
  // suddenly read "dog". Its value is therefore read only after the second has been fetched.
  EXPECT_NE(first, second) << "the first is still held";
  ASSERT_EQ(first->GetValue(1, &heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text), u"Katze");
  heap.Free(text);
  ASSERT_EQ(second->GetValue(0, &heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text), u"dog");
  heap.Free(text);
  first->Release();
  second->Release();
  IRecordQV *again = nullptr;
  ASSERT_EQ(book->GetRecord(&again), S_OK);
  // Here second is compared as an address only; the test gave up its reference above and may not
  // call it any more.
  EXPECT_EQ(again, second) << "released before asking: the same object";
  again->Release();
}

TEST_F(Book, HeldRecordKeepsThePlugInUntilItEnds) {
  const fs::path path = Open("held.book-csv", kTwoRows);
  IRecordQV *record = nullptr;
  ASSERT_EQ(book->GetRecord(&record), S_OK);
  IRecordQV *other = nullptr;
  ASSERT_EQ(book->GetRecord(&other), S_OK);  // the first one is let go by the plug-in's cache
  // The file is removed while the plug-in is alive, so its reappearance marks the moment the
  // plug-in ends and saves.
  fs::remove(path);
  // Gives up the test's own reference, but two records are still out. One of them is read after
  // this to show that the table is still there behind it.
  book->Release();
  book = nullptr;
  EXPECT_FALSE(fs::exists(path)) << "the records keep the plug-in";
  iMallocHeap heap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(record->GetValue(0, &heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text), u"cat");
  heap.Free(text);
  record->Release();
  EXPECT_FALSE(fs::exists(path));
  other->Release();
  EXPECT_TRUE(fs::exists(path)) << "the last record let the plug-in end, once";
}

TEST_F(Book, NumberedValues) {
  WCHAR buffer[16] = {};
  // Sizes go in as bytes and come out as characters. "CaseSource" has 10 characters and needs 22
  // bytes with its terminator, so 10 is too small and 22 just fits; afterwards size is 10, without
  // the terminator.
  ULONG size = 10;
  EXPECT_EQ(book->GetValue(26, buffer, &size), TYPE_E_BUFFERTOOSMALL);
  size = 22;
  ASSERT_EQ(book->GetValue(26, buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"CaseSource");
  EXPECT_EQ(size, 10u);
  LONG value = -1;
  // Reset because the call before left a character count in it.
  size = sizeof value;
  ASSERT_EQ(book->GetValue(14, &value, &size), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(book->GetValue(37, &value, &size), E_FAIL) << "no open table";
  EXPECT_EQ(book->GetValue(99, &value, &size), E_INVALIDARG);
  EXPECT_EQ(book->SetValue(15, nullptr, 0), S_FALSE);
  EXPECT_EQ(book->SetValue(11, nullptr, 0), S_OK);
}
}  // namespace
namespace {
using namespace booktest;

// Pairs holding the separator, quotes, line breaks, outer blanks and characters beyond the
// basic plane come back from the saved book as they were added.
TEST_F(Book, OddPairsSurviveSaveAndReopen) {
  // Only the column names, so the index of each pair in the table equals its index in the array
  // below.
  const fs::path csv = Open("odd.book-csv", {"Source;Target;CaseSource;CaseTarget"});
  const std::u16string pairs[][2] = {
      {u"a;b", u"c;d"}, {u"say \"hi\"", u"\"q\""}, {u"two\r\nlines", u"lf\nonly"}, {u" spaced ", u"emoji \U0001F600"},
  };
  for (const auto &p : pairs) ASSERT_EQ(Add(p[0].c_str(), p[1].c_str()), S_OK);
  book->SaveBook();
  book->Release();
  // A new plug-in has to read the pairs from the file. Asking the old one would show its table in
  // memory and prove nothing about the quoting.
  book = new iQVUserLexiconPlugIn;
  Put(u"DataURI", Wide(csv));
  ASSERT_EQ(Words(), std::size(pairs));
  for (size_t k = 0; k < std::size(pairs); ++k) EXPECT_EQ(Word(ULONG(k)), pairs[k][0] + u"/" + pairs[k][1]) << k;
}
}  // namespace

namespace {
using namespace booktest;

// Builds the bytes by hand: the mark FF FE, then each unit with its low byte first, so 'c' becomes
// 63 00. The list form of append keeps the zero bytes, which a C string would end at.
std::string Utf16Bytes(const std::u16string &text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) bytes.append({static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)});
  return bytes;
}

// A book file the CSV module could not take whole is not written back when the program
// ends: its pairs are what the reading rules made of it, not what the user keeps there.
TEST_F(Book, ABookNotReadWholeIsNotWrittenBackAtTheEnd) {
  // Each case breaks the reading in another way: a quote behind "12" in an unquoted field, quotes
  // in the middle of a term, and one byte left over after complete UTF-16 units. The literal is
  // split after \xBC because the following "c" is a hex digit and would be read as part of the
  // escape.
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"stray quote", "Source;Target;CaseSource;CaseTarget\r\n12\" disk;12-Zoll-Diskette;;\r\ncat;Katze;;\r\ndog;Hund;;\r\n"},
      {"quote inside a term", "Source;Target;CaseSource;CaseTarget\r\nPress \"OK\" now;OK dr\xC3\xBC" "cken;;\r\n"},
      {"odd trailing byte", Utf16Bytes(u"Source;Target;CaseSource;CaseTarget\r\ncat;Katze;;\r\n") + "x"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = folder / (std::string(c.what) + ".book-csv");
    { std::ofstream(path, std::ios::binary) << c.bytes; }
    // The fixture's helpers work on book, so the plug-in under test is swapped into its place and
    // the fixture's own one waits in reader until the end of the round.
    auto *reader = new iQVUserLexiconPlugIn;
    std::swap(reader, book);
    Put(u"DataURI", Wide(path));
    // The file is opened all the same: its path is taken as DataURI. What is refused is the
    // writing, both by SaveBook on request and by the save at the end.
    ASSERT_EQ(Get(u"DataURI"), Wide(path));
    EXPECT_TRUE(FAILED(book->SaveBook()));
    book->Release();  // the end of the program
    book = reader;
    EXPECT_EQ(ReadBytes(path), c.bytes);
  }
}

// A book that cannot be saved after the user chose "Yes, save" stays open with its pairs;
// the next book does not take its place.
TEST_F(Book, AFailedSaveBeforeASwitchKeepsTheBook) {
  fs::create_directories(folder / "gone");
  const fs::path path = folder / "gone" / "mine.book-csv";
  WriteLines(path, kTwoRows);
  Put(u"DataURI", Wide(path));
  ASSERT_EQ(Add(u"bird", u"Vogel"), S_OK);
  // Takes the folder away after the edit, so the "Yes" queued next leads to a save that has
  // nowhere to write.
  fs::remove_all(folder / "gone");
  QueueMessageBoxAnswer(IDYES);
  // Answers the old path: the switch is given up when the save fails, because the added pair now
  // exists in memory only.
  EXPECT_EQ(Put(u"DataURI", Wide(folder / "next.book-csv")), Wide(path));
  EXPECT_EQ(Words(), 3u);
  EXPECT_EQ(Word(2), u"bird/Vogel");
  EXPECT_NE(book->LastProblem().find(Wide(path)), std::u16string::npos);
}

// A book kept as 8-bit text stays 8-bit when the program ends and writes it back; a pair the
// code page cannot hold makes that save UTF-16 rather than lose it.
TEST_F(Book, AnEightBitBookKeepsItsEncodingAtTheEnd) {
  // Plain ASCII, so these bytes are the same in UTF-8 and in an ANSI code page. The encoding of a
  // case is decided by the word behind it, which holds \xC3\xBC or \xFC for the same letter.
  const std::string head = "Source;Target;CaseSource;CaseTarget\r\ncat;Katze;;\r\n";
  const struct {
    const char *what;
    std::string bytes;
    const WCHAR *source;
    bool utf16;  // the save had to change the encoding
  } cases[] = {
      {"utf-8", head + "Br\xC3\xBC" "cke;bridge;;\r\n", u"bird", false},
      {"ansi", head + "Br\xFC" "cke;bridge;;\r\n", u"bird", false},
      {"ansi with a pair it cannot hold", head + "Br\xFC" "cke;bridge;;\r\n", u"\u03A9", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = folder / (std::string(c.what) + ".book-csv");
    { std::ofstream(path, std::ios::binary) << c.bytes; }
    auto *reader = new iQVUserLexiconPlugIn;
    std::swap(reader, book);
    Put(u"DataURI", Wide(path));
    ASSERT_EQ(Add(c.source, u"Vogel"), S_OK);
    // No SaveBook before this: the changed book reaches the file through the last Release alone.
    book->Release();  // the end of the program writes the book
    book = reader;
    const std::string written = ReadBytes(path);
    // The size is checked before the two bytes are read. The casts are needed where char is
    // signed, as 0xFF would then compare as -1.
    const bool marked = written.size() >= 2 && uint8_t(written[0]) == 0xFF && uint8_t(written[1]) == 0xFE;
    EXPECT_EQ(marked, c.utf16);
    if (c.utf16) continue;
    // The old content must come back byte for byte at the start of the file, with the new pair
    // somewhere after it. A UTF-16 file cannot be compared this way, so that case has left the
    // loop above.
    EXPECT_EQ(written.substr(0, c.bytes.size()), c.bytes);
    EXPECT_NE(written.find("bird;Vogel"), std::string::npos) << written;
  }
}
}  // namespace
