// Formulas typed in timeline files ("0.5+0.5*sin(x*k)"): our own small syntax front end over
// muParser. It reads the syntax documented in docs/expressions.md (case-insensitive names, word
// operators, implied multiplication, = as equality ...), hands muParser a rewritten text, and
// keeps every muParser exception inside. Used by the expression attribute driver.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace expr {

// A free name of a formula bound to a float that the caller owns (read at every evaluation).
struct Binding {
  std::string name;  // matched without regard to case
  float* value = nullptr;
};

// Texts longer than this are refused: formulas are one line, and the rewritten text must stay
// within muParser's own limit on expression length.
constexpr size_t kMaxTextLength = 2048;

class Expression {
 public:
  Expression();
  ~Expression();
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;

  // Compiles `text` with the given variables. False when the text does not parse or uses a name
  // that is neither bound nor known; the expression then evaluates to a quiet NaN.
  bool Compile(std::string_view text, const std::vector<Binding>& bindings);
  // The value with the bound variables' current values, or a quiet NaN when nothing is compiled.
  float Evaluate();
  bool IsCompiled() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

// The free names of a text (everything but functions, constants and word operators), lower-cased,
// sorted and without repeats. False, with `names` emptied, when the text does not parse.
bool CollectVariables(std::string_view text, std::vector<std::string>& names);

// True for names that the syntax reserves (functions, constants, word operators); lower case.
bool IsReservedName(std::string_view name);

}  // namespace expr
