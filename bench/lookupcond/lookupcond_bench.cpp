// Condition check benchmark: a term-list condition of many comparisons checked against one
// language's field-value join, as the settings page does on the interface thread while the user
// types, against the same condition checked with no join (every quoted text a plain string: the
// tokenising and evaluating alone). Goal: the check with the join within 3x of the one without (the join also types and pools each value),
// whatever the join's size.
//   lookupcond_bench ROWS COMPARISONS ROUNDS
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "condcompiler.h"
#include "fieldvalues.h"
#include "support/timing.h"

namespace {

std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

// Five values of each field, the rows in field order as the loading leaves them.
class Join : public CIndividualFieldValues {
 public:
  explicit Join(int rows) {
    names.reserve(size_t(rows / 5 + 1));
    values.reserve(5);
    for (int v = 0; v < 5; ++v) values.push_back(Wide("value " + std::to_string(v)));
    for (int i = 0; i < rows; ++i) {
      if (i % 5 == 0) names.push_back(Wide("Field " + std::to_string(i / 5)));
      Append({i / 5 + 1, names.back().c_str(), values[size_t(i % 5)].c_str(), 1});
    }
  }
  size_t Fields() const { return names.size(); }

 private:
  std::vector<std::u16string> names, values;
};

// "Field a" = "value 1" OR "Field b" = "value 1" OR ..., the fields spread over the whole join.
std::u16string Condition(size_t fields, int comparisons) {
  std::u16string text;
  for (int c = 0; c < comparisons; ++c) {
    if (c) text += u" OR ";
    const size_t field = fields ? (size_t(c) * 7919u) % fields : 0;
    text += Wide("\"Field " + std::to_string(field) + "\" = \"value 1\"");
  }
  return text;
}

bool CheckOnce(const CIndividualFieldValues *join, const std::u16string &text) {
  ConditionCompiler compiler(join);
  compiler.Tokenize(text.c_str(), int(text.size()));
  return compiler.Check();
}

}  // namespace

int main(int argc, char **argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int comparisons = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  Join join(rows);
  const std::u16string text = Condition(join.Fields(), comparisons);
  // The first check builds what the join keeps for names; the loading thread does that in use.
  if (!CheckOnce(&join, text) || !CheckOnce(nullptr, text)) {
    std::fprintf(stderr, "the condition did not check\n");
    return 1;
  }
  double withJoin = 1e300, without = 1e300;
  for (int r = 0; r < rounds; ++r) {
    withJoin = std::min(withJoin, qvbench::TimeMs([&] { CheckOnce(&join, text); }));
    without = std::min(without, qvbench::TimeMs([&] { CheckOnce(nullptr, text); }));
  }
  std::printf("condition check: %d comparisons over %d rows (%zu fields), best of %d\n", comparisons, rows,
              join.Fields(), rounds);
  std::printf("  with the field-value join   %10.2f ms\n", withJoin);
  std::printf("  reference, no join          %10.2f ms\n", without);
  std::printf("  ratio                       %10.2f (goal: at most 3)\n", withJoin / without);
  return 0;
}
