// The numbers check as a validator of the core's segment filter in a whole run: a TTX
// document whose text outside its units comes as extra unsegmented segments; the filter
// holds those back and asks the check, which it collected from its host, about them. A
// recording validator stands between the filter and the check and notes every answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include "errlist.h"
#include "procfilter.h"
#include "processfiles.h"
#include "runfixture.h"
#include "support.h"
#include "support/com_ptr.h"
#include "support/test_env.h"

using qvtest::Ptr;

namespace {

// One question the filter asked, with the answer the check gave.
struct ASKED {
  uint32_t segment;
  std::string text;
  LONG side;
  bool classes;
  HRESULT hr;
  LONG category;
};

// Hands every question on to the check and notes it.
class CRecordingValidator final : public bUnk, public IProcessValidate {
 public:
  CRecordingValidator(IProcessValidate *inner, std::vector<ASKED> *asked) : inner(inner), asked(asked) {
    inner->AddRef();
  }
  ~CRecordingValidator() override { inner->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IProcessValidate)) {
      *ppv = static_cast<IProcessValidate *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT ValidateSource(SEGMENT_DATA *data, LONG side, LONG *category) override {
    return Note(data, side, category, inner->ValidateSource(data, side, category));
  }
  HRESULT Validate(SEGMENT_DATA *data, LONG side, LONG *category) override {
    return Note(data, side, category, inner->Validate(data, side, category));
  }

 private:
  HRESULT Note(SEGMENT_DATA *data, LONG side, LONG *category, HRESULT hr) {
    std::u16string text(data->source, data->sourceLength);
    asked->push_back(ASKED{data->index, checktest::Narrow(text), side, data->sourceClasses != nullptr, hr,
                           category ? *category : -1});
    return hr;
  }
  IProcessValidate *inner;
  std::vector<ASKED> *asked;
};

// The segment filter's host: its walk over the plug-ins, each asked for the wanted
// interface, a validator handed out behind a recording validator; and the run's error list
// among its services.
class CPlugInWalk final : public bUnk, public IEnumProcessSegments, public IHostDepends {
 public:
  CPlugInWalk(std::vector<IUnknown *> items, std::vector<ASKED> *asked, IErrorList *list)
      : items(std::move(items)), asked(asked), list(list) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IEnumProcessSegments)) {
      *ppv = static_cast<IEnumProcessSegments *>(this);
      AddRef();
      return S_OK;
    }
    if (ppv && IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return E_NOTIMPL; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return IsEqualGuid(riid, IID_IErrorList) ? list->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  HRESULT Next(ULONG, REFIID riid, void **out, ULONG *fetched) override {
    *fetched = 0;
    while (position < items.size()) {
      IUnknown *item = items[position++];
      void *found = nullptr;
      if (FAILED(item->QueryInterface(riid, &found)) || !found) continue;
      if (IsEqualGuid(riid, IID_IProcessValidate)) {
        auto *validator = static_cast<IProcessValidate *>(found);
        *out = static_cast<IProcessValidate *>(new CRecordingValidator(validator, asked));
        validator->Release();
        ++collected;
      } else {
        *out = found;
      }
      *fetched = 1;
      return S_OK;
    }
    return S_FALSE;
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override {
    position = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumProcessSegments **) override { return E_NOTIMPL; }
  int collected = 0;

 private:
  std::vector<IUnknown *> items;
  std::vector<ASKED> *asked;
  IErrorList *list;  // not owned
  size_t position = 0;
};

// A TTX document, English to German, with one unit and text around it: the stretches
// outside the unit are the extra segments 1 to 4.
std::u16string WriteDocument() {
  const std::string raw =
      "1024"
      "<Tu><Tuv Lang=\"EN-US\">Take 2 cups.</Tuv><Tuv Lang=\"DE-DE\">Nehmen Sie 2 Tassen.</Tuv></Tu>"
      "Page 12 of 30"
      "<ut>&lt;br/&gt;</ut>"
      "Contents of the box"
      "<ut>&lt;br/&gt;</ut>"
      "3.75";
  const std::string document =
      "<TRADOStag Version=\"2.0\"><FrontMatter><UserSettings DataType=\"HTML\" SourceLanguage=\"EN-US\" "
      "TargetLanguage=\"DE-DE\"/></FrontMatter><Body><Raw>" +
      raw + "</Raw></Body></TRADOStag>";
  std::filesystem::path path = qvtest::HomeFolder("numbers") / "unsegmented.ttx";
  std::ofstream(path, std::ios::binary) << document;
  const std::string text = path.string();
  return std::u16string(text.begin(), text.end());
}

std::string Findings(runtest::ListHolder &holder) {
  ULONG count = 0;
  EXPECT_EQ(holder.report->GetErrorCount(&count), S_OK);
  std::string out;
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    EXPECT_EQ(holder.report->GetError(i, &info), S_OK);
    out += std::to_string(info.segment) + " " + checktest::Narrow(info.errorId ? info.errorId : u"") + " " +
           checktest::Narrow(info.message ? info.message : u"") + " | " +
           checktest::Narrow(info.value ? info.value : u"") + "\n";
  }
  return out;
}

TEST(NumbersSegmentFilterRun, TheFilterAsksTheCheckAboutHeldBackUnsegmentedText) {
  runtest::BindCoreTexts();
  numtest::BindTexts();
  Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVNumbers.dll", IID_IProcessSegments, &check.p), S_OK);
  Ptr<IImportFilter> filter(runtest::ImportFilterOf(u"QVTtxFilter.dll"));
  ASSERT_TRUE(filter.p);
  // The TTX filter hands its text outside units on as extra segments.
  ASSERT_EQ(checktest::LoadThroughPage(filter, "<ttx><val Name=\"options\">1</val></ttx>"), S_OK);
  Ptr<IUnknown> languages(runtest::LanguageModule());
  ASSERT_TRUE(languages.p);
  const std::u16string path = WriteDocument();

  struct {
    const char *name;
    LONG options;
    const char *findings;
  } runs[] = {
      // Unsegmented text held back and passed to the validators. Asked inside the run, the
      // check reports the number that the German target would not write so.
      {"held back and asked", 0x1 | 0x2, "4 1.2.1.9 Expected target number format not found | [number] 3.75\n"},
      // The same with target-missing reports: the numbers' answers (never 4) keep none
      // back, so every held-back text with a letter is reported; "1024" and "3.75" have none.
      {"held back, asked and reported", 0x1 | 0x2 | 0x8,
       "2 1.6.1.8 Target segment missing | \n3 1.6.1.8 Target segment missing | \n"
       "4 1.2.1.9 Expected target number format not found | [number] 3.75\n"},
  };
  for (const auto &run : runs) {
    SCOPED_TRACE(run.name);
    std::vector<ASKED> asked;
    auto *holder = new runtest::ListHolder(languages);
    auto *segmentFilter = new iProcessFilter;
    segmentFilter->Values().options = run.options;
    // The host's plug-ins: the numbers check, and a plug-in that is no validator.
    Ptr<IImportFilter> other(runtest::XliffFilter());
    ASSERT_TRUE(other.p);
    auto *walk = new CPlugInWalk({check.p, other.p}, &asked, holder->List());
    ASSERT_EQ(static_cast<IPlugIn *>(segmentFilter)->SetHost(static_cast<IEnumProcessSegments *>(walk)), S_OK);
    EXPECT_EQ(walk->collected, 1);

    auto *project = new runtest::CProject;
    project->docs.push_back(runtest::DOC{path});
    HRESULT hr = E_FAIL;
    {
      CProcessFiles files;
      IImportFilter *filters[] = {filter.p};
      files.SetImportFilters(filters, 1);
      // The filter takes part in the run as a check too, as the plug-in tree hands it over.
      IProcessSegments *checks[] = {check.p, static_cast<IProcessSegments *>(segmentFilter)};
      files.SetCheckPlugins(checks, 2);
      IProcessFilter *segmentFilters[] = {static_cast<IProcessFilter *>(segmentFilter)};
      files.SetSegmentFilters(segmentFilters, 1);
      files.StartProgress(nullptr, TRUE, nullptr);
      std::thread worker([&] { hr = files.Run(project, holder->List(), TRUE); });
      worker.join();
      files.StopProgress();
    }
    EXPECT_EQ(hr, S_OK);
    holder->list->Commit();

    // Every held-back stretch is asked about once, by its source side, with its class
    // words: one number alone gives 3, numbers among words 1, no number 0. The unit is
    // checked and not asked about.
    struct {
      uint32_t segment;
      const char *text;
      LONG category;
    } expected[] = {
        {1, "1024", 3}, {2, "Page 12 of 30", 1}, {3, "Contents of the box", 0}, {4, "3.75", 3},
    };
    ASSERT_EQ(asked.size(), std::size(expected));
    for (size_t i = 0; i < asked.size(); ++i) {
      SCOPED_TRACE(expected[i].text);
      EXPECT_EQ(asked[i].segment, expected[i].segment);
      EXPECT_EQ(asked[i].text, expected[i].text);
      EXPECT_EQ(asked[i].side, 1);
      EXPECT_TRUE(asked[i].classes);
      EXPECT_EQ(asked[i].hr, S_OK);
      EXPECT_EQ(asked[i].category, expected[i].category);
    }
    EXPECT_EQ(Findings(*holder), run.findings);

    static_cast<IPlugIn *>(segmentFilter)->SetHost(nullptr);
    segmentFilter->Release();
    walk->Release();
    project->Release();
    delete holder;
  }
}

}  // namespace
