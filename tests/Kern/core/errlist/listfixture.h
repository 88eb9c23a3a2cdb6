// A fresh error list made by its class factory function, with a profile as its host.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <interfaces/errorlist.h>
#include "errlist.h"
#include "objects/alloc.h"
#include "support/fakeprofile.h"

namespace errtest {

// Gives a test one error list and the helpers to put findings into it. CreateErrorList hands back
// a counted report pointer, and list is a second view of that same object, so TearDown releases
// report but not list. A FakeProfile serves as the host, and heap frees the texts that Taken
// copies.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ERRORLIST_CREATE create{1, 1};
    ASSERT_EQ(CreateErrorList(nullptr, &create, IID_IErrorListReport, reinterpret_cast<void **>(&report)), S_OK);
    list = ErrorListOf(report);
    ASSERT_NE(list, nullptr);
    profile = new qvtest::FakeProfile;
    list->SetHost(profile);
    heap = new iMallocHeap;
  }
  void TearDown() override {
    report->Release();
    profile->Release();
    heap->Release();
  }

  static ERROR_INFO Info(uint32_t flags, uint32_t size = sizeof(ERROR_INFO)) {
    ERROR_INFO info{};
    info.size = size;
    info.flags = flags;
    return info;
  }
  // A finding of a segment with its type, message and value.
  HRESULT Add(int32_t segment, const WCHAR *message = u"m", uint32_t extra = 0, int32_t group = -1) {
    ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | extra);
    info.segment = segment;
    info.errorType = u"Type";
    info.message = message;
    info.value = u"v";
    // -1 stands for no group, so the flag and the number are set together or not at all; group 0
    // is a real group here.
    if (group != -1) {
      info.flags |= ERRINFO_GROUP;
      info.errorGroup = group;
    }
    return report->AddError(&info);
  }
  std::u16string Taken(WCHAR *text) {
    std::u16string copy = text ? std::u16string(text) : u"(null)";
    // Freed after the copy; the text must come from this same heap.
    if (text) heap->Free(text);
    return copy;
  }

  IErrorListReport *report = nullptr;
  iErrorList *list = nullptr;
  qvtest::FakeProfile *profile = nullptr;
  iMallocHeap *heap = nullptr;
};

}  // namespace errtest
