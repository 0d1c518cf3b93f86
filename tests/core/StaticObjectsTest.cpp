// The ordered exit release: every object of the list released once, the last one first, whatever
// order the layers filled the list in; a second run, or a release that runs the list again, does
// nothing more. The core's own entries return their strings to their start values.
#include "core/StaticObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/DataArchive.h"

namespace {

std::vector<StaticObject>& Calls() {
  static std::vector<StaticObject> calls;
  return calls;
}

StaticObjectRegistry* reentered = nullptr;

template <StaticObject object>
void Record() {
  Calls().push_back(object);
  // A release that reaches the list again (an owner's destructor calling the exit path) must not
  // run anything twice.
  if (reentered) reentered->ReleaseAll();
}

template <int... I>
void SetAll(StaticObjectRegistry& registry, std::integer_sequence<int, I...>) {
  (registry.SetRelease(static_cast<StaticObject>(I), &Record<static_cast<StaticObject>(I)>), ...);
}

constexpr int kCount = static_cast<int>(StaticObject::Count);

}  // namespace

TEST(StaticObjects, ReleasedOnceLastBuiltFirst) {
  Calls().clear();
  StaticObjectRegistry registry;
  reentered = &registry;
  SetAll(registry, std::make_integer_sequence<int, kCount>());
  registry.SetRelease(StaticObject::HudsList, nullptr);  // an object that nobody registered is skipped
  registry.ReleaseAll();
  reentered = nullptr;

  std::vector<StaticObject> expected;
  for (int i = kCount - 1; i >= 0; --i) {
    if (static_cast<StaticObject>(i) != StaticObject::HudsList) expected.push_back(static_cast<StaticObject>(i));
  }
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(registry.ReleasedOrder(), expected);
  // Upper layers first: the effects' objects go before the model's, the model's before the core's.
  EXPECT_EQ(Calls().front(), StaticObject::ObjPartCatalogue);
  EXPECT_EQ(Calls().back(), StaticObject::DataFolder);

  registry.ReleaseAll();
  EXPECT_EQ(Calls().size(), expected.size());
  EXPECT_FALSE(registry.HasRelease(StaticObject::DataFolder));
  EXPECT_FALSE(registry.HasRelease(static_cast<StaticObject>(kCount)));
  registry.SetRelease(static_cast<StaticObject>(kCount), &Record<StaticObject::DataFolder>);  // out of range: ignored
  registry.SetRelease(static_cast<StaticObject>(-1), &Record<StaticObject::DataFolder>);
  registry.ReleaseAll();
  EXPECT_EQ(Calls().size(), expected.size());
}

TEST(StaticObjects, CoreStringsReturnToTheirStartValues) {
  const std::string folder = DataFolder, archive = ArchivePath;
  DataFolder = "DataSomewhere";
  ArchivePath = "./Somewhere.sts";
  DataFileExists("img/nowhere.png");  // leaves its resolved path behind
  ASSERT_FALSE(LastResolvedDataPath().empty());
  StaticObjectRegistry registry;
  RegisterCoreStaticObjects(registry);
  EXPECT_TRUE(registry.HasRelease(StaticObject::ResolvedDataPath));
  registry.ReleaseAll();
  EXPECT_TRUE(DataFolder.empty());
  EXPECT_TRUE(ArchivePath.empty());
  EXPECT_TRUE(LastResolvedDataPath().empty());
  EXPECT_EQ(registry.ReleasedOrder(), (std::vector<StaticObject>{StaticObject::ResolvedDataPath,
                                                                 StaticObject::ArchivePath, StaticObject::DataFolder}));
  DataFolder = folder;
  ArchivePath = archive;
}
