// End to end: an annotation made on the page in the modal page frame over a segment the
// TMX filter reads (its target with an inline code before the marked words), the
// message dropped onto the message field; the settings saved, loaded by a fresh plug-in
// of the module, and reported by the check driver over the document.
#include <gtest/gtest.h>

#include <interfaces/importfilter.h>
#include <thread>
#include "annotate.h"
#include "framehost.h"
#include "objects/alloc.h"
#include "runfixture.h"
#include "support.h"

using uetest::Narrow;

namespace {

// Clearing the pointer after the release makes a second Reset of the same holder harmless: it
// finds null and does nothing.
template <class I>
void Reset(qvtest::Ptr<I> &held) {
  if (held.p) held.p->Release();
  held.p = nullptr;
}

std::string Path() { return QV_TEST_DATA "/PruefPlugins/QVCustomErrorCheck/annotated.tmx"; }

// The segment as the filter reads it, with the filter's marks as its class words.
struct CFilterSegment {
  // A failure in Open or GetSegment stays in opened, and data then keeps its zeros, so a test must
  // check opened before it uses the segment. The filter is closed as soon as the segment is read,
  // because the texts and marks are blocks from heap that this struct frees itself.
  CFilterSegment(IImportFilter *filter, ULONG index) {
    heap = new iMallocHeap;
    std::string path = Path();
    // Each byte of the path becomes one UTF-16 unit, which is right only for an ASCII path.
    std::u16string wide(path.begin(), path.end());
    opened = filter->Open(wide.c_str(), nullptr);
    if (FAILED(opened)) return;
    opened = filter->GetSegment(index, heap, &source, &sourceMarks, &target, &targetMarks);
    filter->Close();
    if (FAILED(opened) || !target) return;
    // The pointers in data refer to the blocks held here and are not copies, so this object must
    // outlive every use of data.
    data.size = sizeof(SEGMENT_DATA);
    data.index = index;
    data.source = source;
    data.sourceClasses = sourceMarks;
    // The length counts the units up to the terminating zero. A null source counts as the empty
    // text and gives 0.
    data.sourceLength = static_cast<uint32_t>(std::u16string_view(source ? source : u"").size());
    data.target = target;
    data.targetClasses = targetMarks;
    data.targetLength = static_cast<uint32_t>(std::u16string_view(target).size());
  }
  // The blocks go back before the heap is released, since they are freed through it. Null ones are
  // skipped: after a failed read some or all of them were never filled.
  ~CFilterSegment() {
    for (void *block : {static_cast<void *>(source), static_cast<void *>(target), static_cast<void *>(sourceMarks),
                        static_cast<void *>(targetMarks)})
      if (block) heap->Free(block);
    heap->Release();
  }
  iMallocHeap *heap;
  HRESULT opened = E_FAIL;
  WCHAR *source = nullptr, *target = nullptr;
  DWORD *sourceMarks = nullptr, *targetMarks = nullptr;
  SEGMENT_DATA data{};
};

TEST(UserErrorsEndToEnd, AnnotationOnThePageBecomesAFindingOfTheRun) {
  runtest::BindCoreTexts();
  // OLE drag and drop works only on a thread that has called OleInitialize; CoInitialize alone is
  // not enough. The matching OleUninitialize is the last statement of the test.
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  qvtest::Ptr<IImportFilter> filter(runtest::ImportFilterOf(u"QVTmxFilter.dll"));
  ASSERT_TRUE(filter.p);

  // The marked words "die Datei" follow the inline code in the full target.
  CFilterSegment segment(filter, 1);
  ASSERT_EQ(segment.opened, S_OK);
  // The search runs over the full target, inline code included, so the offset found is the one the
  // stored annotation and the finding must carry.
  const std::u16string full(segment.target);
  const size_t at = full.find(u"die Datei");
  ASSERT_NE(at, std::u16string::npos);
  ASSERT_TRUE(segment.targetMarks && (segment.targetMarks[at - 1] & 0x20000)) << "an inline code before the words";

  qvtest::Ptr<IProcessSegments> first;
  ASSERT_EQ(checktest::FromModule(u"QVCustomErrorCheck.dll", IID_IProcessSegments, &first.p), S_OK);
  uetest::CFrameHost frame;
  // The selection is half open: "die Datei" has 9 characters, so it runs from at to at + 9. The
  // frame host hands these two values out through GetSelection, and they come back later as dseek
  // and dsize.
  frame.target.start = static_cast<LONG>(at);
  frame.target.end = static_cast<LONG>(at + 9);
  qvtest::Ptr<IPlugIn> plugin;
  ASSERT_EQ(first->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugin.p)), S_OK);
  // The frame lives on the stack and its AddRef and Release count nothing, so a reference held by
  // the plug-in does not keep it alive. That is why SetHost(nullptr) follows before the plug-in is
  // let go.
  plugin->SetHost(static_cast<IFrameHost *>(&frame));
  uetest::CSettings settings("<usererror/>");
  ASSERT_EQ(checktest::LoadThroughPage(first, "<usererror/>"), S_OK);

  qvtest::Ptr<ISegmentAnnotation> annotation;
  ASSERT_EQ(first->QueryInterface(IID_ISegmentAnnotation, reinterpret_cast<void **>(&annotation.p)), S_OK);
  qvtest::Ptr<IPropertyPage> page;
  ASSERT_EQ(annotation->CreateAnnotation(&segment.data, IID_IPropertyPage, reinterpret_cast<void **>(&page.p)), S_OK);
  // The owner is a real, visible window because the drag moves the mouse over the screen and OLE
  // finds the drop target under the cursor.
  HWND owner = CreateWindowExW(0, u"STATIC", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 700, 500, nullptr,
                               nullptr, nullptr, nullptr);
  HRESULT dropped = E_FAIL;
  std::u16string shown;
  // Activate with TRUE is modal and returns only once the page is closed, so the user's actions
  // are queued before it and run from a timer inside its loop. Capturing locals by reference works
  // because they are still in scope while Activate blocks.
  uetest::InNextLoop([&] {
    HWND window = nullptr;
    qvtest::Ptr<IOleWindow> ole;
    page->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole.p));
    ole->GetWindow(&window);
    HWND edit = GetDlgItem(window, iSegmentAnnotation::kSelection);
    // GetWindowTextW returns the number of characters without the terminator, so the second resize
    // cuts the 128-unit buffer to the text itself.
    shown.resize(128);
    shown.resize(static_cast<size_t>(GetWindowTextW(edit, shown.data(), 128)));
    SetWindowTextW(GetDlgItem(window, iSegmentAnnotation::kGroup), u"Style");
    IDataObject *data = uetest::UnicodeData(u"Artikel \u00FCberfl\u00FCssig");
    DWORD effect = 0;
    // Control 106 supplies only the starting point of the mouse. The dropped text comes from the
    // data object built above.
    dropped = uetest::DragTo(data, uetest::Centre(GetDlgItem(window, 106)),
                             uetest::Centre(GetDlgItem(window, iSegmentAnnotation::kMessage)), &effect);
    data->Release();
    // IDOK is posted, not sent, so this step returns first and the modal loop then handles the
    // command. Without it Activate would not come back.
    PostMessageW(GetParent(window), WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(page->Activate(owner, nullptr, TRUE), S_OK);
  Reset(page);
  DestroyWindow(owner);
  EXPECT_EQ(dropped, DRAGDROP_S_DROP);
  EXPECT_EQ(shown.find(u'<'), std::u16string::npos) << "the edit box shows the text without its tags";

  // The save hook writes the stored form.
  qvtest::Ptr<IPropertyValidate> validate;
  qvtest::Ptr<IPropertyPage> settingsPage;
  ASSERT_EQ(first->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&settingsPage.p)), S_OK);
  ASSERT_EQ(first->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate.p)), S_OK);
  // The page gets the document and the node it loads from and saves to. LoadValues runs while the
  // new annotation is still unsaved, and the annotation must survive that to show up in the saved
  // text. SetObjects(0, nullptr) then takes the objects away again.
  IUnknown *objects[] = {settings.document.p, settings.node.p};
  ASSERT_EQ(settingsPage->SetObjects(2, objects), S_OK);
  ASSERT_EQ(validate->LoadValues(), S_OK);
  ASSERT_EQ(validate->SaveValues(), S_OK);
  settingsPage->SetObjects(0, nullptr);
  const std::string stored = settings.Text();
  // The item's type is a position in the list of types, here 0 for "Style", while eid is the
  // number used in error identifiers and starts at 1.
  EXPECT_EQ(stored, "<usererror><types><type name=\"Style\" eid=\"1\"/></types><items><item value=\"Artikel "
                    "\xC3\xBC" "berfl\xC3\xBC" "ssig\" type=\"0\" segment=\"1\" dseek=\"" +
                        std::to_string(at) + "\" dsize=\"9\"/></items></usererror>");
  // Everything held from the first plug-in is released here, so the second one can know the
  // annotation only from the stored text.
  plugin->SetHost(nullptr);
  Reset(plugin);
  Reset(annotation);
  Reset(validate);
  Reset(settingsPage);
  Reset(first);

  // A fresh plug-in loads them and reports the annotation in the run.
  qvtest::Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVCustomErrorCheck.dll", IID_IProcessSegments, &check.p), S_OK);
  ASSERT_EQ(checktest::LoadThroughPage(check, stored), S_OK);
  qvtest::Ptr<IUnknown> languages(runtest::LanguageModule());
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(runtest::RunOneDocument(filter, check, Path(), *holder), S_OK);
  holder->list->Commit();
  ULONG count = 0;
  ASSERT_EQ(holder->report->GetErrorCount(&count), S_OK);
  std::string findings;
  for (ULONG i = 0; i < count; ++i) {
    // The structure is cleared and its size set anew for each finding, so no field carries over
    // from the one before. Strings left null are printed as empty.
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    ASSERT_EQ(holder->report->GetError(i, &info), S_OK);
    findings += std::to_string(info.segment) + " " + Narrow(info.errorId ? info.errorId : u"") + " " +
                Narrow(info.errorType ? info.errorType : u"") + "|" + Narrow(info.message ? info.message : u"") + "|" +
                Narrow(info.value ? info.value : u"") + " " + std::to_string(info.targetStart) + "-" +
                std::to_string(info.targetEnd) + "\n";
  }
  EXPECT_EQ(findings, "1 1.13.1.1 User errors|Style|Artikel \xC3\xBC" "berfl\xC3\xBC" "ssig " + std::to_string(at) +
                          "-" + std::to_string(at + 9) + "\n");
  delete holder;

  qvtest::Ptr<IPluginInfoEx> info;
  ASSERT_EQ(check->QueryInterface(IID_IPluginInfoEx, reinterpret_cast<void **>(&info.p)), S_OK);
  WCHAR text[32];
  // On input size is the room in the buffer; on return it is the length without the terminator, 5
  // for "Style", and so can build the string directly.
  ULONG size = 32;
  ASSERT_EQ(info->GetErrorText(u"1.13.1.1", text, &size), S_OK);
  EXPECT_EQ(Narrow(std::u16string(text, size)), "Style");
  OleUninitialize();
}

}  // namespace
