// The expression attribute driver: a property's value from a formula typed as text, x being the
// item-local time in seconds and every other free name a user variable with a value of its own.
// Compiles once per text change; see docs/expressions.md for the accepted syntax.
#pragma once

#include "model/AttribDriver.h"
#include "support/expression/Expression.h"

#include <memory>
#include <string>
#include <vector>

struct ExpressionVariable {
  std::string name;
  float value = 0.0f;
};

class ExpressionDriver : public NoneDriver {
 public:
  ExpressionDriver(fxBase* owner, ParamDesc* target);

  // Fields, then "nVarCount" and "Vars".
  void Load(const Json::Value& object) override;
  void Save(Json::Value& object) override;
  // Always true; a text that does not compile gives a quiet NaN.
  bool Evaluate(float seconds, float* value) override;
  void DrawEditor() override;

  // Rebuilds the compiled state from `_sExpression` and brings the user variables in line with
  // the names the text uses (new ones at 0, unused ones removed, the others kept with their values).
  void Compile();

  std::string _sExpression;
  std::vector<ExpressionVariable> variables;

 private:
  struct CompiledState {
    std::string text;
    expr::Expression expression;
    float x = 0.0f;
  };
  std::unique_ptr<CompiledState> compiled;
};

// The page that the editor's help link opens, by its absolute path whatever the working folder:
// the copy the build puts beside the program (docs/expressions.md), else the checkout's own.
std::string ExpressionHelpPage();
