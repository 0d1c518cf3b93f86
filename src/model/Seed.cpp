// Seeds: generation of the scalar kinds, applying and stepping, linking, the registry and lookup.
// The configuration readers (LoadJson, LoadConfig) are in VariableConfig.cpp.
#include "model/Seed.h"

#include <algorithm>
#include <cmath>

#include "core/LogConsole.h"
#include "core/StaticObjects.h"
#include "model/Sequence.h"

int32_t DemoSeed = 0;
int32_t BaseSeed = 0;
// Read only by the SeedItem constructor, so changing it affects only seeds created afterwards.
int32_t SeedGroupBase = 0;
bool LoopMode = false;

namespace {

// Seed numbers wrap modulo 2^32: the arithmetic is done unsigned.
int32_t WrapAdd(int32_t a, int32_t b) {
  // Unsigned arithmetic wraps instead of overflowing a signed int. For example, WrapAdd(INT32_MAX,
  // 1) gives INT32_MIN.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Fractional part taken against the floor, so negative inputs fold upward. For example,
// Frac(-0.25) is 0.75 and Frac(1.5) is 0.5.
float Frac(float x) { return x - std::floor(x); }

}  // namespace

// Equal DemoSeed and BaseSeed give 0.
int32_t SeedStartNumber() { return WrapSub(DemoSeed, BaseSeed); }

int32_t RandomIntRange(uint32_t* state, int32_t lo, int32_t hi) {
  if (hi <= lo || !state) return lo;
  *state = SeedNextState(*state);
  const float r = SeedRandomFloat(*state);
  // Computed in 64 bits so that hi - lo + 1 cannot overflow, even for the full int32 range.
  const float span = static_cast<float>(static_cast<int64_t>(hi) - lo + 1);
  const int64_t value = static_cast<int64_t>(lo) + static_cast<int64_t>(span * r);
  // With r in [0, 1), lo=0 and hi=9 give span 10, so r 0.95 gives 9. The clamp covers float
  // rounding that could push span * r up to span.
  return static_cast<int32_t>(std::min<int64_t>(value, hi));
}

SeedItem::SeedItem() : groupBase(SeedGroupBase) {}

uint32_t SeedItem::GenerationNumber() const {
  uint32_t number = static_cast<uint32_t>(seedNumber);
  // The link applies only when the seed stands exactly linkTrigger steps above its default and
  // loop mode is off. For example, default 5, trigger 2 and seedNumber 7 with a linked value of
  // 100 generate from 107; the sum wraps unsigned.
  if (linkedVariable && !LoopMode && WrapSub(seedNumber, defaultNumber) == linkTrigger) {
    number += static_cast<uint32_t>(linkedVariable->GetIntOr0(linkedComponent));
  }
  return number;
}

void SeedItem::Apply() {
  // Generation comes first so the callback sees the new values; ParamsChanged is raised last.
  Generate(GenerationNumber());
  if (changeCallback && variable) changeCallback(variable);
  ParamsChanged = true;
}

SeedItem* SeedItem::LinkVariable(SeedItem* seed, int32_t trigger, const char* name) {
  if (!seed) return nullptr;
  // The trigger is stored before the lookup, so a failed link still changes it.
  seed->linkTrigger = trigger;
  int32_t component = 0;
  VariableItem* target = FindVariable(name, &component);
  if (!target) {
    LogPrintf(GetLog(), "[SeedManager] %s: no variable %s to link\n",
              seed->variable ? seed->variable->name.c_str() : "?", name ? name : "(null)");
    return seed;
  }
  seed->linkedVariable = target;
  seed->linkedComponent = component;
  target->linkedSeeds.push_back(seed);
  return seed;
}

SeedFloat::SeedFloat(const char* name, const char* componentSpec) : VariableFloat(name, componentSpec) {
  variable = this;
  // One seed entry per component of the variable part.
  seeds.resize(static_cast<size_t>(componentCount));
}

void SeedFloat::Generate(uint32_t seed) {
  uint32_t state = seed;
  for (size_t i = 0; i < seeds.size(); ++i) {
    // Each component advances the state once, so component i draws from step i + 1 after `seed`,
    // and the same seed always reproduces the same values. For example, random 0.75 with offset
    // 0.5 gives 0.25.
    state = SeedNextState(state);
    seeds[i].random = SeedRandomFloat(state);
    values[i] = Frac(seeds[i].random + seeds[i].offset);
  }
}

SeedInt::SeedInt(const char* name, const char* componentSpec) : VariableInt(name, componentSpec) {
  variable = this;
  seeds.resize(static_cast<size_t>(componentCount));
}

void SeedInt::Generate(uint32_t seed) {
  uint32_t state = seed;
  for (size_t i = 0; i < seeds.size(); ++i) {
    state = SeedNextState(state);
    seeds[i].random = static_cast<int32_t>(SeedByteSwap(state));
    // The byte-reversed state covers the whole int32 range; adding the offset wraps.
    values[i] = WrapAdd(seeds[i].random, seeds[i].offset);
  }
}

SeedColor::SeedColor(const char* name, const char* componentSpec) : VariableColor(name, componentSpec) {
  variable = this;
  seeds.resize(static_cast<size_t>(componentCount));
}

void SeedColor::Generate(uint32_t seed) {
  uint32_t state = seed;
  for (size_t i = 0; i < seeds.size(); ++i) {
    state = SeedNextState(state);
    seeds[i].random = SeedRandomFloat(state);
    hsv[i * 3] = Frac(seeds[i].random + seeds[i].offset);
    // Only hue slot i * 3 is written; UpdateRgb then recomputes that component's RGB.
    UpdateRgb(static_cast<int32_t>(i));
  }
}

std::vector<SeedItem*>& SeedManager::List() {
  // Never destroyed: its entries live until the process ends and stay reachable from here.
  static auto* list = new std::vector<SeedItem*>;
  return *list;
}

void SeedManager::Register(SeedItem* seed) {
  if (seed) List().push_back(seed);
}

void SeedManager::NextSeed() {
  for (SeedItem* seed : List()) {
    seed->seedNumber = WrapAdd(seed->seedNumber, 1);
    // Each seed is applied in creation order, and any linked value is read again at each Apply.
    seed->Apply();
  }
}

void SeedManager::PreviousSeed() {
  for (SeedItem* seed : List()) {
    seed->seedNumber = WrapSub(seed->seedNumber, 1);
    seed->Apply();
  }
}

void SeedManager::DeleteAllForTests() {
  for (SeedItem* seed : List()) delete seed;
  // The list is cleared after deleting, so no pointer to a freed seed stays in it.
  List().clear();
}

void RegisterModelStaticObjects(StaticObjectRegistry& registry) {
  registry.SetRelease(StaticObject::SeedRegistry, [] {
    // Their framebuffers free only their records once the context is gone.
    std::vector<SeedItem*> seeds;
    // Swapping empties the registry before any destructor runs.
    seeds.swap(SeedManager::List());
    for (SeedItem* seed : seeds) delete seed;
  });
}

SeedItem* FindSeed(const char* text, int32_t* component) {
  if (!component) {
    // Without a component pointer the match is on the exact name, and the first registered seed
    // wins; a null text is looked up as an empty name.
    const std::string name = text ? text : "";
    for (SeedItem* seed : SeedManager::List()) {
      if (seed->variable && seed->variable->name == name) return seed;
    }
    return nullptr;
  }
  *component = 0;
  const VariableLookupName lookup = SplitVariableLookupName(text);
  for (SeedItem* seed : SeedManager::List()) {
    if (seed->variable && MatchVariableLookup(*seed->variable, lookup, component)) return seed;
  }
  return nullptr;
}

namespace {

template <typename Kind>
Kind* CreateSeed(const char* name, const char* componentSpec) {
  auto* seed = new Kind(name, componentSpec);
  // No generation happens here; values stay unset until Apply or the configuration load runs.
  seed->seedNumber = SeedStartNumber();
  SeedManager::Register(seed);
  return seed;
}

}  // namespace

SeedFloat* CreateSeedFloat(const char* name, const char* componentSpec) {
  return CreateSeed<SeedFloat>(name, componentSpec);
}
SeedColor* CreateSeedColor(const char* name, const char* componentSpec) {
  return CreateSeed<SeedColor>(name, componentSpec);
}
SeedInt* CreateSeedInt(const char* name, const char* componentSpec) { return CreateSeed<SeedInt>(name, componentSpec); }
