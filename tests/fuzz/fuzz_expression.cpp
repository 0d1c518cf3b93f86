// The expression language of the expression driver: compiled with two bound names, evaluated,
// and its free names collected.
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "support/expression/Expression.h"

NOCTURN_FUZZ_TARGET(expression) {
  const std::string text = FuzzText(data, size);
  float x = 0.5f, t = 2.0f;
  expr::Expression expression;
  expression.Compile(text, {{"x", &x}, {"t", &t}});
  const volatile float value = expression.Evaluate();
  (void)value;
  std::vector<std::string> names;
  expr::CollectVariables(text, names);
  return 0;
}
