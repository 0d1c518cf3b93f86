// The effects' entries of the ordered exit release.
#include "effects/EffectStaticObjects.h"

#include "core/StaticObjects.h"
#include "effects/PostPass.h"
#include "effects/SeedTexShader.h"
#include "effects/VideoDecodePool.h"
#include "effects/fxDemoGlobalParams.h"
#include "gpu/Texture.h"

void RegisterEffectStaticObjects(StaticObjectRegistry& registry) {
  registry.SetRelease(StaticObject::SeedTexCubeShaderDialogPath, [] { ReleaseSeedTexCubeShaderDialog(); });
  registry.SetRelease(StaticObject::SeedTexShaderDialogPath, [] { ReleaseSeedTexShaderDialog(); });
  registry.SetRelease(StaticObject::VideoDecodeWorkers, [] { VideoPool::Shutdown(); });
  registry.SetRelease(StaticObject::DemoGlobalParams, [] { DemoGlobalParams::ReleaseDefault(); });
  // Their images are gone already when the teardown freed every image; otherwise they go here.
  registry.SetRelease(StaticObject::ColorGradingNoiseTexture, [] { BlueNoiseTexture().ReleaseSource(); });
  registry.SetRelease(StaticObject::VhsNoiseTexture, [] { RgbaNoiseTexture().ReleaseSource(); });
}
