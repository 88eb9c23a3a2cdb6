// The interface texts of QVNumbers, looked up once per number and interface language
// (the validators name their result types for every value they evaluate).
#include "texts.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include "lang/multilang.h"

namespace {

std::mutex g_cacheLock;
std::unordered_map<UINT, const WCHAR *> &Cache() {
  static std::unordered_map<UINT, const WCHAR *> cache;
  return cache;
}

// The texts found with the lower numbers, read without the lock (every evaluated value
// names its type).
constexpr UINT kQuickCount = 1024;
std::atomic<const WCHAR *> g_quick[kQuickCount];

}  // namespace

bMultiLangModule &NumberTexts() {
  static bMultiLangModule texts;
  return texts;
}

const WCHAR *NumberText(UINT number) {
  if (number < kQuickCount)
    if (const WCHAR *known = g_quick[number].load(std::memory_order_acquire)) return known;
  std::lock_guard<std::mutex> hold(g_cacheLock);
  auto at = Cache().find(number);
  if (at != Cache().end()) return at->second;
  const WCHAR *text = NumberTexts().GetString(number, u"");
  // A text not found is asked again: the module's texts may be bound later.
  if (text && *text) {
    Cache().emplace(number, text);
    if (number < kQuickCount) g_quick[number].store(text, std::memory_order_release);
  }
  return text;
}

void ForgetNumberTexts() {
  std::lock_guard<std::mutex> hold(g_cacheLock);
  for (auto &quick : g_quick) quick.store(nullptr, std::memory_order_release);
  Cache().clear();
}
