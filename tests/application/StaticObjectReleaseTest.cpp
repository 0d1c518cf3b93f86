// The exit release of every layer's process-wide objects as the player fills it: the release
// sequence follows the reverse of their construction, each object is back at its start values (the
// decode workers stopped, the global parameters' default in force, the noise textures empty, the
// seed registry empty), and running the list a second time changes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application/Application.h"
#include "application/VideoExportSettings.h"
#include "core/DataArchive.h"
#include "core/StaticObjects.h"
#include "effects/PostPass.h"
#include "effects/VideoDecodePool.h"
#include "effects/fxDemoGlobalParams.h"
#include "gpu/Texture.h"
#include "model/Seed.h"

TEST(StaticObjectRelease, EveryLayerLastBuiltFirstAndOnce) {
  const std::string folder = DataFolder, archive = ArchivePath, sequence = SequencePath;
  DataFolder = "DataSomewhere";
  ArchivePath = "./Somewhere.sts";
  SequencePath = "seq/Somewhere.seq";
  SeedManager::DeleteAllForTests();
  CreateSeedFloat("Grain", "");
  ASSERT_TRUE(VideoPool::Acquire());
  ASSERT_TRUE(VideoPool::IsRunning());
  fxDemoGlobalParams scene(fxDemoGlobalParams::InitClassDesc());
  scene.OnStartDemo();
  DemoGlobalParams::Default()->MonochromeColor = glm::vec4(0.5f);
  BlueNoiseTexture().settings.fileName = "img/Shadertoy/BlueNoise1024.png";
  RgbaNoiseTexture().settings.fileName = "img/Shadertoy/RGBANoiseMedium256.png";
  auto settings = std::make_unique<VideoExportSettings>();
  ASSERT_FALSE(ScreenRecorderConfig().fields.empty());

  // As the entry point fills it: the descriptor first, then start-up adds every layer's objects.
  StaticObjectRegistry registry;
  static AppDescriptor descriptor;
  descriptor.title = "Somewhere";
  registry.SetRelease(StaticObject::AppDescriptor, [] { descriptor = AppDescriptor(); });
  RegisterApplicationStaticObjects(registry);
  registry.ReleaseAll();

  const std::vector<StaticObject> expected = {StaticObject::VhsNoiseTexture,
                                              StaticObject::ColorGradingNoiseTexture,
                                              StaticObject::ImageShader3D,
                                              StaticObject::ImageShader2DChannels,
                                              StaticObject::ImageShader2D,
                                              StaticObject::DemoGlobalParams,
                                              StaticObject::VideoDecodeWorkers,
                                              StaticObject::SeedTexShaderDialogPath,
                                              StaticObject::SeedTexCubeShaderDialogPath,
                                              StaticObject::SeedRegistry,
                                              StaticObject::AppDescriptor,
                                              StaticObject::SequencePath,
                                              StaticObject::ScreenRecorderConfig,
                                              StaticObject::LoaderRectShader,
                                              StaticObject::ResolvedDataPath,
                                              StaticObject::ArchivePath,
                                              StaticObject::DataFolder};
  EXPECT_EQ(registry.ReleasedOrder(), expected);

  EXPECT_FALSE(VideoPool::IsRunning());
  EXPECT_EQ(VideoPool::UserCount(), 0);
  for (int32_t i = 0; i < kVideoWorkerCount; ++i) EXPECT_EQ(VideoPool::Worker(i).thread, nullptr) << i;
  EXPECT_EQ(DemoGlobalParams::Current, DemoGlobalParams::Default());
  EXPECT_EQ(DemoGlobalParams::Default()->MonochromeColor, glm::vec4(1.0f));
  EXPECT_TRUE(BlueNoiseTexture().settings.fileName.empty());
  EXPECT_TRUE(RgbaNoiseTexture().settings.fileName.empty());
  EXPECT_TRUE(SeedManager::List().empty());
  EXPECT_TRUE(ScreenRecorderConfig().fields.empty());
  EXPECT_TRUE(descriptor.title.empty());
  EXPECT_TRUE(SequencePath.empty());
  EXPECT_TRUE(DataFolder.empty());
  EXPECT_TRUE(ArchivePath.empty());

  // A second run is harmless, and what was released can be used again.
  registry.ReleaseAll();
  EXPECT_EQ(registry.ReleasedOrder(), expected);
  settings.reset();  // its fields left the store already
  ASSERT_TRUE(VideoPool::Acquire());
  EXPECT_TRUE(VideoPool::IsRunning());
  VideoPool::Release();
  EXPECT_FALSE(VideoPool::IsRunning());

  DataFolder = folder;
  ArchivePath = archive;
  SequencePath = sequence;
}
