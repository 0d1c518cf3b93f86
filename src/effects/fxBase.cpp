// Effect base: descriptors of the base class, the lifecycle state machine, the per-frame update
// with its viewport and stencil handling, the fade and the name helpers.
#include "effects/fxBase.h"

#include <algorithm>
#include <cmath>

#include "core/LogConsole.h"
#include "core/RangeNotes.h"
#include "effects/ShaderEffectSeams.h"
#include "display/VectorShape.h"
#include "gpu/RenderBuffer.h"
#include "model/AttribDriver.h"
#include "model/Sequence.h"
#include "support/profiler/Profiler.h"

// Points at the effect whose OnUpdate is running: ExternalUpdate sets it just before the call and
// clears it just after, so it is null outside drawing.
fxBase* fxBase::Current = nullptr;

namespace {
// An item's length in seconds; 64 bits, since its frames may sit at the int limits.
float ItemSeconds(const SequenceItem& item, float fps) {
  // The frame range is inclusive: FrameStart 0 and FrameEnd 59 at 60 fps give 60 frames, 1.0
  // second. The 64-bit subtraction keeps FrameEnd INT_MAX minus FrameStart INT_MIN from
  // overflowing.
  return static_cast<float>(static_cast<int64_t>(item.FrameEnd) - item.FrameStart + 1) / fps;
}

// Indexed by ViewportDebug; the count 3 in InitClassDesc follows this list.
const char* const kViewportDebugItems[] = {"None", "ViewportIn", "ViewportOut"};

// The in/out viewport steps shared by both sides: shift by the offset in units of the rectangle's
// own size, then scale about its centre.
void ShiftAndScale(glm::vec4& rect, const glm::vec2& offset, float scale) {
  // Example: rect (0,0,1,1), offset (0.5,0) and scale 0.5 shift to (0.5,0,1.5,1) with centre
  // (1,0.5), then shrink to (0.75,0.25,1.25,0.75).
  const float w = rect.z - rect.x, h = rect.w - rect.y;
  rect.x += offset.x * w;
  rect.z += offset.x * w;
  rect.y += offset.y * h;
  rect.w += offset.y * h;
  const float cx = 0.5f * (rect.x + rect.z), cy = 0.5f * (rect.y + rect.w);
  rect.x = cx + (rect.x - cx) * scale;
  rect.z = cx + (rect.z - cx) * scale;
  rect.y = cy + (rect.y - cy) * scale;
  rect.w = cy + (rect.w - cy) * scale;
}

// Viewport fields come from timeline files and from drivers (an expression that fails gives NaN):
// a value that is not finite takes its default, the others stay within a range whose arithmetic
// cannot leave the float range.
constexpr float kViewportLimit = 1024.0f;
// Example: NaN gives the fallback, 5000 gives 1024, and -3 stays -3.
float Sane(float value, float fallback) {
  return std::isfinite(value) ? std::clamp(value, -kViewportLimit, kViewportLimit) : fallback;
}
// The fallbacks are the whole target, no offset and scale 1, the defaults ExternalUpdate treats as
// no change; the sanitised values are written back into the fields.
void SanitizeViewport(glm::vec4& rect, glm::vec2& offset, float& scale) {
  const glm::vec4 whole(0.0f, 0.0f, 1.0f, 1.0f);
  for (int i = 0; i < 4; ++i) rect[i] = Sane(rect[i], whole[i]);
  for (int i = 0; i < 2; ++i) offset[i] = Sane(offset[i], 0.0f);
  scale = Sane(scale, 1.0f);
}

// Driver seam: a null owner reads as time 0.
float LocalTimeOf(const fxBase* owner) { return owner ? owner->localTime : 0.0f; }

// FrameEnd - FrameStart, without the +1 of ItemSeconds; an owner without an item reports 0.
int32_t ItemFrameCountOf(const fxBase* owner) {
  return (owner && owner->item) ? owner->item->FrameEnd - owner->item->FrameStart : 0;
}

// An exact comparison: Sane leaves finite values within range untouched, so a default rectangle
// still compares equal.
bool IsWholeRect(const glm::vec4& rect) { return rect == glm::vec4(0.0f, 0.0f, 1.0f, 1.0f); }

// Drops a suffix when the text ends with it.
bool StripSuffix(std::string& text, std::string_view suffix) {
  // The length check comes first, so the start position passed to compare cannot wrap. Example:
  // "Blur.in" with ".in" becomes "Blur", and ".in" alone becomes empty.
  if (text.size() < suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  text.resize(text.size() - suffix.size());
  return true;
}
}  // namespace

// Always returns false, so a caller can return its result directly; a null descriptor prints as ?.
bool ReportEffectLayoutFault(const ClassDesc* desc) {
  LogPrintf(GetLog(), "[Fx] %s: the effect base does not start the object, its properties cannot be reached\n",
            desc ? desc->className.c_str() : "?");
  return false;
}

// Only raises a flag: the next ExternalUpdate walks the effect down to created and back up. A null
// effect is ignored.
void RequestReInit(fxBase* fx) {
  if (fx) fx->reInitRequest = true;
}

// The static flag installs the driver seams once per process, with the first effect built;
// InstallShaderEffectSeams runs on every construction.
fxBase::fxBase(ClassDesc* desc) : descriptor(desc) {
  // Drivers live below the effects and learn an owner's local time through this seam.
  static const bool timeSourceInstalled =
      (SetDriverTimeSource(&LocalTimeOf), SetDriverFrameCountSource(&ItemFrameCountOf), true);
  (void)timeSourceInstalled;
  // Shaders (below) read the drawn effect's time and fade, variables and descriptors through these.
  InstallShaderEffectSeams();
  // Busy while building, so any SetState reached from here returns at once; Name starts as the
  // class name.
  state = FxStateBusy;
  if (descriptor) Name = descriptor->className;
  state = FxStateCreated;
}

fxBase::~fxBase() {
  ForgetRangeNotes(this);
  ClearAttribDrivers();
  // Busy from here on, so a SetState during teardown runs no lifecycle step. A shared descriptor
  // is left to its owner.
  state = FxStateBusy;
  if (descriptor && !descriptor->IsShared()) delete descriptor;
  descriptor = nullptr;
}

// The root of every descriptor chain: its null parent ends IsKindOf's walk.
ClassDesc* fxBase::GetClassDesc() {
  static ClassDesc desc(nullptr, "fxBase", &fxBase::Create);
  return &desc;
}

fxBase* fxBase::Create(ClassDesc* desc) { return CreateEffect<fxBase>(desc); }

// Hidden category; the viewport fields declared here are the ones ExternalUpdate sanitises and
// applies every frame.
ClassDesc* fxBase::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "_HIDDEN_";
  desc->AddParam(ParamButton, "ReInit", NOCTURN_FIELD_OFFSET(fxBase, ReInit))
      ->SetTooltip("ReInit : Force call kill then Init");
  desc->AddParam(ParamString, "Name", NOCTURN_FIELD_OFFSET(fxBase, Name));
  desc->AddParam(ParamInt, "FadeIn", NOCTURN_FIELD_OFFSET(fxBase, FadeIn));
  desc->AddParam(ParamInt, "FadeOut", NOCTURN_FIELD_OFFSET(fxBase, FadeOut));
  desc->AddParam(ParamBool, "Enabled", NOCTURN_FIELD_OFFSET(fxBase, Enabled));
  desc->AddParam(ParamString, "Viewport/FxIn", NOCTURN_FIELD_OFFSET(fxBase, ViewportFxIn));
  desc->AddParam(ParamVec4, "Viewport/RectIn", NOCTURN_FIELD_OFFSET(fxBase, ViewportRectIn))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamVec2, "Viewport/OffsetIn", NOCTURN_FIELD_OFFSET(fxBase, ViewportOffsetIn))->SetRange(-0.5f, 0.5f);
  desc->AddParam(ParamFloat, "Viewport/ScaleIn", NOCTURN_FIELD_OFFSET(fxBase, ViewportScaleIn))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamBool, "Viewport/StencilIn", NOCTURN_FIELD_OFFSET(fxBase, ViewportStencilIn));
  desc->AddParam(ParamString, "Viewport/FxOut", NOCTURN_FIELD_OFFSET(fxBase, ViewportFxOut));
  desc->AddParam(ParamVec4, "Viewport/RectOut", NOCTURN_FIELD_OFFSET(fxBase, ViewportRectOut))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamVec2, "Viewport/OffsetOut", NOCTURN_FIELD_OFFSET(fxBase, ViewportOffsetOut))
      ->SetRange(-0.5f, 0.5f);
  desc->AddParam(ParamFloat, "Viewport/ScaleOut", NOCTURN_FIELD_OFFSET(fxBase, ViewportScaleOut))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamEnum, "Viewport/Debug", NOCTURN_FIELD_OFFSET(fxBase, ViewportDebug))
      ->SetEnumItems(kViewportDebugItems, 3);
  return desc;
}

// Walks the descriptor and its parents, so an fxAmbientParticles matches both its own class name
// and fxBase.
bool fxBase::IsKindOf(std::string_view className) const {
  for (const ClassDesc* desc = descriptor; desc; desc = desc->parent) {
    if (desc->className == className) return true;
  }
  return false;
}

const std::string& fxBase::GetPropertyLabel(const ParamDesc* desc) const {
  // A static empty string, so the returned reference stays valid for a null descriptor.
  static const std::string empty;
  return desc ? desc->label : empty;
}

// Out-of-range targets are clamped to created or item active. The walk moves one state at a time:
// upward it runs OnStartDemo with ResolveViewportFx, then OnSequenceStart, then StartItem;
// downward it runs OnItemLeave, OnSequenceStop and OnEndDemo in that order.
void fxBase::SetState(int32_t target) {
  target = std::clamp(target, static_cast<int32_t>(FxStateCreated), static_cast<int32_t>(FxStateItemActive));
  while (state != target) {
    const int32_t from = state;
    if (from < FxStateCreated) return;  // being built or destroyed: no step runs
    if (from < target) {
      if (from == FxStateCreated) {
        OnStartDemo();
        ResolveViewportFx();
        state = FxStateDemoStarted;
      } else if (from == FxStateDemoStarted) {
        OnSequenceStart();
        state = FxStateSequenceStarted;
      } else {
        StartItem();
      }
      // A step that took the effect elsewhere (an OnItemEnter that left again) ends this walk;
      // the timeline tries again next frame instead of looping here.
      if (state != from + 1) return;
    } else {
      if (from == FxStateItemActive) {
        OnItemLeave();
        state = FxStateSequenceStarted;
      } else if (from == FxStateSequenceStarted) {
        OnSequenceStop();
        state = FxStateDemoStarted;
      } else {
        OnEndDemo();
        state = FxStateCreated;
      }
      if (state != from - 1) return;
    }
  }
}

void fxBase::StartItem() {
  // Times are reset before the drivers run, so they evaluate at 0, and the state is set before
  // OnItemEnter so the hook may leave again, which SetState then notices.
  localTime = pendingDelta = delta = previousTime = 0.0f;
  state = FxStateItemActive;
  ApplyDrivers();
  OnItemEnter();
}

void fxBase::ExternalUpdate() {
  PROFILE_BLOCK("fxBase::ExternalUpdate");
  // Kill and init: down to created, running every leave step, then back up to the state held
  // before; if a step moves elsewhere, the walk stops short of it.
  if (reInitRequest) {
    const int32_t wanted = state;
    SetState(FxStateCreated);
    SetState(wanted);
    reInitRequest = false;
  }

  const float fps = FramesPerSecond;
  const bool seeking = pendingSeekFrame >= 0;
  // A seek becomes a delta from the current time: frame 120 at 60 fps with localTime 1.5 gives
  // 0.5.
  if (seeking) pendingDelta = static_cast<float>(pendingSeekFrame) / fps - localTime;
  delta = pendingDelta;
  previousTime = localTime;
  const float newTime = localTime + delta;
  // Time is clamped to between 0 and the item length, but OnSeek still gets the unclamped time.
  // Example: a 2 s item at 1.9 with delta 0.3 gives newTime 2.2 and localTime 2.0.
  float clamped = newTime;
  if (item) clamped = std::min(clamped, ItemSeconds(*item, fps));
  localTime = std::max(clamped, 0.0f);
  if (seeking) OnSeek(pendingSeekFrame, newTime, fps);
  // Drivers run only when time moved, a seek happened or a parameter changed.
  if (pendingDelta != 0.0f || seeking || ParamsChanged) {
    PROFILE_BLOCK("Apply Drivers");
    ApplyDrivers();
  }
  pendingSeekFrame = -1;

  // A disabled effect still advances its time and drivers but draws nothing.
  if (!Enabled) return;
  // Named after the class; the descriptor outlives the block.
  const profiler::ScopedBlock classBlock(descriptor ? descriptor->className.c_str() : "fxBase");
  if (shapeRoot) VectorShape::UpdateTransforms(shapeRoot);

  SanitizeViewport(ViewportRectIn, ViewportOffsetIn, ViewportScaleIn);
  SanitizeViewport(ViewportRectOut, ViewportOffsetOut, ViewportScaleOut);
  GetNormalizedViewport(rectIn, false);
  // Only non-default settings or a source effect touch the viewport. The outer rectangle is then
  // the source's in or out rectangle, bit 1 of sourceFlags choosing in, as ResolveViewportFx set
  // it from a .in or .out suffix.
  if (!IsWholeRect(ViewportRectIn) || ViewportOffsetIn != glm::vec2(0.0f) || ViewportScaleIn != 1.0f || inSource) {
    glm::vec4 outer = rectIn;
    if (inSource) outer = (sourceFlags & 1u) ? inSource->rectIn : inSource->rectOut;
    RemapRect(rectIn, outer, ViewportRectIn, nullptr);
    ShiftAndScale(rectIn, ViewportOffsetIn, ViewportScaleIn);
    SetViewportNormalized(rectIn);
  }
  if (ViewportStencilIn) SetStencilTestMode(true);

  Current = this;
  OnUpdate();
  Current = nullptr;

  // The out side reads the viewport after OnUpdate, bit 2 picks the out source's rectangle, and a
  // copy of this effect's in rectangle goes to RemapRect.
  GetNormalizedViewport(rectOut, false);
  if (!IsWholeRect(ViewportRectOut) || ViewportOffsetOut != glm::vec2(0.0f) || ViewportScaleOut != 1.0f || outSource) {
    glm::vec4 outer = rectOut;
    if (outSource) outer = (sourceFlags & 2u) ? outSource->rectIn : outSource->rectOut;
    const glm::vec4 ownIn = rectIn;
    RemapRect(rectOut, outer, ViewportRectOut, &ownIn);
    ShiftAndScale(rectOut, ViewportOffsetOut, ViewportScaleOut);
    SetViewportNormalized(rectOut);
  }
  // Stencil testing turned on for the in side is turned off again once drawing is done.
  if (ViewportStencilIn) SetStencilTestMode(false);
}

// Fade-in wins while it lasts. Example at 30 fps: FadeIn 30 is 1 s, so t 0.25 gives 0.25; FadeOut
// 60 on a 4 s item is 2 s, so t 3 is 1 s into it and gives 0.5.
float fxBase::GetFade() const {
  const float fps = FramesPerSecond;
  const float t = localTime;
  if (FadeIn != 0 && static_cast<float>(FadeIn) / fps > t)
    return std::max(t / (static_cast<float>(FadeIn) / fps), 0.0f);
  if (FadeOut != 0 && item) {
    const float length = ItemSeconds(*item, fps);
    const float fadeOut = static_cast<float>(FadeOut) / fps;
    const float e = t - (length - fadeOut);
    if (e > 0.0f) return std::max(1.0f - e / fadeOut, 0.0f);
  }
  return 1.0f;
}

// Evaluates the drivers and transforms at another time, then restores localTime; the fields the
// drivers wrote keep that time's values until drivers run again. A negative time or the current
// time only returns the root.
VectorShape* fxBase::GetTransformAtTime(float time) {
  if (shapeRoot && time >= 0.0f && time != localTime) {
    const float saved = localTime;
    localTime = time;
    ApplyDrivers();
    VectorShape::UpdateTransforms(shapeRoot);
    localTime = saved;
  }
  return shapeRoot;
}

void fxBase::ResolveViewportFx() {
  sourceFlags = 0;
  inSource = outSource = nullptr;
  // Every effect of a sequence comes from the class registry, so it is an fxBase.
  auto resolve = [this](const std::string& text, uint32_t bit) -> fxBase* {
    // An empty name means no source. ".out" clears the bit, ".in" sets it, and no suffix leaves it
    // clear, so the out rectangle is used; "Blur.in" looks up Blur and reads its in rectangle.
    if (text.empty()) return nullptr;
    std::string name = text;
    if (StripSuffix(name, ".out")) sourceFlags &= ~bit;
    if (StripSuffix(name, ".in")) sourceFlags |= bit;
    if (!ownerSequence) return nullptr;
    return static_cast<fxBase*>(ownerSequence->FindFxWithAttribute(name.c_str(), nullptr));
  };
  inSource = resolve(ViewportFxIn, 1u);
  outSource = resolve(ViewportFxOut, 2u);
}

// The trailing digits are incremented as text, with leading zeros dropped: "fx" gives "fx2", "fx9"
// gives "fx10", "fx007" gives "fx8", "fx000" gives "fx1" and "fx099" gives "fx100". An empty name
// is returned as is.
std::string IncrementName(const std::string& name) {
  if (name.empty()) return name;
  size_t digitsStart = name.size();
  while (digitsStart > 0 && name[digitsStart - 1] >= '0' && name[digitsStart - 1] <= '9') --digitsStart;
  if (digitsStart == name.size()) return name + "2";
  // Decimal increment on the text itself, so a long digit run cannot overflow.
  std::string number = name.substr(digitsStart);
  const size_t firstNonZero = number.find_first_not_of('0');
  number = firstNonZero == std::string::npos ? "0" : number.substr(firstNonZero);
  int i = static_cast<int>(number.size()) - 1;
  while (i >= 0 && number[static_cast<size_t>(i)] == '9') number[static_cast<size_t>(i--)] = '0';
  if (i < 0)
    number.insert(number.begin(), '1');
  else
    ++number[static_cast<size_t>(i)];
  return name.substr(0, digitsStart) + number;
}

// Example at 30 fps: 0.51 s is 15.3 frames, rounded to 15, so 0.5 s.
float RoundTimeToFrame(float seconds) {
  const float fps = FramesPerSecond;
  return std::round(seconds * fps) / fps;
}
