// Expression driver: compilation, user-variable bookkeeping and persistence.
#include "model/ExpressionDriver.h"

#include "model/SafeJson.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/Platform.h"

std::string ExpressionHelpPage() {
  struct stat info {};
  const std::string besideProgram = platform::ExecutableFolder() + "/docs/expressions.md";
  if (!platform::ExecutableFolder().empty() && stat(besideProgram.c_str(), &info) == 0) return besideProgram;
  return NOCTURN_SOURCE_DIR "/docs/expressions.md";
}

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

ExpressionDriver::ExpressionDriver(fxBase* owner, ParamDesc* target) : NoneDriver(owner, target) {
  AddString("_sExpression", &_sExpression);
}

void ExpressionDriver::Compile() {
  compiled = std::make_unique<CompiledState>();
  compiled->text = _sExpression;
  std::vector<std::string> names;
  if (expr::CollectVariables(_sExpression, names)) {
    for (const std::string& name : names) {
      if (name == "x") continue;
      const bool known = std::any_of(variables.begin(), variables.end(),
                                     [&name](const ExpressionVariable& v) { return v.name == name; });
      if (!known) variables.push_back(ExpressionVariable{name, 0.0f});
    }
    variables.erase(std::remove_if(variables.begin(), variables.end(),
                                   [&names](const ExpressionVariable& v) {
                                     return !std::binary_search(names.begin(), names.end(), v.name) || v.name == "x";
                                   }),
                    variables.end());
  }
  // The user variables are bound by address; the list does not change again until the next
  // compilation or load, and a load discards this state.
  std::vector<expr::Binding> bindings;
  bindings.push_back({"x", &compiled->x});
  for (ExpressionVariable& v : variables) bindings.push_back({v.name, &v.value});
  compiled->expression.Compile(_sExpression, bindings);
}

bool ExpressionDriver::Evaluate(float seconds, float* value) {
  if (!compiled || compiled->text != _sExpression) Compile();
  compiled->x = seconds;
  *value = compiled->expression.Evaluate();
  return true;
}

void ExpressionDriver::Save(Json::Value& object) {
  NoneDriver::Save(object);
  Json::Value vars(Json::arrayValue);
  for (const ExpressionVariable& v : variables) {
    Json::Value e(Json::objectValue);
    e["name"] = v.name;
    e["value"] = static_cast<double>(v.value);
    vars.append(e);
  }
  JsonSetMember(object, "nVarCount", static_cast<int32_t>(variables.size()));
  JsonSetMember(object, "Vars", vars);
}

void ExpressionDriver::Load(const Json::Value& object) {
  NoneDriver::Load(object);
  // The list is rebuilt, so bindings into it would dangle: compile again at the next evaluation.
  compiled.reset();
  const Json::Value& vars = JsonMember(object, "Vars");
  // A count beyond the listed variables only adds nameless entries that the next compilation
  // removes; capping it keeps a corrupt count from allocating without bound.
  const int32_t count = std::clamp(JsonGetInt(object, "nVarCount", 0), 0, static_cast<int32_t>(JsonArraySize(vars)));
  variables.assign(static_cast<size_t>(count), ExpressionVariable{});
  for (int32_t i = 0; i < count; ++i) {
    const Json::Value& e = JsonElement(vars, static_cast<uint32_t>(i));
    // Names are matched without regard to case, as the formula's names are.
    variables[static_cast<size_t>(i)].name = Lower(JsonGetString(e, "name", ""));
    variables[static_cast<size_t>(i)].value = JsonGetFloat(e, "value", 0.0f);
  }
}
