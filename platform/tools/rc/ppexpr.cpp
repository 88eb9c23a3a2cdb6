// #if expression evaluation: C operators and precedence on 64-bit integers.
#include "ppexpr.h"

#include <stdexcept>

namespace qv::rc {
namespace {

// Evaluates a condition by recursive descent straight over the token list, computing values as it
// reads and building no tree. Conditional handles ?:, Binary works through the ten operator
// levels, and Unary reads prefix operators, parentheses and operands; all of them advance the same
// index, pos_. Any problem is thrown as Failure, which the entry function at the end turns into a
// false result with a message.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Evaluator {
 public:
  explicit Evaluator(const std::vector<Token> &t) : t_(t) {}

  long long Run() {
    long long v = Conditional();
    // A complete expression must use up the tokens: "1 2" stops after the 1 and fails on the 2.
    if (pos_ < t_.size()) throw Failure("unexpected '" + Spelling(t_[pos_]) + "'");
    return v;
  }

 private:
  static std::string Spelling(const Token &t) { return t.kind == Tok::String ? "string" : t.text; }
  bool Accept(const char *p) {
    if (pos_ < t_.size() && t_[pos_].Is(p)) {
      ++pos_;
      return true;
    }
    return false;
  }

  long long Conditional() {
    long long c = Binary(0);
    if (!Accept("?")) return c;
    long long a = Conditional();
    if (!Accept(":")) throw Failure("':' expected");
    // Recursing here groups chains to the right, so a ? b : c ? d : e reads as a ? b : (c ? d :
    // e).
    long long b = Conditional();
    return c ? a : b;
  }

  // Binary operators by precedence level, lowest first.
  long long Binary(int level) {
    static const std::vector<std::vector<std::string>> kLevels = {
        {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"<<", ">>"}, {"+", "-"},
        {"*", "/", "%"}};
    if (level == static_cast<int>(kLevels.size())) return Unary();
    long long left = Binary(level + 1);
    for (;;) {
      std::string op;
      for (const auto &candidate : kLevels[level]) {
        if (pos_ < t_.size() && t_[pos_].Is(candidate.c_str())) op = candidate;
      }
      if (op.empty()) return left;
      ++pos_;
      long long right = Binary(level + 1);
      // Folding into left inside the loop groups equal operators to the left: 10 - 4 - 3 becomes
      // 6, then 3.
      left = Apply(op, left, right);
    }
  }

  static long long Apply(const std::string &op, long long a, long long b) {
    // Sums, products and left shifts go through unsigned copies, because they wrap there while
    // signed overflow is undefined.
    auto ua = static_cast<unsigned long long>(a), ub = static_cast<unsigned long long>(b);
    if (op == "||") return a || b;
    if (op == "&&") return a && b;
    if (op == "|") return a | b;
    if (op == "^") return a ^ b;
    if (op == "&") return a & b;
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == ">") return a > b;
    if (op == "<=") return a <= b;
    if (op == ">=") return a >= b;
    // The mask keeps the count in 0..63, as wider shifts are undefined; 1 << 65 gives 2.
    if (op == "<<") return static_cast<long long>(ua << (ub & 63));
    if (op == ">>") return a >> (ub & 63);
    if (op == "+") return static_cast<long long>(ua + ub);
    if (op == "-") return static_cast<long long>(ua - ub);
    if (op == "*") return static_cast<long long>(ua * ub);
    if (b == 0) throw Failure("division by zero");
    // This quotient does not fit in 64 bits and would be undefined, so it wraps to INT64_MIN with
    // remainder 0.
    if (a == INT64_MIN && b == -1) return op == "/" ? a : 0;
    return op == "/" ? a / b : a % b;
  }

  long long Unary() {
    // Each prefix operator or parenthesis recurses, so the limit keeps long runs of them from
    // exhausting the stack. Leave takes the level back on every return.
    if (++depth_ > 256) throw Failure("expression nested too deeply");
    struct Leave {
      int &d;
      ~Leave() { --d; }
    } leave{depth_};
    if (Accept("!")) return !Unary();
    if (Accept("~")) return ~Unary();
    if (Accept("-")) return static_cast<long long>(0ull - static_cast<unsigned long long>(Unary()));
    if (Accept("+")) return Unary();
    if (Accept("(")) {
      long long v = Conditional();
      if (!Accept(")")) throw Failure("')' expected");
      return v;
    }
    if (pos_ >= t_.size()) throw Failure("expression expected");
    const Token &t = t_[pos_++];
    if (t.kind == Tok::Number) return t.value;
    if (t.kind == Tok::Ident) return 0;
    throw Failure("unexpected '" + Spelling(t) + "'");
  }

  const std::vector<Token> &t_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

// *value is written only on success and *problem only on failure.
bool EvaluatePreprocessorExpression(const std::vector<Token> &tokens, long long *value, std::string *problem) {
  try {
    *value = Evaluator(tokens).Run();
    return true;
  } catch (const Failure &f) {
    *problem = f.what();
    return false;
  }
}

}  // namespace qv::rc
