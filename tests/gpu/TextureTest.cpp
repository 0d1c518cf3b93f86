// Texture name resolution under a real GL context: effect buffers (colour, "#Depth", LOD scale,
// links cut when the effect goes), variables through the installed lookups, "#CopyColor#" and
// "#BufferDefault#", framebuffer and raw sources, display names, and per-texture pixel read-back.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GpuTestFixture.h"
#include "ImageFixture.h"
#include "gpu/Framebuffer.h"
#include "gpu/RenderBuffer.h"
#include "gpu/Texture.h"

namespace {

// An effect as the texture sees it: a link object owning a render buffer named like the effect.
struct FakeEffect : Dependency {
  explicit FakeEffect(const std::string& name, uint32_t framebufferFlags = kFbColor | kFbDepth) {
    buffer.Create(name, 16, 8, kRenderBufferHasFramebuffer, framebufferFlags);
  }
  RenderBuffer buffer;
};

// Stands for one texture variable: its name and its textures.
struct FakeVariable {
  std::string name;
  Texture textures[2];
};

std::map<std::string, FakeEffect*> effects;
std::map<std::string, FakeVariable*> variables;
int effectLookups = 0;

bool FindEffect(Sequence* sequence, const std::string& name, RenderBuffer** buffer, Dependency** link) {
  ++effectLookups;
  if (!sequence) return false;
  auto it = effects.find(name);
  if (it == effects.end()) return false;
  *buffer = &it->second->buffer;
  *link = it->second;
  return true;
}

VariableItem* FindVar(const std::string& name, int32_t* component) {
  const size_t dot = name.find('.');
  auto it = variables.find(name.substr(0, dot));
  if (it == variables.end()) return nullptr;
  *component = dot == std::string::npos ? 0 : 1;
  return reinterpret_cast<VariableItem*>(it->second);
}

Texture* VarTexture(VariableItem* variable, int32_t component) {
  auto* v = reinterpret_cast<FakeVariable*>(variable);
  return component >= 0 && component < 2 ? &v->textures[component] : nullptr;
}

const std::string* VarName(const VariableItem* variable) {
  return &reinterpret_cast<const FakeVariable*>(variable)->name;
}

// Any non-null sequence: the fake lookup only tells "with" from "without".
int sequenceToken = 0;
Sequence* const kSequence = reinterpret_cast<Sequence*>(&sequenceToken);

class TextureTest : public GpuTest {
 public:
  void SetUp() override {
    GpuTest::SetUp();
    effects.clear();
    variables.clear();
    effectLookups = 0;
    TextureNameLookups lookups;
    lookups.findEffectBuffer = &FindEffect;
    lookups.findTextureVariable = &FindVar;
    lookups.variableTexture = &VarTexture;
    lookups.variableName = &VarName;
    SetTextureNameLookups(lookups);
  }
  void TearDown() override {
    SetTextureNameLookups(TextureNameLookups());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GpuTest::TearDown();
  }
  // Fills the whole of a framebuffer with one colour.
  static void Paint(Framebuffer& target, float r, float g, float b) {
    FramebufferBinding saved;
    target.Bind(saved);
    DrawSolidQuad(r, g, b, 1.0f);
    Framebuffer::RestoreBinding(saved);
  }
  static Rgba Pixel(uint32_t texture, int width, int height) { return ReadTexels(texture, -1, width, height)[0]; }
};

Texture Named(const std::string& bufferName) {
  Texture t;
  t.settings.bufferName = bufferName;
  return t;
}

TEST_F(TextureTest, EffectBufferResolvesWithItsSequenceAndStaysResolved) {
  FakeEffect blur("Blur");
  effects["Blur"] = &blur;
  blur.buffer.viewportScale = {0.5f, 0.25f};
  Texture t = Named("Blur");
  t.ResolveTextureName(kSequence);
  EXPECT_EQ(t.renderBuffer, &blur.buffer);
  EXPECT_TRUE(t.DependsOn(&blur));
  EXPECT_EQ(blur.dependents.size(), 1u);
  float scale[2] = {0, 0};
  const uint32_t color = blur.buffer.framebuffer->GetColorTexture(0);
  EXPECT_EQ(t.GetGLTexture(scale), color);
  EXPECT_FLOAT_EQ(scale[0], 0.5f);
  EXPECT_FLOAT_EQ(scale[1], 0.25f);
  EXPECT_EQ(t.GetWidth(), 16);
  EXPECT_EQ(t.GetHeight(), 8);
  EXPECT_EQ(t.GetDisplayName(), "Blur");
  // Resolved: the calls without a sequence neither look up again nor lose the source.
  effectLookups = 0;
  EXPECT_EQ(t.GetGLTexture(), color);
  EXPECT_EQ(t.GetGLTexture(), color);
  EXPECT_EQ(effectLookups, 0);

  Texture d = Named("Blur#Depth");
  d.ResolveTextureName(kSequence);
  const uint32_t depth = d.GetGLTexture();
  EXPECT_NE(depth, 0u);
  EXPECT_NE(depth, color);
  EXPECT_EQ(depth, blur.buffer.framebuffer->glObjects->depth[0]);
  EXPECT_TRUE(d.depth);
  EXPECT_EQ(d.GetGLTexture(), depth);
  EXPECT_EQ(blur.dependents.size(), 2u);
}

TEST_F(TextureTest, LinkIsCutFromEitherSide) {
  auto glow = std::make_unique<FakeEffect>("Glow");
  effects["Glow"] = glow.get();
  Texture kept = Named("Glow");
  kept.ResolveTextureName(kSequence);
  {
    Texture gone = Named("Glow");
    gone.ResolveTextureName(kSequence);
    EXPECT_EQ(glow->dependents.size(), 2u);
  }
  // The texture went first: the effect no longer lists it.
  EXPECT_EQ(glow->dependents, std::vector<Dependency*>{&kept});

  // The effect goes: the texture loses its buffer and, without a sequence, finds nothing else.
  effects.clear();
  glow.reset();
  EXPECT_EQ(kept.renderBuffer, nullptr);
  EXPECT_TRUE(kept.dependencies.empty());
  EXPECT_EQ(kept.GetGLTexture(), 0u);
  EXPECT_FALSE(kept.HasSource());

  // A copy of a linked texture holds no link and re-resolves on its own.
  FakeEffect again("Glow");
  effects["Glow"] = &again;
  kept.ResolveTextureName(kSequence);
  Texture copy(kept);
  EXPECT_TRUE(copy.dependencies.empty());
  EXPECT_EQ(copy.renderBuffer, nullptr);
  EXPECT_EQ(again.dependents, std::vector<Dependency*>{&kept});
  copy.ResolveTextureName(kSequence);
  EXPECT_EQ(again.dependents.size(), 2u);
}

TEST_F(TextureTest, MovedTextureTakesItsLinkAlong) {
  FakeEffect blur("Blur");
  effects["Blur"] = &blur;
  std::vector<Texture> textures(1);
  textures[0].settings.bufferName = "Blur";
  textures[0].ResolveTextureName(kSequence);
  for (int i = 0; i < 20; ++i) textures.emplace_back();
  EXPECT_EQ(textures[0].renderBuffer, &blur.buffer);
  EXPECT_EQ(blur.dependents, std::vector<Dependency*>{&textures[0]});
  Texture moved(std::move(textures[0]));
  EXPECT_EQ(moved.renderBuffer, &blur.buffer);
  EXPECT_EQ(textures[0].renderBuffer, nullptr);
  EXPECT_TRUE(textures[0].dependencies.empty());
  EXPECT_EQ(blur.dependents, std::vector<Dependency*>{&moved});
}

TEST_F(TextureTest, RenamedTextureMovesItsLinkToTheNewEffect) {
  FakeEffect a("A"), b("B");
  effects["A"] = &a;
  effects["B"] = &b;
  Texture t = Named("A");
  t.ResolveTextureName(kSequence);
  t.settings.bufferName = "B";
  t.ResolveTextureName(kSequence);
  EXPECT_EQ(t.renderBuffer, &b.buffer);
  EXPECT_TRUE(a.dependents.empty());
  EXPECT_EQ(t.dependencies, std::vector<Dependency*>{&b});
}

TEST_F(TextureTest, UnknownNamesAndMissingLayersGiveNoTexture) {
  Texture unknown = Named("Nothing");
  unknown.ResolveTextureName(kSequence);
  EXPECT_EQ(unknown.GetGLTexture(), 0u);
  EXPECT_FALSE(unknown.HasSource());

  // A buffer that asks for a vector layer it does not hold yet lends no colour.
  FakeEffect vec("Vec");
  effects["Vec"] = &vec;
  vec.buffer.flags |= kRenderBufferVectorLayer;
  Texture t = Named("Vec");
  t.ResolveTextureName(kSequence);
  EXPECT_EQ(t.renderBuffer, &vec.buffer);
  EXPECT_EQ(t.GetGLTexture(), 0u);
}

TEST_F(TextureTest, VariableNamesGiveTheVariablesTexture) {
  Framebuffer first, second;
  first.Create("First", 4, 4, kFbColor);
  second.Create("Second", 2, 2, kFbColor);
  FakeVariable noise;
  noise.name = "Noise";
  noise.textures[0].SetFramebufferSource(&first);
  noise.textures[1].SetFramebufferSource(&second);
  variables["Noise"] = &noise;

  Texture t = Named("Noise");
  EXPECT_EQ(t.GetGLTexture(), first.GetColorTexture(0));
  EXPECT_EQ(t.variable, reinterpret_cast<VariableItem*>(&noise));
  EXPECT_EQ(t.GetWidth(), 4);
  Texture c = Named("Noise.b");
  EXPECT_EQ(c.GetGLTexture(), second.GetColorTexture(0));
  EXPECT_EQ(c.component, 1);
  EXPECT_EQ(c.GetHeight(), 2);

  // A variable whose texture names the variable again ends in 0, not in endless recursion.
  FakeVariable loop;
  loop.name = "Loop";
  loop.textures[0].settings.bufferName = "Loop";
  variables["Loop"] = &loop;
  Texture l = Named("Loop");
  EXPECT_EQ(l.GetGLTexture(), 0u);
  EXPECT_EQ(l.GetWidth(), 0);
  first.Destroy();
  second.Destroy();
}

TEST_F(TextureTest, CopyColorCopiesThePictureAfreshOnEveryCall) {
  RenderBuffer scene;
  scene.Create("Scene", 8, 8, kRenderBufferHasFramebuffer, kFbColor);
  RenderBuffer::Bind(&scene);
  Framebuffer& fb = *scene.framebuffer;
  Paint(fb, 1, 0, 0);
  Texture t = Named("#CopyColor#");
  const uint32_t first = t.GetGLTexture();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(fb.currentSide, 0);
  EXPECT_EQ(first, fb.GetColorTexture(1));
  EXPECT_EQ(Pixel(first, 8, 8), (Rgba{255, 0, 0, 255}));

  Paint(fb, 0, 1, 0);
  const uint32_t second = t.GetGLTexture();
  EXPECT_EQ(fb.currentSide, 0);
  EXPECT_EQ(Pixel(second, 8, 8), (Rgba{0, 255, 0, 255}));
  RenderBuffer::Current = nullptr;
  scene.Destroy();
}

TEST_F(TextureTest, BufferDefaultCopiesWhenCurrentElseLendsItsColour) {
  MainRenderBuffer.Create("Default", 8, 8, kRenderBufferHasFramebuffer, kFbColor);
  RenderBuffer other;
  other.Create("Other", 8, 8, kRenderBufferHasFramebuffer, kFbColor);
  RenderBuffer::Bind(&MainRenderBuffer);
  Paint(*MainRenderBuffer.framebuffer, 0, 0, 1);
  Texture t = Named("#BufferDefault#");
  const uint32_t copy = t.GetGLTexture();
  EXPECT_EQ(copy, MainRenderBuffer.framebuffer->GetColorTexture(1));
  EXPECT_EQ(Pixel(copy, 8, 8), (Rgba{0, 0, 255, 255}));

  RenderBuffer::Bind(&other);
  EXPECT_EQ(t.GetGLTexture(), MainRenderBuffer.framebuffer->GetColorTexture(0));
  RenderBuffer::Current = nullptr;
  other.Destroy();
  MainRenderBuffer.Destroy();
}

TEST_F(TextureTest, DirectSourcesAndDisplayNames) {
  Framebuffer fb;
  fb.Create("Handed", 4, 2, kFbColor);
  Texture f;
  f.SetFramebufferSource(&fb);
  EXPECT_EQ(f.GetGLTexture(), fb.GetColorTexture(0));
  EXPECT_EQ(f.GetDisplayName(), "Handed");
  EXPECT_EQ(f.GetWidth(), 4);

  Texture raw;
  raw.SetRawTexture(1234);
  EXPECT_EQ(raw.GetGLTexture(), 1234u);
  EXPECT_TRUE(raw.HasSource());
  // A handed-over id counts as resolved whatever the buffer name (but the two copy names).
  raw.settings.bufferName = "Nowhere";
  EXPECT_EQ(raw.GetGLTexture(), 1234u);
  EXPECT_EQ(raw.GetDisplayName(), "Nowhere");

  Texture empty;
  EXPECT_EQ(empty.GetGLTexture(), 0u);
  EXPECT_EQ(empty.GetDisplayName(), "");
  EXPECT_EQ(DefaultTexture.GetGLTexture(), 0u);
  EXPECT_EQ(FindLastHash("Blur#Depth"), 4);
  EXPECT_EQ(FindLastHash("#CopyColor#"), 10);
  EXPECT_EQ(FindLastHash("Plain"), -1);
  fb.Destroy();
}

TEST_F(TextureTest, ReadPixelsKeepsOneCopyPerTexture) {
  Framebuffer red, blue;
  red.Create("Red", 4, 4, kFbColor);
  blue.Create("Blue", 2, 2, kFbColor);
  Paint(red, 1, 0, 0);
  Paint(blue, 0, 0, 1);
  Texture a, b;
  a.SetFramebufferSource(&red);
  b.SetFramebufferSource(&blue);

  const uint8_t* pa = a.ReadPixels();
  const uint8_t* pb = b.ReadPixels();
  ASSERT_NE(pa, nullptr);
  ASSERT_NE(pb, nullptr);
  EXPECT_NE(pa, pb);
  EXPECT_EQ(pa[0], 255);
  EXPECT_EQ(pa[2], 0);
  EXPECT_EQ(pa[4 * 4 * 4 - 4], 255);
  EXPECT_EQ(pb[0], 0);
  EXPECT_EQ(pb[2], 255);
  // Reading the first again gives its own pixels, not the last texture's.
  EXPECT_EQ(a.ReadPixels()[0], 255);

  // A second call on one texture returns the copy without reading the GPU again...
  Paint(red, 0, 1, 0);
  EXPECT_EQ(a.ReadPixels(), pa);
  EXPECT_EQ(pa[0], 255);
  EXPECT_EQ(pa[1], 0);
  // ...until the texture releases its source.
  a.ReleaseSource();
  a.SetFramebufferSource(&red);
  const uint8_t* fresh = a.ReadPixels();
  EXPECT_EQ(fresh[0], 0);
  EXPECT_EQ(fresh[1], 255);
  EXPECT_EQ(b.ReadPixels()[2], 255);

  Texture none;
  EXPECT_EQ(none.ReadPixels(), nullptr);
  red.Destroy();
  blue.Destroy();
}

}  // namespace
