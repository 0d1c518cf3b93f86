// Class descriptor, factory and the in-force switch of fxDemoGlobalParams.
#include "effects/fxDemoGlobalParams.h"

namespace {
// Built at static initialisation; Current points at it from constant initialisation on, so a reader
// running in another file's static initialisation still finds an object of this type.
fxDemoGlobalParams defaultInstance(fxDemoGlobalParams::InitClassDesc());
}  // namespace

fxDemoGlobalParams* DemoGlobalParams::Current = &defaultInstance;

fxDemoGlobalParams* DemoGlobalParams::Default() { return &defaultInstance; }

void DemoGlobalParams::ReleaseDefault() {
  Current = &defaultInstance;
  defaultInstance.MonochromeColor = glm::vec4(1.0f, 1.0f, 1.0f, 1.0f);
  while (!defaultInstance.dependencies.empty()) defaultInstance.RemoveDependency(defaultInstance.dependencies.back());
  while (!defaultInstance.dependents.empty()) defaultInstance.dependents.back()->RemoveDependency(&defaultInstance);
}

fxDemoGlobalParams::~fxDemoGlobalParams() { DemoGlobalParams::Current = &defaultInstance; }

ClassDesc* fxDemoGlobalParams::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxDemoGlobalParams", &fxDemoGlobalParams::Create);
  return &desc;
}

fxBase* fxDemoGlobalParams::Create(ClassDesc* desc) { return CreateEffect<fxDemoGlobalParams>(desc); }

ClassDesc* fxDemoGlobalParams::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  if (!desc->params.empty()) return desc;
  desc->category = "Global";
  desc->color = 0xff57494au;
  desc->AddParam(ParamColorAlpha, "MonochromeColor", NOCTURN_FIELD_OFFSET(fxDemoGlobalParams, MonochromeColor));
  return desc;
}

void fxDemoGlobalParams::OnStartDemo() { DemoGlobalParams::Current = this; }

void fxDemoGlobalParams::OnEndDemo() { DemoGlobalParams::Current = &defaultInstance; }
