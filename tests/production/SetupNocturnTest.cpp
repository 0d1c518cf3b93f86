// The fade-in and eye-rotation writer: made by class name from a timeline item's properties, what
// each flag writes into the two variables, and that a missing, locked or short variable is skipped
// without a message.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/LogConsole.h"
#include "effects/FxClassRegistry.h"
#include "model/SafeJson.h"
#include "model/Seed.h"
#include "model/Variable.h"
#include "production/fxSetupNocturn.h"

namespace {

// Each test starts with empty registries and an empty log; fxSetupNocturn is registered only when
// the registry does not already know it, so several tests in one process do not register it twice.
class SetupNocturnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    ClearLog();
    FxClassRegistry& registry = FxClassRegistry::Get();
    if (!registry.Find("fxSetupNocturn")) registry.Register(fxSetupNocturn::InitClassDesc());
  }
  void TearDown() override { VariableManager::DeleteAllForTests(); }
  // The two variables as the setup makes them: the fade-in at 1, the eye rotation with an amount.
  void MakeVariables() {
    // Starting values 1 and (3, 4, 7) make any write show as a change.
    fadeIn = CreateVariableFloat("Var_Fadein", "");
    fadeIn->values[0] = 1.0f;
    eye = CreateVariableFloat("Var_EyeRot", "rotx|roty|amount");
    eye->values = {3.0f, 4.0f, 7.0f};
  }
  // Wraps the properties into a timeline item and builds it through the registry; EXPECT is used
  // because ASSERT cannot be used in a function that returns a value, and the dynamic_cast gives
  // null for any other class, which callers assert against.
  static std::unique_ptr<fxSetupNocturn> Make(const char* properties) {
    Json::Value item;
    EXPECT_TRUE(JsonParse(std::string(R"({"Class": "fxSetupNocturn", "Properties": )") + properties + "}", item));
    return std::unique_ptr<fxSetupNocturn>(
        dynamic_cast<fxSetupNocturn*>(FxClassRegistry::Get().CreateFx(item, nullptr)));
  }

  VariableFloat* fadeIn = nullptr;
  VariableFloat* eye = nullptr;
};

TEST_F(SetupNocturnTest, EachFlagWritesItsVariable) {
  const char* const kValues = R"("EyeVarValues.x": 0.5, "EyeVarValues.y": -0.25, "EyeVarValues.z": 2)";
  struct Case {
    const char* flags;
    float fadeIn;
    std::vector<float> eye;
  };
  // Example: with EyeVarUpdate, the values (0.5, -0.25, 2) turn (3, 4, 7) into (1, -0.5, 7): the
  // first two components are x and y times z (0.5 × 2, -0.25 × 2), and the third stays.
  // FadeInUpdate sets the fade-in to 0.
  const Case cases[] = {
      {R"("FadeInUpdate": true, "EyeVarUpdate": true, )", 0.0f, {1.0f, -0.5f, 7.0f}},
      {R"("FadeInUpdate": true, )", 0.0f, {3.0f, 4.0f, 7.0f}},
      {R"("EyeVarUpdate": true, )", 1.0f, {1.0f, -0.5f, 7.0f}},
      {"", 1.0f, {3.0f, 4.0f, 7.0f}},
  };
  for (const Case& c : cases) {
    // Fresh variables for each case, so one case's writes do not carry over into the next.
    VariableManager::DeleteAllForTests();
    MakeVariables();
    std::unique_ptr<fxSetupNocturn> fx = Make((std::string("{") + c.flags + kValues + "}").c_str());
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->EyeVarValues, glm::vec3(0.5f, -0.25f, 2.0f));
    fx->OnUpdate();
    EXPECT_EQ(fadeIn->values[0], c.fadeIn) << c.flags;
    EXPECT_EQ(eye->values, c.eye) << c.flags;
  }
}

TEST_F(SetupNocturnTest, MissingLockedOrShortVariablesAreSkippedSilently) {
  std::unique_ptr<fxSetupNocturn> fx =
      Make(R"({"FadeInUpdate": true, "EyeVarUpdate": true, "EyeVarValues.x": 1, "EyeVarValues.y": 1,
               "EyeVarValues.z": 1})");
  ASSERT_NE(fx, nullptr);
  // The log is cleared after creation, so only messages from the OnUpdate calls are counted by the
  // final check.
  ClearLog();
  fx->OnUpdate();  // neither variable exists

  MakeVariables();
  fadeIn->flags |= kVariableFlagLocked;
  eye->flags |= kVariableFlagLocked;
  fx->OnUpdate();
  EXPECT_EQ(fadeIn->values[0], 1.0f);
  EXPECT_EQ(eye->values, (std::vector<float>{3.0f, 4.0f, 7.0f}));

  VariableManager::DeleteAllForTests();
  // The eye variable now has one component, too few for the two rotation values.
  VariableFloat* oneValue = CreateVariableFloat("Var_EyeRot", "rotx");
  fx->OnUpdate();
  EXPECT_EQ(oneValue->values, std::vector<float>{1.0f});
  // An empty log shows that all three cases, missing, locked and short, were skipped without a
  // message.
  EXPECT_EQ(CopyLogText(GetLog()), "");
}

TEST_F(SetupNocturnTest, DescriptorHasItsColourAndProperties) {
  const ClassDesc* desc = FxClassRegistry::Get().Find("fxSetupNocturn");
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->color, 0xffffc0b7u);
  EXPECT_TRUE(desc->category.empty());
  // An item with no properties shows the defaults: both flags off, values at zero.
  std::unique_ptr<fxSetupNocturn> fx = Make("{}");
  ASSERT_NE(fx, nullptr);
  EXPECT_FALSE(fx->FadeInUpdate);
  EXPECT_FALSE(fx->EyeVarUpdate);
  EXPECT_EQ(fx->EyeVarValues, glm::vec3(0.0f));
}

}  // namespace
