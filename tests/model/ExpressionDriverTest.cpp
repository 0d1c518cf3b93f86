// Expression syntax (our front end over muParser) and the expression driver: a table of texts and
// values, the variable collection, hostile inputs, and the user variables following the text.
#include "model/ExpressionDriver.h"

#include "model/ParamDesc.h"
#include "model/SafeJson.h"
#include "support/expression/Expression.h"

#include <gtest/gtest.h>

#include "DriverTestSupport.h"

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

// Eval binds x=1.5, "A"=2 and "b"=-1 by address and compiles against them. The table's "a" and "B"
// cases therefore check that name lookup ignores case. A text that fails to compile yields NaN, so
// it fails EXPECT_NEAR instead of stopping the test.
float Eval(const std::string& text, float x = 1.5f, float a = 2.0f, float b = -1.0f) {
  expr::Expression e;
  // The bound floats are this call's parameters, so their addresses stay valid until Evaluate
  // returns on the next line.
  if (!e.Compile(text, {{"x", &x}, {"A", &a}, {"b", &b}})) return std::nanf("");
  return e.Evaluate();
}

// Built once on first call and shared by every driver in this file as its float "Speed" target.
ParamDesc& Target() {
  static ParamDesc d(ParamFloat, "Speed", 0);
  return d;
}

// The names are kept in list order, so comparing with a vector checks both the names and their
// order.
std::vector<std::string> Names(const ExpressionDriver& d) {
  std::vector<std::string> out;
  for (const ExpressionVariable& v : d.variables) out.push_back(v.name);
  return out;
}

}  // namespace

// Worked cases: "2^3^2" is 2^9=512, so powers group to the right; "-2^2" is -4, so unary minus
// binds looser than ^; "2e-1x" reads the number 0.2 and then multiplies by x=1.5, giving 0.3.
TEST(ExpressionSyntax, TextsToValues) {
  const float pi = 3.14159265f;
  const struct {
    const char* text;
    float expected;
  } cases[] = {
      // precedence and grouping
      {"1+2*3", 7},
      {"(1+2)*3", 9},
      {"2^3^2", 512},
      {"-2^2", -4},
      {"2^-1", 0.5f},
      {"10-4-3", 3},
      {"8/4/2", 1},
      {"-x", -1.5f},
      {"--x", 1.5f},
      {"+x", 1.5f},
      // implied multiplication
      {"2x", 3},
      {"3(x+1)", 7.5f},
      {"(x)(2)", 3},
      {"(x+1)2", 5},
      {"2pi", 2 * pi},
      {"2sin(0)+1", 1},
      {"2e-1x", 0.3f},
      {"2a*b", -4},
      // case
      {"X*2", 3},
      {"SIN(0)+Pi", pi},
      {"a", 2},
      {"B", -1},
      // equality and comparison
      {"1=1", 1},
      {"1==2", 0},
      {"1<>2", 1},
      {"1!=1", 0},
      {"1+2=3", 1},
      {"x<2", 1},
      {"x>=1.5", 1},
      {"x<=1", 0},
      // word and symbol logic
      {"1 and 0", 0},
      {"1 or 0", 1},
      {"1 xor 1", 0},
      {"1 xor 0", 1},
      {"1 nand 1", 0},
      {"0 nor 0", 1},
      {"not 0", 1},
      {"not 1 or 1", 1},
      {"1<2 and 3>2", 1},
      {"1 && 0 || 1", 1},
      {"!x", 0},
      {"x>1 AND x<2", 1},
      // functions
      {"7 % 4", 3},
      {"-7 % 4", -3},
      {"abs(-2)", 2},
      {"floor(-1.5)", -2},
      {"ceil(1.2)", 2},
      {"round(2.5)", 3},
      {"round(-2.5)", -3},
      {"trunc(-1.7)", -1},
      {"frac(-1.25)", -0.25f},
      {"sgn(-3)", -1},
      {"sgn(0)", 0},
      {"min(3,1,2)", 1},
      {"max(3,1,2)", 3},
      {"clamp(0,5,1)", 1},
      {"clamp(0,-5,1)", 0},
      {"pow(2,10)", 1024},
      {"exp(0)", 1},
      {"log(1)", 0},
      {"log10(1000)", 3},
      {"sqrt(16)", 4},
      {"avg(1,2,3,6)", 3},
      {"sum(1,2,3)", 6},
      {"atan2(1,1)", pi / 4},
      {"cos(pi)", -1},
      {"tan(0)+asin(0)+acos(1)+atan(0)", 0},
      {"if(x>1, 10, 20)", 10},
      {"mod(7,4)", 3},
      // constants and numbers
      {"epsilon", FLT_EPSILON},
      {"1e3", 1000},
      {".5", 0.5f},
      {"1.25E+2", 125},
  };
  // The 1e-5 tolerance absorbs float rounding, as in atan2(1,1) against pi/4. Streaming the text
  // makes a failure name its case.
  for (const auto& c : cases) EXPECT_NEAR(Eval(c.text), c.expected, 1e-5f) << c.text;
  // Infinity, whether written or reached by overflow, compiles and evaluates rather than being
  // rejected.
  EXPECT_TRUE(std::isinf(Eval("inf")));
  EXPECT_TRUE(std::isinf(Eval("1e999")));
  EXPECT_TRUE(std::isinf(Eval("1e300*1e300")));
  EXPECT_TRUE(std::isnan(Eval("0/0")));  // a valid text may still compute NaN
}

// Every text here must fail to compile without throwing. The failed Expression must then evaluate
// to NaN.
TEST(ExpressionSyntax, HostileInputsGiveNaNWithoutThrowing) {
  std::vector<std::string> texts = {
      "",           " ",    "sin(", "1 +",   "* 2",       "()",       "(,)",         "min()",  "atan2(1)",
      "clamp(1,2)", "1 2",  "x y",  "@",     "1..2",      "and",      "x = = 1",     "foo(1)", "sin",
      "pi(2)",      "x(2)", "1)",   "(1",    "a,b",       "\x01",     "caf\xc3\xa9", "2 ^",    "not",
      "1 % ",       "nope", "x;1",  "\"1\"", "1 ? 2 : 3", "sin(1,2)", "2a b",
  };
  // Beyond the fixed list: 5000 unclosed parentheses, 300-deep nesting, 1000 unary minuses, a sum
  // past the length limit, and a text that holds an embedded NUL.
  texts.push_back(std::string(5000, '('));
  texts.push_back(std::string(300, '(') + "1" + std::string(300, ')'));
  texts.push_back(std::string(1000, '-') + "1");
  std::string longSum = "1";
  for (int i = 0; i < 1100; ++i) longSum += "+1";
  texts.push_back(longSum);  // longer than the accepted text length
  texts.push_back(std::string("1") + '\0' + "+1");
  for (const std::string& text : texts) {
    float x = 1.0f;
    expr::Expression e;
    bool ok = true;
    EXPECT_NO_THROW(ok = e.Compile(text, {{"x", &x}})) << text.substr(0, 30);
    EXPECT_FALSE(ok) << text.substr(0, 30);
    EXPECT_TRUE(std::isnan(e.Evaluate())) << text.substr(0, 30);
    std::vector<std::string> names = {"stale"};
    // "nope" is a plain name that fails only because nothing binds it, as "x*k" shows below. It
    // and "x;1" are left out of the collection check.
    if (text != "nope" && text != "x;1") {
      // A failed collection returns false and also clears the output, so the "stale" seed must be
      // gone.
      EXPECT_FALSE(expr::CollectVariables(text, names)) << text.substr(0, 30);
      EXPECT_TRUE(names.empty());
    }
  }
  // Moderate nesting and long names are fine.
  EXPECT_EQ(Eval(std::string(40, '(') + "1" + std::string(40, ')')), 1.0f);
  // A 1000-character name compiles, and the bound "QQ…" matches the "qq…" text regardless of case:
  // 3*2=6.
  float v = 3.0f;
  expr::Expression e;
  ASSERT_TRUE(e.Compile(std::string(1000, 'q') + "*2", {{std::string(1000, 'Q'), &v}}));
  EXPECT_EQ(e.Evaluate(), 6.0f);
}

// The expected lists show that collected names are lower-cased, have no duplicates, come out
// sorted, and skip functions, constants and logic words. For example, "B*x + a + b + A" gives {a,
// b, x}.
TEST(ExpressionSyntax, CollectsVariableNames) {
  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"B*x + a + b + A", {"a", "b", "x"}},
      {"sin(x)*pi", {"x"}},
      {"2*pi*x", {"x"}},
      {"epsilon + inf", {}},
      {"speed_2 * Speed_2 + _k", {"_k", "speed_2"}},
      {"not a and b or c xor d", {"a", "b", "c", "d"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    EXPECT_TRUE(expr::CollectVariables(c.text, names)) << c.text;
    EXPECT_EQ(names, c.names) << c.text;
  }
  EXPECT_TRUE(expr::IsReservedName("sin"));
  EXPECT_TRUE(expr::IsReservedName("xor"));
  EXPECT_TRUE(expr::IsReservedName("pi"));
  EXPECT_FALSE(expr::IsReservedName("x"));
  // Bound values are read at every evaluation, without recompiling.
  float x = 1.0f;
  expr::Expression e;
  // The Expression keeps the pointer, not the value, so setting x to 2 after compiling gives
  // 2*10=20.
  ASSERT_TRUE(e.Compile("x*10", {{"x", &x}}));
  x = 2.0f;
  EXPECT_EQ(e.Evaluate(), 20.0f);
  // An unbound name does not compile.
  expr::Expression unbound;
  EXPECT_FALSE(unbound.Compile("x*k", {{"x", &x}}));
}

// x is the evaluation time, so "x*2" at 1.5 gives 3 and creates no user variable. A change to
// _sExpression is picked up at the next Evaluate.
TEST(ExpressionDriver, UserVariablesFollowTheText) {
  ExpressionDriver d(nullptr, &Target());
  d._sExpression = "x*2";
  EXPECT_FLOAT_EQ(At(d, 1.5f), 3.0f);
  EXPECT_TRUE(d.variables.empty());

  d._sExpression = "a*x+b";
  // New variables a and b start at 0, so 0*2+0=0.
  EXPECT_FLOAT_EQ(At(d, 2.0f), 0.0f);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"a", "b"}));
  // Writing the value directly is read at the next evaluation: 3*2+0=6.
  d.variables[0].value = 3.0f;  // the editor's slider: no recompilation needed
  EXPECT_FLOAT_EQ(At(d, 2.0f), 6.0f);

  // Shrinking the text drops b but keeps a's value of 3, so surviving variables keep their values
  // by name.
  d._sExpression = "a*x";
  EXPECT_FLOAT_EQ(At(d, 2.0f), 6.0f);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"a"}));
  EXPECT_EQ(d.variables[0].value, 3.0f);

  // Constants in any case, and X as the time, create no variables.
  for (const char* text : {"pi", "2*pi*x", "X*PI"}) {
    d._sExpression = text;
    At(d, 1.0f);
    EXPECT_TRUE(d.variables.empty()) << text;
  }
  // q is created at 0, so the result is 0+1=1.
  d._sExpression = "q + 1";
  EXPECT_FLOAT_EQ(At(d, 1.0f), 1.0f);
  for (const char* text : {"", "sin(", "q +"}) {
    d._sExpression = text;
    EXPECT_TRUE(std::isnan(At(d, 1.0f))) << text;
    EXPECT_EQ(Names(d), (std::vector<std::string>{"q"})) << text;  // a failed collection keeps the list
  }
  // At's check passes here, so a driver with an empty text reports success while its value is NaN.
  ExpressionDriver empty(nullptr, &Target());
  EXPECT_TRUE(std::isnan(At(empty, 0.0f)));
  EXPECT_TRUE(empty.variables.empty());
}

// The loaded values are matched to names by the first compilation: 2*3+1=7. The list reports the
// lowered name "b", while the text keeps "B".
TEST(ExpressionDriver, LoadedValuesSurviveTheFirstCompilation) {
  Json::Value in;
  ASSERT_TRUE(JsonParse(R"({"_eType": 5, "_sExpression": "a*x+B", "nVarCount": 2,
      "Vars": [{"name": "a", "value": 2}, {"name": "B", "value": 1}]})",
                        in));
  ExpressionDriver d(nullptr, &Target());
  d.Load(in);
  EXPECT_FLOAT_EQ(At(d, 3.0f), 7.0f);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"a", "b"}));

  Json::Value out;
  // Save writes the count, the lowered names, the text unchanged and the type. Reloading the copy
  // gives the same 7.
  d.Save(out);
  EXPECT_EQ(out["nVarCount"].asInt(), 2);
  EXPECT_EQ(out["Vars"][1]["name"].asString(), "b");
  EXPECT_EQ(out["_sExpression"].asString(), "a*x+B");
  EXPECT_EQ(out["_eType"].asInt(), 5);
  ExpressionDriver copy(nullptr, &Target());
  copy.Load(out);
  EXPECT_FLOAT_EQ(At(copy, 3.0f), 7.0f);

  // Loading after an evaluation replaces the list; the driver recompiles against the new one.
  ASSERT_TRUE(JsonParse(R"({"nVarCount": 1, "Vars": [{"name": "a", "value": 10}]})", in));
  // The new list has only a=10, and the text is unchanged, so b is recreated at 0: 10*1+0=10.
  d.Load(in);
  EXPECT_FLOAT_EQ(At(d, 1.0f), 10.0f);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"a", "b"}));

  // Without "nVarCount" the list empties; the compilation recreates the names at 0.
  ASSERT_TRUE(JsonParse(R"({"Vars": [{"name": "a", "value": 10}]})", in));
  // With no "nVarCount", Load ignores "Vars" and empties the list. Evaluation then recreates a and
  // b at 0, giving 0.
  d.Load(in);
  EXPECT_TRUE(d.variables.empty());
  EXPECT_FLOAT_EQ(At(d, 1.0f), 0.0f);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"a", "b"}));
}

// A huge count reads only the one entry present, giving 4. A negative count, a string count, a
// non-array "Vars" or wrongly typed entries leave a to be recreated at 0. A count of 1 with two
// entries reads only the first, giving 4.
TEST(ExpressionDriver, MalformedVariableListsAreBounded) {
  const char* cases[] = {
      R"({"_sExpression": "a", "nVarCount": 2000000000, "Vars": [{"name": "a", "value": 4}]})",
      R"({"_sExpression": "a", "nVarCount": -5, "Vars": [{"name": "a", "value": 4}]})",
      R"({"_sExpression": "a", "nVarCount": "3", "Vars": [{"name": "a", "value": 4}]})",
      R"({"_sExpression": "a", "nVarCount": 2, "Vars": {"name": "a", "value": 4}})",
      R"({"_sExpression": "a", "nVarCount": 2, "Vars": [5, {"name": ["a"], "value": "4"}]})",
      R"({"_sExpression": "a", "nVarCount": 1, "Vars": [{"name": "a", "value": 4}, {"name": "b"}]})",
  };
  const float expected[] = {4, 0, 0, 0, 0, 4};
  for (size_t i = 0; i < std::size(cases); ++i) {
    Json::Value in;
    ASSERT_TRUE(JsonParse(cases[i], in));
    ExpressionDriver d(nullptr, &Target());
    EXPECT_NO_THROW(d.Load(in)) << cases[i];
    // The size is checked right after Load, so the stated count never grows the list past the
    // entries present.
    EXPECT_LE(d.variables.size(), 2u) << cases[i];
    EXPECT_FLOAT_EQ(At(d, 0.0f), expected[i]) << cases[i];
    EXPECT_EQ(Names(d), (std::vector<std::string>{"a"})) << cases[i];
  }
}

// The help link names the syntax page by an absolute path that exists, whatever the working folder.
TEST(ExpressionDriver, HelpPageIsFoundFromAnyWorkingFolder) {
  namespace fs = std::filesystem;
  // The working folder is process-wide, so it is restored right after the call and the following
  // tests run where they started.
  const fs::path before = fs::current_path();
  fs::current_path(fs::temp_directory_path());
  const std::string page = ExpressionHelpPage();
  fs::current_path(before);
  EXPECT_TRUE(fs::path(page).is_absolute()) << page;
  EXPECT_TRUE(fs::is_regular_file(page)) << page;
  // The file name is checked along with absoluteness and existence, so some other existing file
  // cannot pass.
  EXPECT_EQ(fs::path(page).filename(), "expressions.md");
}
