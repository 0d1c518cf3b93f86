// The effect class registry: the engine's classes in their fixed order, and effect creation by
// class name with properties and drivers loaded.
#include "effects/FxClassRegistry.h"

#include <mutex>

#include "core/LogConsole.h"
#include "effects/TextureNameLookups.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "effects/fxBase.h"
#include "effects/fxSequence.h"
#include "effects/fxDemoGlobalParams.h"
#include "effects/fxMusic.h"
#include "effects/fxMusicReference.h"
#include "effects/fxReference.h"
#include "effects/fxBasicShader2d.h"
#include "effects/fxBasicShader3d.h"
#include "effects/fxBufferDisplay.h"
#include "effects/fxBufferDefault.h"
#include "effects/fxBufferStencil.h"
#include "effects/fxBasicScene.h"
#include "effects/fxCamera.h"
#include "effects/fxCameraReference.h"
#include "effects/fxImage.h"
#include "effects/fxShaderBase.h"
#include "effects/fxShader.h"
#include "effects/fxAmbientParticles.h"
#include "effects/fxVectorDisplay.h"
#include "effects/fxMorph.h"
#include "effects/fxText.h"
#include "effects/fxTextStash.h"
#include "effects/fxSVG.h"
#include "effects/fxPostDistortion.h"
#include "effects/fxPostVHS.h"
#include "effects/fxParticleEmitter.h"
#include "effects/fxObjLoader.h"
#include "effects/fxGLTFLoader.h"
#include "effects/fxPostColorGradingAA.h"
#include "effects/fxPostColorBasic.h"
#include "effects/fxVectorDeformWave.h"
#include "effects/fxBufferVideo.h"
#include "effects/fxFluidDisplay.h"
#include "effects/fxBufferSequence.h"
#include "effects/fxSkybox.h"
#include "effects/fxVectorShadow.h"
#include "effects/fxLensflare.h"

namespace {
// Routes the timeline's creations through Get(), so the registry is built before the first effect
// is made.
SequenceFx* CreateFxForTimeline(const Json::Value& fxObject, Sequence* sequence) {
  return FxClassRegistry::Get().CreateFx(fxObject, sequence);
}
}  // namespace

FxClassRegistry& FxClassRegistry::Get() {
  static FxClassRegistry registry;
  static std::once_flag built;
  // call_once runs the build once, even when several threads call Get() together; those threads
  // wait until the build has finished.
  std::call_once(built, [] {
    // Texture properties get their children only once the texture layout is known.
    InstallTextureNameLookups();
    registry.Build();
    // The factory is installed only after Build, so the timeline never asks a half-filled list.
    SetSequenceFxFactory(&CreateFxForTimeline);
  });
  return registry;
}

void FxClassRegistry::Build() {
  // Each declaration runs once: a second run would declare every property twice.
  static bool declared = false;
  if (declared) {
    LogPrintf(GetLog(), "[FxClassRegistry] Already built; the class list is kept\n");
    return;
  }
  declared = true;
  // The list is emptied before the first Register, so indexes start at 0.
  classes.clear();
  // Registration order fixes each class's index. A class inserted here moves every later class's
  // index up by one.
  Register(fxBase::InitClassDesc());
  Register(fxSequence::InitClassDesc());
  Register(fxDemoGlobalParams::InitClassDesc());
  Register(fxMusic::InitClassDesc());
  Register(fxMusicReference::InitClassDesc());
  Register(fxReference::InitClassDesc());
  {
    // These descriptors come from GetClassDesc, and their category is set here before Register
    // gives them an index.
    ClassDesc* desc = fxBasicShader2d::GetClassDesc();
    desc->category = "Debug";
    Register(desc);
  }
  {
    ClassDesc* desc = fxBasicShader3d::GetClassDesc();
    desc->category = "Debug";
    Register(desc);
  }
  Register(fxBufferDisplay::InitClassDesc());
  Register(fxBufferDefault::InitClassDesc());
  Register(fxBufferStencil::InitClassDesc());
  Register(fxBasicScene::InitClassDesc());
  Register(fxCamera::InitClassDesc());
  {
    ClassDesc* desc = fxCameraReference::GetClassDesc();
    desc->category = "Camera";
    desc->color = 0xff1e3bfeu;
    // The "FxCamera" string property is added to the descriptor before it is registered.
    desc->AddParam(ParamString, "FxCamera", NOCTURN_FIELD_OFFSET(fxCameraReference, FxCamera));
    Register(desc);
  }
  Register(fxImage::InitClassDesc());
  Register(fxShaderBase::InitClassDesc());
  {
    ClassDesc* desc = fxShader::GetClassDesc();
    desc->category = "2d";
    desc->color = 0xff30aaf7u;
    Register(desc);
  }
  Register(fxAmbientParticles::InitClassDesc());
  Register(fxVectorDisplay::InitClassDesc());
  Register(fxMorph::InitClassDesc());
  Register(fxText::InitClassDesc());
  Register(fxTextStash::InitClassDesc());
  Register(fxSVG::InitClassDesc());
  Register(fxPostDistortion::InitClassDesc());
  Register(fxPostVHS::InitClassDesc());
  Register(fxParticleEmitter::InitClassDesc());
  Register(fxObjLoader::InitClassDesc());
  Register(fxGLTFLoader::InitClassDesc());
  Register(fxPostColorGradingAA::InitClassDesc());
  Register(fxPostColorBasic::InitClassDesc());
  Register(fxVectorDeformWave::InitClassDesc());
  Register(fxBufferVideo::InitClassDesc());
  Register(fxFluidDisplay::InitClassDesc());
  Register(fxBufferSequence::InitClassDesc());
  Register(fxSkybox::InitClassDesc());
  Register(fxVectorShadow::InitClassDesc());
  Register(fxLensflare::InitClassDesc());
}

void FxClassRegistry::Register(ClassDesc* desc) {
  // A null descriptor is skipped and takes no index, so the next class keeps a gap-free position.
  if (!desc) return;
  // The index is the list length before the push: the first class gets 0 and the 37th gets 36.
  desc->index = static_cast<int32_t>(classes.size());
  classes.push_back(desc);
}

ClassDesc* FxClassRegistry::Find(std::string_view className) const {
  // A linear scan with an exact, case-sensitive compare. When two descriptors share a name, the
  // earlier one wins.
  for (ClassDesc* desc : classes) {
    if (desc->className == className) return desc;
  }
  return nullptr;
}

fxBase* FxClassRegistry::CreateFx(const Json::Value& fxObject, Sequence* sequence) const {
  const std::string className = JsonGetString(fxObject, "Class", "");
  ClassDesc* desc = Find(className);
  // An unknown class, or one without a factory, returns null before anything is allocated.
  if (!desc || !desc->factory) return nullptr;
  fxBase* fx = desc->factory(desc);
  if (!fx) return nullptr;
  // The owner sequence is set while the properties load, so a class can find other effects.
  fx->ownerSequence = sequence;
  const Json::Value& properties = JsonMember(fxObject, "Properties");
  // Static properties come first, then the class's hook, then the dynamic values over them. The
  // drivers are read from the same "Properties" object.
  fx->LoadProperties(properties);
  fx->OnPropertiesLoaded();
  fx->LoadProperties(JsonMember(fxObject, "PropertiesDynamic"));
  fx->LoadAttribDrivers(properties);
  // The owner is cleared again, so the returned effect holds no sequence pointer; the caller
  // attaches it.
  fx->ownerSequence = nullptr;
  return fx;
}
