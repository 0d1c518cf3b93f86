// Class and property descriptors: a test class chain with every property type, found by name
// through the chain, and values written and read through the recorded offsets.
#include "display/Transform.h"
#include "model/ClassDesc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Root of the test chain. The root descriptor's offsets are measured from this class, yet the
// tests apply them to a TestEffect address; that works because TestRoot lies at offset zero of
// TestEffect, which LayoutRuleCheck confirms.
class TestRoot {
 public:
  virtual ~TestRoot() = default;
  float FadeIn = 0.25f;
  // Registered as a ParamVec4, so it gets x, y, z and w children; "Viewport/RectIn.z" is child 2,
  // at the array's offset plus 2 * sizeof(float).
  float RectIn[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

// Stands in for a texture property. Its seven field offsets go to RegisterTextureParamLayout, and
// a ParamTexture gets one child per offset, in the order given: children[0] is the file, [2] the
// filter enum and [4] the V wrap enum.
struct FakeTexture {
  std::string file;
  std::string ref;
  int32_t filter = 1;
  int32_t wrapU = 2;
  int32_t wrapV = 2;
  float uv[4] = {1, 1, 1, 1};
  float mat[4] = {1, 1, 1, 1};
};

// Three labels, handed to SetEnumItems together with the count 3.
const char* const kModes[] = {"A", "B", "C"};

// One field for each property type the descriptor knows, plus FadeInShadow to show that a name
// already used by an ancestor is shadowed.
class TestEffect : public TestRoot {
 public:
  bool Enabled = true;
  int32_t Slider = 3;
  int32_t Count = 4;
  float Speed = 1.5f;
  std::string Text = "text";
  std::string Path = "img/a.png";
  int32_t Mode = 1;
  float Color[3] = {1, 1, 1};
  float ColorA[4] = {1, 1, 1, 1};
  float ColorS[4] = {1, 1, 1, 1};
  int32_t Cells[2] = {1, 2};
  int32_t Cells3[3] = {1, 2, 3};
  int32_t Cells4[4] = {1, 2, 3, 4};
  float V2[2] = {0, 0};
  float V3[3] = {0, 0, 0};
  float V4[4] = {0, 0, 0, 0};
  float S2[2] = {1, 1};
  float S3[3] = {1, 1, 1};
  // The transform leaves Pos, Pivot, Rot and Scale map onto translation, pivot, angle (or rotation
  // in 3D) and scale in these structs.
  rvTransform2D T2;
  rvTransform3D T3;
  // Six floats behind five children: Cam[2] is Roll, Cam[3] is Dist, and Pan is a two-float child
  // covering Cam[4] and Cam[5].
  float Cam[6] = {0, 0, 0, 10, 0, 0};
  FakeTexture Tex;
  VideoParam Video;
  float Grade[4] = {1, 1, 1, 1};
  // Written through the array's "Videos.size" child, whose offset is the count offset given to
  // AddParamArray.
  int32_t VideoCount = 0;
  // The capacity of 16 here matches the last argument of AddParamArray, which sets the size
  // child's maxInt to 16.
  VideoParam Videos[16];
  // Registered under the name "FadeIn" as well, but lookups search ancestors first, so this field
  // is never reached by name.
  float FadeInShadow = 9.0f;
};

// Builds both descriptors from scratch on each construction, so every test gets its own copies.
// The texture layout, in contrast, is process-wide state.
struct Descs {
  ClassDesc root{nullptr, "TestRoot", nullptr};
  ClassDesc effect{&root, "TestEffect", nullptr};
  Descs() {
    // Must run before the ParamTexture is added; without a registered layout the texture property
    // gets no children, as TextureWithoutRegisteredLayoutHasNoChildren shows.
    RegisterTextureParamLayout({NOCTURN_FIELD_OFFSET(FakeTexture, file), NOCTURN_FIELD_OFFSET(FakeTexture, ref),
                                NOCTURN_FIELD_OFFSET(FakeTexture, filter), NOCTURN_FIELD_OFFSET(FakeTexture, wrapU),
                                NOCTURN_FIELD_OFFSET(FakeTexture, wrapV), NOCTURN_FIELD_OFFSET(FakeTexture, uv),
                                NOCTURN_FIELD_OFFSET(FakeTexture, mat)});
    root.AddParam(ParamFloat, "FadeIn", NOCTURN_FIELD_OFFSET(TestRoot, FadeIn));
    root.AddParam(ParamVec4, "Viewport/RectIn", NOCTURN_FIELD_OFFSET(TestRoot, RectIn));
    ClassDesc& e = effect;
    e.AddParam(ParamBool, "Enabled", NOCTURN_FIELD_OFFSET(TestEffect, Enabled));
    e.AddParam(ParamIntSlider, "Slider", NOCTURN_FIELD_OFFSET(TestEffect, Slider))->SetRangeInt(0, 10);
    e.AddParam(ParamInt, "Count", NOCTURN_FIELD_OFFSET(TestEffect, Count));
    // The prefix applies to params added while it is set: this one is named "Motion/Speed" with
    // label "Speed". Clearing it afterwards keeps the later names bare, so FindParam("Speed")
    // finds nothing.
    e.namePrefix = "Motion/";
    e.AddParam(ParamFloat, "Speed", NOCTURN_FIELD_OFFSET(TestEffect, Speed))->SetRange(0, 4);
    e.namePrefix.clear();
    e.AddParam(ParamString, "Text", NOCTURN_FIELD_OFFSET(TestEffect, Text));
    e.AddParam(ParamFilePath, "Path", NOCTURN_FIELD_OFFSET(TestEffect, Path))->SetFileFolder("img");
    // A separator has no field, hence offset 0; it gets no children and no range.
    e.AddParam(ParamSeparator, "Sep", 0);
    e.AddParam(ParamEnum, "Mode", NOCTURN_FIELD_OFFSET(TestEffect, Mode))->SetEnumItems(kModes, 3);
    e.AddParam(ParamColor, "Color", NOCTURN_FIELD_OFFSET(TestEffect, Color));
    e.AddParam(ParamColorAlpha, "ColorA", NOCTURN_FIELD_OFFSET(TestEffect, ColorA));
    e.AddParam(ParamColorStrength, "ColorS", NOCTURN_FIELD_OFFSET(TestEffect, ColorS));
    // An int range on an Int2 lands on its int-slider children; the parent's own range stays null.
    e.AddParam(ParamInt2, "Cells", NOCTURN_FIELD_OFFSET(TestEffect, Cells))->SetRangeInt(1, 8);
    e.AddParam(ParamInt3, "Cells3", NOCTURN_FIELD_OFFSET(TestEffect, Cells3));
    e.AddParam(ParamInt4, "Cells4", NOCTURN_FIELD_OFFSET(TestEffect, Cells4));
    // Marks V2's components as ordered: the parent gets both bounds, child 0 only an upper bound
    // and child 1 only a lower bound.
    e.AddParam(ParamVec2, "V2", NOCTURN_FIELD_OFFSET(TestEffect, V2))->SetOrderedComponents();
    e.AddParam(ParamVec3, "V3", NOCTURN_FIELD_OFFSET(TestEffect, V3));
    e.AddParam(ParamVec4, "V4", NOCTURN_FIELD_OFFSET(TestEffect, V4));
    e.AddParam(ParamScale2, "S2", NOCTURN_FIELD_OFFSET(TestEffect, S2));
    e.AddParam(ParamScale3, "S3", NOCTURN_FIELD_OFFSET(TestEffect, S3));
    e.AddParam(ParamTransform2D, "T2", NOCTURN_FIELD_OFFSET(TestEffect, T2));
    e.AddParam(ParamTransform3D, "T3", NOCTURN_FIELD_OFFSET(TestEffect, T3));
    e.AddParam(ParamCamera, "Cam", NOCTURN_FIELD_OFFSET(TestEffect, Cam));
    e.AddParam(ParamTexture, "Tex", NOCTURN_FIELD_OFFSET(TestEffect, Tex))->SetFileFolder("img");
    e.AddParam(ParamVideo, "Video", NOCTURN_FIELD_OFFSET(TestEffect, Video));
    e.AddParam(ParamGrading, "Grade", NOCTURN_FIELD_OFFSET(TestEffect, Grade));
    // Arguments: name, element type, stride, offset of element 0, offset of the count field,
    // capacity. This yields a size child followed by one child per element.
    e.AddParamArray("Videos", ParamVideo, sizeof(VideoParam), NOCTURN_FIELD_OFFSET(TestEffect, Videos),
                    NOCTURN_FIELD_OFFSET(TestEffect, VideoCount), 16);
    // Shadowed: the root's FadeIn is found first.
    e.AddParam(ParamFloat, "FadeIn", NOCTURN_FIELD_OFFSET(TestEffect, FadeInShadow));
  }
};

}  // namespace

// The group is the text before the first '/', the label is everything after it. So "A/B/C" gives
// group "A" with label "B/C", and "/x" gives an empty group.
TEST(ParamDesc, NamesSplitIntoGroupAndLabel) {
  const struct {
    const char* name;
    const char* group;
    const char* label;
  } cases[] = {
      {"Speed", "", "Speed"}, {"Viewport/RectIn", "Viewport", "RectIn"}, {"A/B/C", "A", "B/C"}, {"/x", "", "x"}};
  for (const auto& c : cases) {
    ParamDesc d(ParamFloat, c.name, 0);
    EXPECT_EQ(d.group, c.group) << c.name;
    EXPECT_EQ(d.label, c.label) << c.name;
  }
}

// Names resolve through the class chain, ancestors first, and must match exactly: case, trailing
// blanks and the "Motion/" prefix all count. A root never sees its subclasses' params.
TEST(ClassDesc, FindsThroughTheChainAncestorsFirst) {
  Descs d;
  // A dotted name walks into a composite's children: this resolves to the third child of the
  // root's second param.
  const ParamDesc* z = d.effect.FindParam("Viewport/RectIn.z");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z, d.root.params[1]->children[2].get());
  EXPECT_EQ(z->offset, NOCTURN_FIELD_OFFSET(TestRoot, RectIn) + 2 * sizeof(float));
  EXPECT_EQ(d.effect.FindParam("FadeIn"), d.root.params[0].get());
  EXPECT_EQ(d.effect.FindParam("Motion/Speed")->label, "Speed");
  EXPECT_EQ(d.effect.FindParam("Speed"), nullptr);
  EXPECT_EQ(d.effect.FindParam("fadein"), nullptr);
  EXPECT_EQ(d.effect.FindParam("FadeIn "), nullptr);
  EXPECT_EQ(d.root.FindParam("Enabled"), nullptr);
  // A ClassDesc reports itself shared; an InstanceClassDesc copy does not (see
  // InstanceDescriptorIsAnIndependentCopy).
  EXPECT_TRUE(d.effect.IsShared());
  EXPECT_EQ(d.effect.color, 0xff57494au);
  // -1 is the index before anything assigns one; the instance test sets it to 7.
  EXPECT_EQ(d.effect.index, -1);
}

// Drives every leaf through its descriptor against a single object, checking both the raw field
// and the read-back helper.
TEST(ClassDesc, WritesAndReadsEveryLeafThroughOffsets) {
  Descs d;
  TestEffect fx;
  void* obj = &fx;
  struct FloatCase {
    const char* name;
    const float* field;
  };
  const FloatCase floats[] = {
      {"FadeIn", &fx.FadeIn},
      {"Viewport/RectIn.w", &fx.RectIn[3]},
      {"Motion/Speed", &fx.Speed},
      {"Color.b", &fx.Color[2]},
      {"ColorA.a", &fx.ColorA[3]},
      {"ColorS.s", &fx.ColorS[3]},
      {"V2.y", &fx.V2[1]},
      {"V3.z", &fx.V3[2]},
      {"V4.x", &fx.V4[0]},
      {"S2.y", &fx.S2[1]},
      {"S3.z", &fx.S3[2]},
      {"T2.Pos.x", &fx.T2.translation.x},
      {"T2.Pivot.y", &fx.T2.pivot.y},
      {"T2.Rot", &fx.T2.angle},
      {"T2.Scale.y", &fx.T2.scale.y},
      {"T3.Pos.z", &fx.T3.translation.z},
      {"T3.Rot.x", &fx.T3.rotation.x},
      {"T3.Scale.y", &fx.T3.scale.y},
      {"T3.Pivot.x", &fx.T3.pivot.x},
      {"Cam.Roll", &fx.Cam[2]},
      {"Cam.Dist", &fx.Cam[3]},
      {"Cam.Pan.y", &fx.Cam[5]},
      {"Tex.Uv.z", &fx.Tex.uv[2]},
      {"Tex.Mat.w", &fx.Tex.mat[3]},
      {"Grade.g", &fx.Grade[1]},
  };
  // Starts at 100 and steps by 1, so each leaf receives a value none of the others gets.
  float value = 100.0f;
  for (const FloatCase& c : floats) {
    const ParamDesc* p = d.effect.FindParam(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    // Every leaf here reports ParamFloat, even inside colours, transforms, the camera and the
    // texture.
    EXPECT_EQ(p->type, ParamFloat) << c.name;
    WriteParamScalar<float>(obj, *p, value);
    EXPECT_EQ(*c.field, value) << c.name;
    EXPECT_EQ(ReadParamScalar<float>(obj, *p), value) << c.name;
    value += 1.0f;
  }
  struct IntCase {
    const char* name;
    int32_t type;
    const int32_t* field;
  };
  // The children of the Int2 to Int4 composites, the video start frames and the array size all
  // report ParamIntSlider. The texture's filter and wrap children report ParamEnum.
  const IntCase ints[] = {{"Slider", ParamIntSlider, &fx.Slider},
                          {"Count", ParamInt, &fx.Count},
                          {"Mode", ParamEnum, &fx.Mode},
                          {"Cells.y", ParamIntSlider, &fx.Cells[1]},
                          {"Cells3.z", ParamIntSlider, &fx.Cells3[2]},
                          {"Cells4.w", ParamIntSlider, &fx.Cells4[3]},
                          {"Tex.TexFilter", ParamEnum, &fx.Tex.filter},
                          {"Tex.TexWrapV", ParamEnum, &fx.Tex.wrapV},
                          {"Video.StartFrame", ParamIntSlider, &fx.Video.startFrame},
                          {"Videos.size", ParamIntSlider, &fx.VideoCount},
                          {"Videos[15].StartFrame", ParamIntSlider, &fx.Videos[15].startFrame}};
  // Negative values counting down from -50 keep each write distinct from the fields' small
  // positive defaults.
  int32_t i = -50;
  for (const IntCase& c : ints) {
    const ParamDesc* p = d.effect.FindParam(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->type, c.type) << c.name;
    WriteParamScalar<int32_t>(obj, *p, i);
    EXPECT_EQ(*c.field, i) << c.name;
    --i;
  }
  for (const char* name : {"Enabled", "Video.Enabled", "Videos[3].Enabled"}) {
    const ParamDesc* p = d.effect.FindParam(name);
    ASSERT_NE(p, nullptr) << name;
    WriteParamBool(obj, *p, false);
    EXPECT_FALSE(ReadParamBool(obj, *p)) << name;
  }
  EXPECT_FALSE(fx.Enabled);
  EXPECT_FALSE(fx.Video.enabled);
  EXPECT_FALSE(fx.Videos[3].enabled);
  EXPECT_TRUE(fx.Videos[2].enabled);
  struct StringCase {
    const char* name;
    const std::string* field;
  };
  const StringCase strings[] = {{"Text", &fx.Text},
                                {"Path", &fx.Path},
                                {"Tex.TexFile", &fx.Tex.file},
                                {"Tex.TexRef", &fx.Tex.ref},
                                {"Video.File", &fx.Video.file},
                                {"Videos[7].File", &fx.Videos[7].file}};
  for (const StringCase& c : strings) {
    const ParamDesc* p = d.effect.FindParam(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    *ParamStringField(obj, *p) = std::string("set ") + c.name;
    EXPECT_EQ(*c.field, std::string("set ") + c.name);
  }
  EXPECT_EQ(ParamStringField(obj, *d.effect.FindParam("Count")), nullptr);
}

// Checks the child counts, and whether the composite itself carries a range or only its children
// do.
TEST(ClassDesc, CompositesHaveTheirChildrenAndRanges) {
  Descs d;
  const struct {
    const char* name;
    size_t children;
    bool parentRanged;
    float min, max;
  } cases[] = {
      {"Color", 3, true, 0, 1},  {"ColorA", 4, true, 0, 1},       {"ColorS", 4, false, 0, 0}, {"Cells", 2, false, 0, 0},
      {"V4", 4, false, 0, 0},    {"S2", 2, true, 0.01f, 2},       {"S3", 3, true, 0.01f, 2},  {"T2", 4, false, 0, 0},
      {"T3", 4, false, 0, 0},    {"Cam", 5, false, 0, 0},         {"Tex", 7, false, 0, 0},    {"Video", 3, false, 0, 0},
      {"Grade", 4, false, 0, 0}, {"Motion/Speed", 0, true, 0, 4}, {"Sep", 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    const ParamDesc* p = d.effect.FindParam(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->children.size(), c.children) << c.name;
    EXPECT_EQ(p->range != nullptr, c.parentRanged) << c.name;
    // Min and max are compared only where a range is expected, since an unranged case has nothing
    // to compare.
    if (p->range && c.parentRanged) {
      EXPECT_FLOAT_EQ(p->range->min, c.min) << c.name;
      EXPECT_FLOAT_EQ(p->range->max, c.max) << c.name;
    }
  }
  // Leaf ranges are set by the composite that creates them. ColorS's rgb children run 0..1 while
  // its strength child s runs 0..10, yet the parent has no range.
  const struct {
    const char* name;
    float min, max;
  } leaves[] = {{"Color.g", 0, 1},         {"ColorS.b", 0, 1},
                {"ColorS.s", 0, 10},       {"T2.Pos.x", -200, 200},
                {"T2.Pivot.y", -200, 200}, {"T2.Rot", -180, 180},
                {"T2.Scale.x", 0.01f, 2},  {"T3.Rot.z", -180, 180},
                {"T3.Scale.z", 0.01f, 2},  {"Cam.Yaw", -3.141592f, 3.141592f},
                {"Cam.Dist", 0.01f, 2000}, {"Cam.Pan.x", 0, 2000}};
  for (const auto& c : leaves) {
    const ParamDesc* p = d.effect.FindParam(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    ASSERT_NE(p->range, nullptr) << c.name;
    EXPECT_FLOAT_EQ(p->range->min, c.min) << c.name;
    EXPECT_FLOAT_EQ(p->range->max, c.max) << c.name;
  }
  // An int range lands on the int-slider children only.
  const ParamDesc* cells = d.effect.FindParam("Cells");
  EXPECT_EQ(cells->range, nullptr);
  ASSERT_NE(cells->children[1]->range, nullptr);
  EXPECT_EQ(cells->children[1]->range->minInt, 1);
  EXPECT_EQ(cells->children[1]->range->maxInt, 8);
  EXPECT_EQ(d.effect.FindParam("Slider")->range->maxInt, 10);
  // Float ranges skip the int slider itself.
  ParamDesc slider(ParamIntSlider, "s", 0);
  slider.SetRange(0, 1);
  EXPECT_EQ(slider.range, nullptr);
  // Children names and file settings.
  const ParamDesc* tex = d.effect.FindParam("Tex");
  // Child names carry the parent's name and a dot. SetFileFolder("img") is stored as "img/" on the
  // parent and forwarded to the file child.
  EXPECT_EQ(tex->children[0]->name, "Tex.TexFile");
  EXPECT_EQ(tex->children[0]->fileFilter, ".png|.jpg");
  EXPECT_EQ(tex->startFolder, "img/");
  EXPECT_EQ(tex->children[0]->startFolder, "img/");
  // The filter enum has six items and the wrap enums share their own item list, so index 1 of the
  // V wrap is "Mirror".
  EXPECT_EQ(tex->children[2]->enumCount, 6);
  EXPECT_STREQ(tex->children[2]->enumItems[5], "Linear Pixel / Linear Mipmap");
  EXPECT_STREQ(tex->children[4]->enumItems[1], "Mirror");
  EXPECT_EQ(d.effect.FindParam("Path")->startFolder, "img/");
  EXPECT_EQ(d.effect.FindParam("Video.File")->fileFilter, ".bpg");
  // Ordered components.
  const ParamDesc* v2 = d.effect.FindParam("V2");
  EXPECT_TRUE(v2->lowerBound && v2->upperBound);
  EXPECT_FALSE(v2->children[0]->lowerBound);
  EXPECT_TRUE(v2->children[0]->upperBound);
  EXPECT_TRUE(v2->children[1]->lowerBound);
  EXPECT_FALSE(v2->children[1]->upperBound);
  // On a colour, SetOrderedComponents sets no bounds; the ordering is tested on V2 only.
  ParamDesc colour(ParamColor, "c", 0);
  colour.SetOrderedComponents();
  EXPECT_FALSE(colour.lowerBound);
}

// Sixteen elements plus the size child give 17 children: element i sits at children[i + 1], and
// consecutive elements are sizeof(VideoParam) bytes apart.
TEST(ClassDesc, ArrayOfVideos) {
  Descs d;
  const ParamDesc* videos = d.effect.FindParam("Videos");
  ASSERT_NE(videos, nullptr);
  EXPECT_EQ(videos->type, ParamArray);
  ASSERT_EQ(videos->children.size(), 17u);
  EXPECT_EQ(videos->children[0]->name, "Videos.size");
  EXPECT_EQ(videos->children[0]->range->maxInt, 16);
  EXPECT_EQ(videos->children[2]->name, "Videos[1]");
  EXPECT_EQ(d.effect.FindParam("Videos[1].File")->offset - d.effect.FindParam("Videos[0].File")->offset,
            sizeof(VideoParam));

  // With a prefix set, the array's own name takes "Group/", but its children are named from the
  // bare "List".
  ClassDesc c(nullptr, "C", nullptr);
  c.namePrefix = "Group/";
  const ParamDesc* a = c.AddParamArray("List", ParamVec2, 2 * sizeof(float), 64, 8, 2);
  EXPECT_EQ(a->name, "Group/List");
  EXPECT_EQ(a->children[0]->name, "List.size");
  EXPECT_EQ(a->children[2]->name, "List[1]");
  // Element 1 starts at 64 + 1 * 8 bytes, and y is the second float, so the offset is 64 + 8 + 4 =
  // 64 + 3 * sizeof(float).
  EXPECT_EQ(c.FindParam("List[1].y")->offset, 64 + 3 * sizeof(float));
  // A zero or negative capacity still yields the size child, and nothing else.
  EXPECT_EQ(c.AddParamArray("Empty", ParamFloat, sizeof(float), 0, 0, 0)->children.size(), 1u);
  EXPECT_EQ(c.AddParamArray("Neg", ParamFloat, sizeof(float), 0, 0, -3)->children.size(), 1u);
}

// The texture layout is global, so the test saves it, clears it, and puts it back at the end.
TEST(ClassDesc, TextureWithoutRegisteredLayoutHasNoChildren) {
  // Another test of this program may have registered the layout already.
  const std::optional<TextureParamLayout> saved = CurrentTextureParamLayout();
  RestoreTextureParamLayout(std::nullopt);
  ClassDesc c(nullptr, "C", nullptr);
  EXPECT_FALSE(HasTextureParamLayout());
  ParamDesc* tex = c.AddParam(ParamTexture, "Tex", 0);
  EXPECT_TRUE(tex->children.empty());
  tex->SetFileFolder("img");  // nothing to forward to, no crash
  EXPECT_EQ(tex->startFolder, "img/");
  // Type numbers outside the known set produce a param without children.
  EXPECT_TRUE(ParamDesc::Make(99, "x", 0)->children.empty());
  EXPECT_TRUE(ParamDesc::Make(-1, "x", 0)->children.empty());
  RestoreTextureParamLayout(saved);
}

// The copy shares the parent pointer and copies index and category, but starts with an empty
// namePrefix and its own param objects. A param added to the copy stays out of the shared
// descriptor, and ranges are copied too.
TEST(ClassDesc, InstanceDescriptorIsAnIndependentCopy) {
  Descs d;
  d.effect.index = 7;
  d.effect.category = "Test";
  d.effect.namePrefix = "P/";
  InstanceClassDesc inst(d.effect);
  EXPECT_FALSE(inst.IsShared());
  EXPECT_EQ(inst.index, 7);
  EXPECT_EQ(inst.parent, &d.root);
  EXPECT_EQ(inst.category, "Test");
  EXPECT_EQ(inst.namePrefix, "");
  ASSERT_EQ(inst.params.size(), d.effect.params.size());
  EXPECT_NE(inst.params[0].get(), d.effect.params[0].get());
  inst.AddParam(ParamFloat, "Dynamic", 0);
  EXPECT_NE(inst.FindParam("Dynamic"), nullptr);
  EXPECT_EQ(d.effect.FindParam("Dynamic"), nullptr);
  EXPECT_EQ(inst.FindParam("Cam.Dist")->range->max, 2000.0f);
  // Deleting through the base pointer is safe.
  ClassDesc* base = new InstanceClassDesc(d.effect);
  delete base;
}

// Bad lists Other first, so its TestRoot part sits behind Other's vtable pointer and int, not at
// offset zero; HasRootAtOffsetZero reports that for &bad.
TEST(ClassDesc, LayoutRuleCheck) {
  struct Other {
    virtual ~Other() = default;
    int32_t x = 0;
  };
  struct Bad : Other, TestRoot {};
  TestEffect good;
  Bad bad;
  EXPECT_TRUE((HasRootAtOffsetZero<TestRoot>(&good)));
  EXPECT_FALSE((HasRootAtOffsetZero<TestRoot>(&bad)));
}
