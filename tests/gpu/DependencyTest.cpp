// Dependency links between textures and the objects they read from: both sides cut on destruction,
// the reader told first, and copies that start without links.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gpu/Dependency.h"
#include "gpu/Texture.h"

namespace {

// Records every lost link in call order and notes whether the link still stood while the callback
// ran.
struct Recorder : Dependency {
  void OnDependencyLost(Dependency* lost) override {
    losses.push_back(lost);
    // What a reader sees at that moment: the link is still there on both sides.
    linkedWhenTold = DependsOn(lost);
  }
  std::vector<Dependency*> losses;
  bool linkedWhenTold = false;
};

bool Contains(const std::vector<Dependency*>& list, const Dependency* item) {
  for (const Dependency* d : list)
    if (d == item) return true;
  return false;
}

// Adding the same source twice, a null, or the reader itself records nothing more. Each link that
// is made shows on both sides: the reader's dependencies and the source's dependents.
TEST(Dependency, LinksArePairedAndMadeOnce) {
  Recorder reader;
  Dependency source;
  reader.AddDependency(&source);
  reader.AddDependency(&source);
  reader.AddDependency(nullptr);
  reader.AddDependency(&reader);
  EXPECT_EQ(reader.dependencies, std::vector<Dependency*>{&source});
  EXPECT_EQ(source.dependents, std::vector<Dependency*>{&reader});
  reader.RemoveDependency(&source);
  EXPECT_TRUE(reader.dependencies.empty());
  EXPECT_TRUE(source.dependents.empty());
}

// gone keeps the address only to compare against after the source is deleted. Each reader is told
// once, then loses just that link, and b's link to other stays on both sides.
TEST(Dependency, DestroyedSourceTellsEveryReaderAndCutsBothSides) {
  Recorder a, b;
  Dependency other;
  auto source = std::make_unique<Dependency>();
  a.AddDependency(source.get());
  b.AddDependency(source.get());
  b.AddDependency(&other);
  Dependency* gone = source.get();
  source.reset();
  EXPECT_EQ(a.losses, std::vector<Dependency*>{gone});
  EXPECT_EQ(b.losses, std::vector<Dependency*>{gone});
  EXPECT_TRUE(a.linkedWhenTold);
  EXPECT_TRUE(a.dependencies.empty());
  EXPECT_EQ(b.dependencies, std::vector<Dependency*>{&other});
  EXPECT_EQ(other.dependents, std::vector<Dependency*>{&b});
}

// A destroyed reader leaves its sources' dependents lists without calling them back. The separate
// link from source2 to source1 survives.
TEST(Dependency, DestroyedReaderLeavesItsSourcesWithoutCallback) {
  Recorder source1, source2;
  auto reader = std::make_unique<Recorder>();
  reader->AddDependency(&source1);
  reader->AddDependency(&source2);
  source2.AddDependency(&source1);
  reader.reset();
  EXPECT_TRUE(source1.losses.empty());
  EXPECT_TRUE(source2.losses.empty());
  EXPECT_EQ(source1.dependents, std::vector<Dependency*>{&source2});
  EXPECT_TRUE(source2.dependents.empty());
}

// The source's destruction calls into a reader that removes its own link. The bystander must still
// be told exactly once, so a list changed inside the callback neither skips nor repeats readers.
TEST(Dependency, ReaderThatCutsItselfInTheCallbackIsHandled) {
  struct SelfCutter : Dependency {
    void OnDependencyLost(Dependency* lost) override { RemoveDependency(lost); }
  };
  SelfCutter reader;
  Recorder bystander;
  {
    Dependency source;
    reader.AddDependency(&source);
    bystander.AddDependency(&source);
  }
  EXPECT_TRUE(reader.dependencies.empty());
  EXPECT_TRUE(bystander.dependencies.empty());
  EXPECT_EQ(bystander.losses.size(), 1u);
}

TEST(Dependency, CopiesStartWithoutLinksAndAssignmentKeepsOwnLinks) {
  Dependency source, otherSource;
  Recorder reader;
  reader.AddDependency(&source);
  // A copy-constructed reader starts with no links, and the source does not list it.
  Recorder copy(reader);
  EXPECT_TRUE(copy.dependencies.empty());
  EXPECT_EQ(source.dependents, std::vector<Dependency*>{&reader});

  Recorder assigned;
  assigned.AddDependency(&otherSource);
  // Assignment keeps the target's own links and does not take the reader's.
  assigned = reader;
  EXPECT_EQ(assigned.dependencies, std::vector<Dependency*>{&otherSource});
  EXPECT_FALSE(Contains(source.dependents, &assigned));

  // A Texture copy keeps its settings but not its links. The source's two dependents are therefore
  // the reader and the original texture.
  Texture texture;
  texture.AddDependency(&source);
  texture.settings.bufferName = "Blur";
  Texture textureCopy(texture);
  EXPECT_TRUE(textureCopy.dependencies.empty());
  EXPECT_EQ(textureCopy.settings.bufferName, "Blur");
  EXPECT_EQ(source.dependents.size(), 2u);  // reader and texture, not the copy
}

}  // namespace
