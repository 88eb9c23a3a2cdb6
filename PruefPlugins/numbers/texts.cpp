// The interface texts of QVNumbers, looked up once per number and interface language
// (the validators name their result types for every value they evaluate).
#include "texts.h"

#include <mutex>
#include <unordered_map>
#include "lang/multilang.h"

namespace {

std::mutex g_cacheLock;
std::unordered_map<UINT, const WCHAR *> &Cache() {
  static std::unordered_map<UINT, const WCHAR *> cache;
  return cache;
}

}  // namespace

bMultiLangModule &NumberTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *NumberText(UINT number) {
  std::lock_guard<std::mutex> hold(g_cacheLock);
  auto at = Cache().find(number);
  if (at != Cache().end()) return at->second;
  const WCHAR *text = NumberTexts().GetString(number, u"");
  // A text not found is asked again: the module's texts may be bound later.
  if (text && *text) Cache().emplace(number, text);
  return text;
}

void ForgetNumberTexts() {
  std::lock_guard<std::mutex> hold(g_cacheLock);
  Cache().clear();
}
