// Seeds: variables whose values are generated from a seed number, so that one demo seed yields a
// repeatable family of values. Holds the seed step and float draw used by every seeded value, the
// scalar seed kinds, the registry with its next/previous steps, the lookup and the factories.
// Used by the drivers, the shaders, the configuration reader and the production (seed keys, setup).
#pragma once

#include <cstdint>
#include <vector>

#include "model/Variable.h"

// The seed the show plays (DemoSeed) and the one it was made for (BaseSeed, 8227).
extern int32_t DemoSeed;
extern int32_t BaseSeed;
// Group base given to every seed created while it holds (the setup changes it between groups).
extern int32_t SeedGroupBase;
// The production's loop option: while set, linked variables are not added to seed numbers.
extern bool LoopMode;

// The seed step: state * 1664525 + 1013904223 modulo 2^32.
constexpr uint32_t SeedNextState(uint32_t state) { return state * 1664525u + 1013904223u; }
// The state with its bytes reversed.
constexpr uint32_t SeedByteSwap(uint32_t state) {
  return (state >> 24) | ((state >> 8) & 0xFF00u) | ((state << 8) & 0xFF0000u) | (state << 24);
}
// A float in [0, 1): the low 23 bits of the byte-reversed state over 2^23 (exact).
constexpr float SeedRandomFloat(uint32_t state) {
  return static_cast<float>(SeedByteSwap(state) & 0x7FFFFFu) / 8388608.0f;
}
// An int in [lo, hi], both inclusive; lo with the state untouched when hi <= lo.
int32_t RandomIntRange(uint32_t* state, int32_t lo, int32_t hi);

using SeedChangeCallback = void (*)(VariableItem* variable);

// The seed part of a seed object; the same object is also its variable part (a variable kind).
class SeedItem {
 public:
  SeedItem();
  SeedItem(const SeedItem&) = delete;
  SeedItem& operator=(const SeedItem&) = delete;
  // Seeds live until the process ends; only tests destroy them.
  virtual ~SeedItem() = default;

  // Derives every value of the variable part from the number.
  virtual void Generate(uint32_t seed) = 0;

  // Generates from the seed number (plus the linked int when the link holds), runs the change
  // callback and raises ParamsChanged.
  void Apply();
  // The number Apply generates from.
  uint32_t GenerationNumber() const;
  // Links the seed to an int variable element ("Tweak.start"): when the seed stands trigger steps
  // above its Default, the element's value is added to the generation number. An unknown name
  // links nothing and logs.
  static SeedItem* LinkVariable(SeedItem* seed, int32_t trigger, const char* name);

  VariableItem* variable = nullptr;             // the variable part (this same object)
  SeedChangeCallback changeCallback = nullptr;  // run with the variable part after every generation
  int32_t seedNumber = 0;                       // wraps modulo 2^32
  int32_t defaultNumber = 0;                    // "Default" of the configuration
  int32_t groupBase = 0;                        // SeedGroupBase at creation
  int32_t pendingMarker = -1;                   // read by the seed-change effect; always -1 here
  bool lock = false;                            // "Lock" of the configuration; stored only
  int32_t linkTrigger = 0;
  VariableItem* linkedVariable = nullptr;
  int32_t linkedComponent = 0;
};

// The random part is overwritten by every generation; the offset is configured or edited.
template <typename T>
struct SeedValue {
  T random = 0;
  T offset = 0;
};

// Floats in [0, 1): frac(random + offset) per component.
class SeedFloat : public SeedItem, public VariableFloat {
 public:
  SeedFloat(const char* name, const char* componentSpec);
  void Generate(uint32_t seed) override;
  void DrawEditor() override;
  void LoadJson(const Json::Value& entry) override;
  void SaveJson(Json::Value& entry) override;

  std::vector<SeedValue<float>> seeds;
};

// Full-range ints: the byte-reversed state plus the offset, wrapping.
class SeedInt : public SeedItem, public VariableInt {
 public:
  SeedInt(const char* name, const char* componentSpec);
  void Generate(uint32_t seed) override;
  void DrawEditor() override;
  void LoadJson(const Json::Value& entry) override;
  void SaveJson(Json::Value& entry) override;

  std::vector<SeedValue<int32_t>> seeds;
};

// Only the hue is seeded; saturation and value stay as configured.
class SeedColor : public SeedItem, public VariableColor {
 public:
  SeedColor(const char* name, const char* componentSpec);
  void Generate(uint32_t seed) override;
  void DrawEditor() override;
  void LoadJson(const Json::Value& entry) override;
  void SaveJson(Json::Value& entry) override;

  std::vector<SeedValue<float>> seeds;
};

// The seed registry, in creation order; the seed keys step it as a whole.
struct SeedManager {
  static std::vector<SeedItem*>& List();
  static void Register(SeedItem* seed);
  // Every seed one number up (or down), then generated as by SeedItem::Apply. DemoSeed is unchanged.
  static void NextSeed();
  static void PreviousSeed();
  // Reads "SeedConfig.json", configures the seeds it names, then applies every seed. False (and
  // nothing generated) when the file is missing or empty.
  static bool LoadConfig();
  static void LoadEntries(const Json::Value& root);
  // Deletes every registered seed and empties the registry (tests only).
  static void DeleteAllForTests();
};

// Fills in the exit release of the seed registry: every seed deleted, the registry empty again.
class StaticObjectRegistry;
void RegisterModelStaticObjects(StaticObjectRegistry& registry);

// The lookup grammar of FindVariable over the seed registry (by the variable part's name).
SeedItem* FindSeed(const char* text, int32_t* component);

// DemoSeed - BaseSeed (wrapping): the number every seed starts with.
int32_t SeedStartNumber();

// Factories: create the seed with number DemoSeed - BaseSeed and register it.
SeedFloat* CreateSeedFloat(const char* name, const char* componentSpec);
SeedColor* CreateSeedColor(const char* name, const char* componentSpec);
SeedInt* CreateSeedInt(const char* name, const char* componentSpec);
