// The effect class registry: the engine's classes at their fixed indices with the builder's
// completions, the next registration's index, and creation by exact class name.
#include <gtest/gtest.h>

#include <string>

#include "effects/FxClassRegistry.h"
#include "effects/fxBase.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"

namespace {

// The engine's classes in registry index order: entry i must be the name at registry.classes[i],
// from fxBase at 0 to fxLensflare at 36, 37 in all.
const char* const kEngineClasses[] = {"fxBase",
                                      "fxSequence",
                                      "fxDemoGlobalParams",
                                      "fxMusic",
                                      "fxMusicReference",
                                      "fxReference",
                                      "fxBasicShader2d",
                                      "fxBasicShader3d",
                                      "fxBufferDisplay",
                                      "fxBufferDefault",
                                      "fxBufferStencil",
                                      "fxBasicScene",
                                      "fxCamera",
                                      "fxCameraReference",
                                      "fxImage",
                                      "fxShaderBase",
                                      "fxShader",
                                      "fxAmbientParticles",
                                      "fxVectorDisplay",
                                      "fxMorph",
                                      "fxText",
                                      "fxTextStash",
                                      "fxSVG",
                                      "fxPostDistortion",
                                      "fxPostVHS",
                                      "fxParticleEmitter",
                                      "fxObjLoader",
                                      "fxGLTFLoader",
                                      "fxPostColorGradingAA",
                                      "fxPostColorBasic",
                                      "fxVectorDeformWave",
                                      "fxBufferVideo",
                                      "fxFluidDisplay",
                                      "fxBufferSequence",
                                      "fxSkybox",
                                      "fxVectorShadow",
                                      "fxLensflare"};

// Get must hand back the same instance each time. The first 37 slots must match the table, and
// each class must know its own index and have a category. Only fxBase, at index 0, has no parent.
TEST(FxClassRegistry, EngineClassesHoldTheirIndices) {
  FxClassRegistry& registry = FxClassRegistry::Get();
  EXPECT_EQ(&registry, &FxClassRegistry::Get());
  // A minimum rather than an exact count, since classes registered later in the same process sit
  // after the 37. ASSERT stops the test before the loop can index past the end.
  ASSERT_GE(registry.classes.size(), 37u);
  for (int32_t i = 0; i < 37; ++i) {
    const ClassDesc* desc = registry.classes[static_cast<size_t>(i)];
    EXPECT_EQ(desc->className, kEngineClasses[i]) << "index " << i;
    EXPECT_EQ(desc->index, i) << desc->className;
    EXPECT_FALSE(desc->category.empty()) << desc->className;
    EXPECT_EQ(desc->parent == nullptr, i == 0) << desc->className;
  }
  // Spot checks of what the builder adds to the declared classes: category, colour and the parent
  // link, compared by pointer through Find.
  const ClassDesc* shader = registry.Find("fxShader");
  EXPECT_EQ(shader->category, "2d");
  EXPECT_EQ(shader->color, 0xff30aaf7u);
  EXPECT_EQ(shader->parent, registry.Find("fxShaderBase"));
  EXPECT_EQ(registry.Find("fxBasicShader2d")->category, "Debug");
  EXPECT_EQ(registry.Find("fxBasicShader3d")->category, "Debug");
  EXPECT_TRUE(registry.Find("fxBasicShader3d")->params.empty());
  const ClassDesc* cameraReference = registry.Find("fxCameraReference");
  EXPECT_EQ(cameraReference->category, "Camera");
  EXPECT_EQ(cameraReference->color, 0xff1e3bfeu);
  ASSERT_EQ(cameraReference->params.size(), 1u);
  EXPECT_EQ(cameraReference->params[0]->name, "FxCamera");
  // fxBase is kept out of sight by its "_HIDDEN_" category and declares 15 parameters.
  EXPECT_EQ(registry.Find("fxBase")->category, "_HIDDEN_");
  EXPECT_EQ(registry.Find("fxBase")->params.size(), 15u);
  EXPECT_EQ(registry.Find("fxBufferVideo")->parent, registry.Find("fxBufferDisplay"));
  EXPECT_EQ(registry.Find("fxBufferSequence")->parent, registry.Find("fxSequence"));
}

// A registration takes the index equal to the count before it, so the first class after the
// engine's gets 37. The test only holds when no other class came first, hence the skip.
TEST(FxClassRegistry, ProductionClassesFollowFrom37) {
  FxClassRegistry& registry = FxClassRegistry::Get();
  // Each case runs in a process of its own under ctest; run together, test classes come first.
  if (registry.classes.size() != 37u) GTEST_SKIP() << "other classes were registered in this process";
  // Static because the registry keeps the pointer and Find returns it later; a local object would
  // leave a dangling entry once the test returned.
  static ClassDesc production(fxBase::GetClassDesc(), "fxProductionTest", &fxBase::Create);
  registry.Register(&production);
  EXPECT_EQ(production.index, 37);
  EXPECT_EQ(registry.classes.size(), 38u);
  EXPECT_EQ(registry.Find("fxProductionTest"), &production);
}

// CreateFx matches "Class" exactly. A different case, a trailing space, a number and a missing key
// all give nullptr instead of a near match.
TEST(FxClassRegistry, CreatesByExactClassNameWithConstructorValues) {
  FxClassRegistry& registry = FxClassRegistry::Get();
  Sequence sequence(1);
  Json::Value object;
  for (const char* text : {R"({"Class": "fxshader"})", R"({"Class": "fxShader "})", R"({"Class": 7})", "{}"}) {
    ASSERT_TRUE(JsonParse(text, object));
    EXPECT_EQ(registry.CreateFx(object, &sequence), nullptr) << text;
  }
  ASSERT_TRUE(JsonParse(R"({"Class": "fxCameraReference"})", object));
  fxBase* fx = registry.CreateFx(object, &sequence);
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->state, FxStateCreated);
  EXPECT_EQ(fx->Name, "fxCameraReference");
  EXPECT_TRUE(fx->drivers.empty());
  EXPECT_EQ(fx->ViewportRectIn, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
  // Creation alone leaves the effect in FxStateCreated with no drivers and the full-view rectangle
  // (0, 0, 1, 1).
  EXPECT_EQ(fx->ownerSequence, nullptr) << "set only while the properties load";
  delete fx;

  // Every engine class can be made, driven through its lifecycle and deleted.
  for (const char* name : kEngineClasses) {
    // Each class is given a Properties block with FadeIn 3, to show the properties are loaded
    // during creation for every class.
    ASSERT_TRUE(JsonParse(std::string("{\"Class\": \"") + name + "\", \"Properties\": {\"FadeIn\": 3}}", object));
    fxBase* made = registry.CreateFx(object, &sequence);
    ASSERT_NE(made, nullptr) << name;
    EXPECT_TRUE(made->IsKindOf(name));
    EXPECT_EQ(made->FadeIn, 3) << name;
    // Taking each effect to a started state and back to FxStateCreated runs its start and stop
    // paths before the delete.
    made->SetState(FxStateSequenceStarted);
    made->SetState(FxStateCreated);
    delete made;
  }
}

}  // namespace
