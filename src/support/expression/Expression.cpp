// Expression front end: tokenizer, recursive-descent parser that emits a fully parenthesised
// muParser text with prefixed names, and the muParser wrapper. Nothing here throws.
#include "support/expression/Expression.h"

#include <muParser.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>

namespace expr {
namespace {

// ---------------------------------------------------------------- functions and constants

double FnAbs(double v) { return std::fabs(v); }
double FnSin(double v) { return std::sin(v); }
double FnCos(double v) { return std::cos(v); }
double FnTan(double v) { return std::tan(v); }
double FnAsin(double v) { return std::asin(v); }
double FnAcos(double v) { return std::acos(v); }
double FnAtan(double v) { return std::atan(v); }
double FnSinh(double v) { return std::sinh(v); }
double FnCosh(double v) { return std::cosh(v); }
double FnTanh(double v) { return std::tanh(v); }
double FnFloor(double v) { return std::floor(v); }
double FnCeil(double v) { return std::ceil(v); }
double FnRound(double v) { return std::round(v); }
double FnTrunc(double v) { return std::trunc(v); }
// Keeps the sign of v because trunc rounds toward zero: frac(2.75) = 0.75 and frac(-2.75) = -0.75.
double FnFrac(double v) { return v - std::trunc(v); }
// Both comparisons are false for 0 and for NaN, so either input gives 0.
double FnSgn(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }
double FnExp(double v) { return std::exp(v); }
double FnLog(double v) { return std::log(v); }
double FnLog10(double v) { return std::log10(v); }
double FnLog2(double v) { return std::log2(v); }
double FnSqrt(double v) { return std::sqrt(v); }
// Only an exact 0 counts as false, so not(NaN) is 0.
double FnNot(double v) { return v == 0.0 ? 1.0 : 0.0; }
double FnAtan2(double y, double x) { return std::atan2(y, x); }
double FnPow(double a, double b) { return std::pow(a, b); }
double FnMod(double a, double b) { return std::fmod(a, b); }
double FnHypot(double a, double b) { return std::hypot(a, b); }
// Any non-zero value, NaN included, counts as true, and the result is always 0 or 1. Both operands
// are evaluated before the call, so there is no short-circuit.
double FnAnd(double a, double b) { return (a != 0.0 && b != 0.0) ? 1.0 : 0.0; }
double FnOr(double a, double b) { return (a != 0.0 || b != 0.0) ? 1.0 : 0.0; }
double FnXor(double a, double b) { return ((a != 0.0) != (b != 0.0)) ? 1.0 : 0.0; }
double FnNand(double a, double b) { return 1.0 - FnAnd(a, b); }
double FnNor(double a, double b) { return 1.0 - FnOr(a, b); }
// Argument order is lo, value, hi. If lo exceeds hi the lower test wins: clamp(5, 3, 1) gives 5.
double FnClamp(double lo, double v, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Both branches arrive as already computed values, so each is evaluated whatever the condition is.
double FnIf(double c, double a, double b) { return c != 0.0 ? a : b; }
// Reads v[0] without checking n. The table below requires at least one argument, so translated
// text never calls it with none.
double FnMin(const double* v, int n) {
  double m = v[0];
  for (int i = 1; i < n; ++i) m = std::min(m, v[i]);
  return m;
}
double FnMax(const double* v, int n) {
  double m = v[0];
  for (int i = 1; i < n; ++i) m = std::max(m, v[i]);
  return m;
}
double FnSum(const double* v, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += v[i];
  return s;
}
// n is at least 1 for the same reason, so this never divides by zero.
double FnAvg(const double* v, int n) { return FnSum(v, n) / n; }

// Argument-count range checked by ParseCall. The defaults mean exactly one argument.
struct FunctionInfo {
  int minArgs = 1;
  int maxArgs = 1;  // -1: any number from minArgs on
};

// Keys are the lower-case names users write. Each maps to f_<key> in DefineAll. The transparent
// comparator lets lookups take a string_view without building a string. "not" is absent because it
// is parsed as an operator.
const std::map<std::string, FunctionInfo, std::less<>>& Functions() {
  static const std::map<std::string, FunctionInfo, std::less<>> table = {
      {"abs", {}},       {"sin", {}},       {"cos", {}},    {"tan", {}},       {"asin", {}},     {"acos", {}},
      {"atan", {}},      {"sinh", {}},      {"cosh", {}},   {"tanh", {}},      {"floor", {}},    {"ceil", {}},
      {"round", {}},     {"trunc", {}},     {"frac", {}},   {"sgn", {}},       {"exp", {}},      {"log", {}},
      {"log10", {}},     {"log2", {}},      {"sqrt", {}},   {"atan2", {2, 2}}, {"pow", {2, 2}},  {"mod", {2, 2}},
      {"hypot", {2, 2}}, {"clamp", {3, 3}}, {"if", {3, 3}}, {"min", {1, -1}},  {"max", {1, -1}}, {"sum", {1, -1}},
      {"avg", {1, -1}},
  };
  return table;
}

// Each becomes c_<name> in the emitted text and must match a DefineConst below.
const char* const kConstants[] = {"pi", "epsilon", "inf"};
// Reserved words: they are tokenized as names but can never be variables or functions.
const char* const kWordOperators[] = {"and", "or", "xor", "nand", "nor", "not"};

bool IsConstant(std::string_view name) {
  return std::find(std::begin(kConstants), std::end(kConstants), name) != std::end(kConstants);
}
bool IsWordOperator(std::string_view name) {
  return std::find(std::begin(kWordOperators), std::end(kWordOperators), name) != std::end(kWordOperators);
}

// Everything is registered under an f_ or c_ prefix, and variables as v<n>. User names therefore
// never reach muParser and cannot collide with its built-in names. f_and, f_or, f_not and the rest
// also serve the operators the parser rewrites.
void DefineAll(mu::Parser& p) {
  p.DefineFun("f_abs", FnAbs);
  p.DefineFun("f_sin", FnSin);
  p.DefineFun("f_cos", FnCos);
  p.DefineFun("f_tan", FnTan);
  p.DefineFun("f_asin", FnAsin);
  p.DefineFun("f_acos", FnAcos);
  p.DefineFun("f_atan", FnAtan);
  p.DefineFun("f_sinh", FnSinh);
  p.DefineFun("f_cosh", FnCosh);
  p.DefineFun("f_tanh", FnTanh);
  p.DefineFun("f_floor", FnFloor);
  p.DefineFun("f_ceil", FnCeil);
  p.DefineFun("f_round", FnRound);
  p.DefineFun("f_trunc", FnTrunc);
  p.DefineFun("f_frac", FnFrac);
  p.DefineFun("f_sgn", FnSgn);
  p.DefineFun("f_exp", FnExp);
  p.DefineFun("f_log", FnLog);
  p.DefineFun("f_log10", FnLog10);
  p.DefineFun("f_log2", FnLog2);
  p.DefineFun("f_sqrt", FnSqrt);
  p.DefineFun("f_not", FnNot);
  p.DefineFun("f_atan2", FnAtan2);
  p.DefineFun("f_pow", FnPow);
  p.DefineFun("f_mod", FnMod);
  p.DefineFun("f_hypot", FnHypot);
  p.DefineFun("f_and", FnAnd);
  p.DefineFun("f_or", FnOr);
  p.DefineFun("f_xor", FnXor);
  p.DefineFun("f_nand", FnNand);
  p.DefineFun("f_nor", FnNor);
  p.DefineFun("f_clamp", FnClamp);
  p.DefineFun("f_if", FnIf);
  p.DefineFun("f_min", FnMin);
  p.DefineFun("f_max", FnMax);
  p.DefineFun("f_sum", FnSum);
  p.DefineFun("f_avg", FnAvg);
  p.DefineConst("c_pi", 3.14159265358979323846);
  // The float epsilon, not the double one, matching the float results Evaluate returns.
  p.DefineConst("c_epsilon", static_cast<double>(std::numeric_limits<float>::epsilon()));
  p.DefineConst("c_inf", std::numeric_limits<double>::infinity());
}

// ---------------------------------------------------------------- tokens

enum class Tok { Number, Name, Op, LParen, RParen, Comma, End };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // names lower-cased; operators as written (two-character ones joined)
  double number = 0.0;
};

// ASCII letters only, so any other byte fails tokenizing.
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns false on any character outside the accepted set. On success the list always ends with
// one End token, which Peek and Next rely on. Example: "2x+1" gives Number 2, Name x, Op +, Number
// 1, End.
bool Tokenize(std::string_view s, std::vector<Token>& out) {
  out.clear();
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    Token t;
    // A '.' starts a number only when a digit follows. ".5" is a number, but a lone '.' falls
    // through to the operator branch and fails there.
    if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
      size_t j = i;
      while (j < s.size() && IsDigit(s[j])) ++j;
      if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && IsDigit(s[j])) ++j;
      }
      // An exponent only when digits follow, so that "2e" + name reads as 2 * e...
      if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        // "1e+" keeps only "1" as the literal. The 'e' then becomes a name and '+' an operator.
        if (k < s.size() && IsDigit(s[k])) {
          while (k < s.size() && IsDigit(s[k])) ++k;
          j = k;
        }
      }
      const std::string literal(s.substr(i, j - i));
      t.kind = Tok::Number;
      // Only the scanned literal is converted. An overflowing one such as "1e999" comes back as
      // infinity, which ParsePrimaryInner turns into c_inf.
      t.number = std::strtod(literal.c_str(), nullptr);
      i = j;
    } else if (IsNameStart(c)) {
      size_t j = i;
      while (j < s.size() && IsNameChar(s[j])) ++j;
      t.kind = Tok::Name;
      t.text.reserve(j - i);
      for (size_t k = i; k < j; ++k) {
        const char ch = s[k];
        // Lower-casing makes names case-insensitive. Compile lower-cases binding names to match.
        t.text.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
      }
      i = j;
    } else if (c == '(') {
      t.kind = Tok::LParen;
      ++i;
    } else if (c == ')') {
      t.kind = Tok::RParen;
      ++i;
    } else if (c == ',') {
      t.kind = Tok::Comma;
      ++i;
    } else {
      // Two-character operators are tried first, so "<=" is not split into '<' and '='.
      static const char* const kTwo[] = {"==", "!=", "<>", "<=", ">=", "&&", "||"};
      t.kind = Tok::Op;
      const std::string_view rest = s.substr(i);
      for (const char* two : kTwo)
        if (rest.substr(0, 2) == two) t.text = two;
      if (t.text.empty()) {
        if (std::string_view("+-*/%^=<>!&|").find(c) == std::string_view::npos) return false;
        t.text = std::string(1, c);
      }
      // Advances by one or two characters, whichever operator was matched.
      i += t.text.size();
    }
    out.push_back(std::move(t));
  }
  out.push_back(Token{});
  return true;
}

// ---------------------------------------------------------------- parser

// Emits a muParser text: variables as v<index of first use>, functions as f_<name>, constants as c_<name>,
// every operation parenthesised so that muParser's own precedence never matters.
class Parser {
 public:
  // Holds a reference to the tokens, so the vector must outlive the parser.
  explicit Parser(const std::vector<Token>& tokens) : toks(tokens) {}

  bool ParseAll(std::string& out) {
    if (!ParseOr(out)) return false;
    // Leftover tokens fail the parse. "1 2" and "x y" stop at the second operand because neither
    // forms an implied product.
    return Peek().kind == Tok::End;
  }

  // Indexed by muParser number: the name at position i is emitted as v<i>.
  std::vector<std::string> variables;

 private:
  // Bounds recursion so deeply nested input fails instead of exhausting the stack. Each
  // parenthesis level passes both ParseUnary and ParsePrimary, so about 100 levels fit.
  static constexpr int kMaxDepth = 200;

  const Token& Peek() const { return toks[pos]; }
  // Never moves past the end token, so a failed parse cannot read beyond the list.
  const Token& Next() { return toks[pos + 1 < toks.size() ? pos++ : pos]; }
  bool PeekOp(std::string_view op) const { return Peek().kind == Tok::Op && Peek().text == op; }
  bool PeekWord(std::string_view w) const { return Peek().kind == Tok::Name && Peek().text == w; }

  // Lowest precedence, grouping to the left: "a or b xor c" becomes f_xor(f_or(v0,v1),v2). Single
  // '|' is accepted as or.
  bool ParseOr(std::string& out) {
    if (!ParseAnd(out)) return false;
    for (;;) {
      const char* fn = nullptr;
      if (PeekWord("or") || PeekOp("||") || PeekOp("|"))
        fn = "f_or";
      else if (PeekWord("xor"))
        fn = "f_xor";
      else if (PeekWord("nor"))
        fn = "f_nor";
      else
        return true;
      Next();
      std::string rhs;
      if (!ParseAnd(rhs)) return false;
      out = std::string(fn) + "(" + out + "," + rhs + ")";
    }
  }

  // Binds tighter than or: "a or b and c" becomes f_or(v0,f_and(v1,v2)).
  bool ParseAnd(std::string& out) {
    if (!ParseCompare(out)) return false;
    for (;;) {
      const char* fn = nullptr;
      if (PeekWord("and") || PeekOp("&&") || PeekOp("&"))
        fn = "f_and";
      else if (PeekWord("nand"))
        fn = "f_nand";
      else
        return true;
      Next();
      std::string rhs;
      if (!ParseCompare(rhs)) return false;
      out = std::string(fn) + "(" + out + "," + rhs + ")";
    }
  }

  // '=' and '==' both mean equality, and '<>' means '!='. Comparisons chain to the left on their
  // 0/1 results: "3>2>1" is (3>2)>1, that is 1>1, which gives 0.
  bool ParseCompare(std::string& out) {
    if (!ParseAdd(out)) return false;
    for (;;) {
      // Operators not handled at this level are left for ParseAnd and ParseOr, for example "&&".
      if (Peek().kind != Tok::Op) return true;
      const std::string& op = Peek().text;
      std::string mu;
      if (op == "=" || op == "==")
        mu = "==";
      else if (op == "!=" || op == "<>")
        mu = "!=";
      else if (op == "<" || op == "<=" || op == ">" || op == ">=")
        mu = op;
      else
        return true;
      Next();
      std::string rhs;
      if (!ParseAdd(rhs)) return false;
      out = "(" + out + mu + rhs + ")";
    }
  }

  bool ParseAdd(std::string& out) {
    if (!ParseMul(out)) return false;
    while (PeekOp("+") || PeekOp("-")) {
      const std::string op = Next().text;
      std::string rhs;
      if (!ParseMul(rhs)) return false;
      out = "(" + out + op + rhs + ")";
    }
    return true;
  }

  // Implied multiplication: a number or a closing parenthesis followed by a name, a number or an
  // opening parenthesis ("2x", "3(x+1)", "(a)(b)", "(a)2"). A name directly followed by "(" is a
  // call, so "foo(1)" with an unknown foo is an error rather than a product.
  bool ImpliedProduct() const {
    const Tok next = Peek().kind;
    const bool nextIsWordOp = next == Tok::Name && IsWordOperator(Peek().text);
    if (nextIsWordOp) return false;
    if (lastKind == Tok::Number) return next == Tok::Name || next == Tok::LParen;
    if (lastKind == Tok::RParen) return next == Tok::Name || next == Tok::Number || next == Tok::LParen;
    return false;
  }

  // '%' is emitted as f_mod (fmod, which takes the dividend's sign). Implied products share the
  // level of '*' and group left: "1/2x" is (1/2)*x. "2x^2" is 2*(x^2) because powers are parsed
  // below.
  bool ParseMul(std::string& out) {
    if (!ParseUnary(out)) return false;
    for (;;) {
      std::string fnOrOp;
      if (PeekOp("*") || PeekOp("/")) {
        fnOrOp = Next().text;
      } else if (PeekOp("%")) {
        Next();
        fnOrOp = "%";
      } else if (ImpliedProduct()) {
        fnOrOp = "*";
      } else {
        return true;
      }
      std::string rhs;
      if (!ParseUnary(rhs)) return false;
      out = fnOrOp == "%" ? "f_mod(" + out + "," + rhs + ")" : "(" + out + fnOrOp + rhs + ")";
    }
  }

  // Sits between multiplication and power, so a sign covers the whole power. Signs repeat: "--x"
  // becomes (-(-v0)) and "+x" is just v0.
  bool ParseUnary(std::string& out) {
    // On this failure the whole parse is abandoned, so depth is not restored.
    if (++depth > kMaxDepth) return false;
    bool ok = false;
    if (PeekOp("-") || PeekOp("+")) {
      const std::string op = Next().text;
      std::string inner;
      ok = ParseUnary(inner);
      out = op == "-" ? "(-" + inner + ")" : inner;
    } else if (PeekWord("not") || PeekOp("!")) {
      Next();
      std::string inner;
      ok = ParseUnary(inner);
      out = "f_not(" + inner + ")";
    } else {
      ok = ParsePower(out);
    }
    --depth;
    return ok;
  }

  // Power binds tighter than unary minus and groups to the right: -2^2 = -4, 2^3^2 = 2^9.
  bool ParsePower(std::string& out) {
    if (!ParsePrimary(out)) return false;
    if (!PeekOp("^")) return true;
    Next();
    std::string rhs;
    // The exponent is parsed through ParseUnary, which allows "2^-1". That recursion is also what
    // makes ^ group to the right.
    if (!ParseUnary(rhs)) return false;
    out = "(" + out + "^" + rhs + ")";
    return true;
  }

  bool ParsePrimary(std::string& out) {
    if (++depth > kMaxDepth) return false;
    const bool ok = ParsePrimaryInner(out);
    --depth;
    return ok;
  }

  bool ParsePrimaryInner(std::string& out) {
    // Always consumes one token, even when it fails. Next stays on End, so a missing operand fails
    // here.
    const Token& t = Next();
    switch (t.kind) {
      case Tok::Number: {
        // Digit literals convert to a finite value or infinity, never NaN. Infinity is emitted as
        // the defined constant rather than its printed form.
        if (!std::isfinite(t.number)) {
          out = "c_inf";
        } else {
          char buf[40];
          // 17 significant digits reproduce any double exactly.
          std::snprintf(buf, sizeof buf, "%.17g", t.number);
          out = buf;
        }
        lastKind = Tok::Number;
        return true;
      }
      case Tok::LParen: {
        // A parenthesised group restarts at the lowest precedence level.
        if (!ParseOr(out)) return false;
        if (Next().kind != Tok::RParen) return false;
        out = "(" + out + ")";
        lastKind = Tok::RParen;
        return true;
      }
      case Tok::Name: {
        // A reserved word where an operand is expected fails, as in "x and and y".
        if (IsWordOperator(t.text)) return false;
        const auto fn = Functions().find(t.text);
        // Functions are looked up before constants and variables. So "sin + 1" fails in ParseCall,
        // which demands '(' after a function name.
        if (fn != Functions().end()) return ParseCall(t.text, fn->second, out);
        if (Peek().kind == Tok::LParen) return false;  // unknown function
        if (IsConstant(t.text)) {
          out = "c_" + t.text;
        } else {
          // Variables go to muParser by number: its identifiers are limited in length.
          const auto found = std::find(variables.begin(), variables.end(), t.text);
          // The index is taken before the push, so a new name gets the next free number: "x+y+x"
          // becomes v0, v1, v0 with variables {x, y}.
          out = "v" + std::to_string(found - variables.begin());
          if (found == variables.end()) variables.push_back(t.text);
        }
        lastKind = Tok::Name;
        return true;
      }
      default:
        return false;
    }
  }

  // Each argument is a full expression. "min(1,)" fails on the missing operand. "f()" gives count
  // 0, and every table entry needs at least one argument.
  bool ParseCall(const std::string& name, const FunctionInfo& info, std::string& out) {
    if (Next().kind != Tok::LParen) return false;
    std::string args;
    int count = 0;
    if (Peek().kind != Tok::RParen) {
      for (;;) {
        std::string arg;
        if (!ParseOr(arg)) return false;
        args += (count ? "," : "") + arg;
        ++count;
        if (Peek().kind == Tok::Comma) {
          Next();
          continue;
        }
        break;
      }
    }
    if (Next().kind != Tok::RParen) return false;
    // A maxArgs of -1 removes the upper limit. "pow(2)" fails the lower one.
    if (count < info.minArgs || (info.maxArgs >= 0 && count > info.maxArgs)) return false;
    out = "f_" + name + "(" + args + ")";
    // A call counts as a closing parenthesis for implied products, so "abs(x)2" multiplies.
    lastKind = Tok::RParen;
    return true;
  }

  const std::vector<Token>& toks;
  size_t pos = 0;
  int depth = 0;
  // Kind of the last operand parsed, read only by ImpliedProduct.
  Tok lastKind = Tok::End;
};

// Variables in order of first use (their muParser numbers) and the muParser text.
bool Translate(std::string_view text, std::string& muText, std::vector<std::string>& variables) {
  // Text longer than kMaxTextLength is refused before tokenizing.
  if (text.size() > kMaxTextLength) return false;
  std::vector<Token> tokens;
  if (!Tokenize(text, tokens)) return false;
  Parser parser(tokens);
  if (!parser.ParseAll(muText)) return false;
  // The caller's variables are assigned only on success.
  variables = std::move(parser.variables);
  return true;
}

void SortUnique(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// NaN passes through. Any finite value beyond float range becomes a signed infinity: 1e39 gives
// +inf.
float ToFloat(double d) {
  if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
  // Out-of-range doubles become infinities explicitly (the plain conversion is undefined).
  if (d > static_cast<double>(FLT_MAX)) return std::numeric_limits<float>::infinity();
  if (d < -static_cast<double>(FLT_MAX)) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

}  // namespace

// muParser reads doubles while callers bind floats. The shadows bridge the two, copied once per
// evaluation.
struct Expression::Impl {
  mu::Parser parser;
  std::vector<std::pair<float*, double>> shadows;  // bound floats and the doubles muParser reads
  bool compiled = false;
};

Expression::Expression() : impl(std::make_unique<Impl>()) {}
Expression::~Expression() = default;

bool Expression::Compile(std::string_view text, const std::vector<Binding>& bindings) {
  // Reset before anything else, so a failed Compile leaves the object uncompiled. Its old bindings
  // are dropped and Evaluate returns NaN.
  impl = std::make_unique<Impl>();
  std::string muText;
  std::vector<std::string> names;
  if (!Translate(text, muText, names)) return false;
  // Every free name must be bound; the first binding of a name wins.
  std::map<std::string, float*> bound;
  for (const Binding& b : bindings)
    if (b.value) bound.emplace(Lower(b.name), b.value);
  // Reserving exactly names.size() entries means no emplace_back below reallocates and moves
  // pointers already handed to muParser.
  impl->shadows.reserve(names.size());  // muParser keeps pointers into this vector
  // muParser reports errors by throwing. catch(...) turns any throw, allocation failure included,
  // into a false return.
  try {
    DefineAll(impl->parser);
    for (size_t i = 0; i < names.size(); ++i) {
      const auto it = bound.find(names[i]);
      if (it == bound.end()) return false;
      // Each shadow starts at the bound float's current value, so the trial Eval below runs on
      // real inputs.
      impl->shadows.emplace_back(it->second, static_cast<double>(*it->second));
      impl->parser.DefineVar("v" + std::to_string(i), &impl->shadows.back().second);
    }
    impl->parser.SetExpr(muText);
    // muParser reports some errors only at the first evaluation: try one now.
    (void)impl->parser.Eval();
  } catch (...) {
    // A fresh Impl drops the partly defined parser and its shadows, so compiled stays false.
    impl = std::make_unique<Impl>();
    return false;
  }
  impl->compiled = true;
  return true;
}

// Every bound float is read through its pointer on each call, so each must stay valid while the
// expression is compiled.
float Expression::Evaluate() {
  if (!impl->compiled) return std::numeric_limits<float>::quiet_NaN();
  // Refreshing the shadows first lets callers change the bound floats and simply call again.
  for (auto& [source, shadow] : impl->shadows) shadow = static_cast<double>(*source);
  try {
    return ToFloat(impl->parser.Eval());
  } catch (...) {
    return std::numeric_limits<float>::quiet_NaN();
  }
}

bool Expression::IsCompiled() const { return impl->compiled; }

bool CollectVariables(std::string_view text, std::vector<std::string>& names) {
  std::string muText;
  // Sorted alphabetically, so the order of first use, and with it the v<n> numbering, is lost. The
  // parser already lists each name once.
  if (Translate(text, muText, names)) {
    SortUnique(names);
    return true;
  }
  // Translate leaves names untouched on failure, so it is cleared here instead.
  names.clear();
  return false;
}

bool IsReservedName(std::string_view name) {
  // Matches the name exactly as given, against tables that hold lower-case names only.
  return Functions().count(name) > 0 || IsConstant(name) || IsWordOperator(name);
}

}  // namespace expr
