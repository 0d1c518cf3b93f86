// The planet card texts.
#include "production/PlanetCard.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/LogConsole.h"
#include "model/Seed.h"
#include "model/SeedString.h"

namespace {

enum CardText : int32_t {
  kIntro = 0,
  kAnalysis = 1,
  kLaboratory = 2,
  kPlanet = 3,
  kSeed = 4,
  kSystem = 5,
  kNextSeed = 6,
  kCardTextCount = 7
};

// "\xC2\xA6" is the broken bar, which the boot text reads as a pause.
const char* const kIntroFormat = "Planet\n  %s\n    0x%x\xC2\xA6";
const char* const kLaboratoryText = "Virus\n  Research\n   Laboratory\xC2\xA6";
const char* const kAnalysisFormat =
    "PLANET\n------\n%s\nID: 0x%x\nCoord: %s-%s\nRadius: %.2fR\nWeight: %.2fM\nGravity: %.2fG\n\n"
    "SYSTEM\n------\nName: %s\nSuns: %d\nRings: %d\nSatellites: %d\n\n"
    "SURFACE\n-------\nLiquid: %02d%%\nClouds: %02d%%\nMountains: %02d%%\nAtmosphere: %02d%%\n";

// The name salts and lengths of the planet and of its system.
constexpr uint32_t kPlanetNameSalt = 123456;
constexpr int32_t kPlanetNameMin = 4, kPlanetNameMax = 10;
constexpr uint32_t kSystemNameSalt = 0;
constexpr int32_t kSystemNameMin = 3, kSystemNameMax = 6;

// One value of another seed or variable by "name.component"; 0 when either is missing.
float ReadValueOr0(const char* text) {
  int32_t component = 0;
  const VariableItem* variable = FindVariable(text, &component);
  if (!variable || !variable->floatValues || component < 0) return 0.0f;
  const uint64_t element = static_cast<uint64_t>(component) * static_cast<uint64_t>(variable->elementsPerComponent);
  if ((element + 1) * sizeof(float) > variable->valueSize) return 0.0f;
  return variable->floatValues[element];
}

int32_t Percent(float ratio) { return static_cast<int32_t>(ratio * 100.0f); }

// The texts are built in a 1 KB buffer, as the boot text expects them bounded.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[1024];
  std::snprintf(buffer, sizeof(buffer), format, args...);
  return buffer;
}

}  // namespace

void BuildPlanetCard(VariableItem* variable) {
  auto* seed = dynamic_cast<SeedString*>(variable);
  if (!seed) {
    LogPrintf(GetLog(), "[PlanetCard] %s is not a string seed: no card\n",
              variable ? variable->name.c_str() : "(null)");
    return;
  }
  if ((seed->flags & kVariableFlagLocked) != 0 || !seed->stringValues) return;

  // The stored number: a tweak offset that a link adds for generation does not reach the card.
  const uint32_t n = static_cast<uint32_t>(seed->seedNumber);
  const uint32_t identifier = static_cast<uint32_t>(BaseSeed) + n;

  std::string planetName = seed->GenerateText(kPlanetNameSalt, kPlanetNameMin, kPlanetNameMax);
  std::string systemName = seed->GenerateText(kSystemNameSalt, kSystemNameMin, kSystemNameMax);
  if (planetName.empty()) planetName = kPlanetCardUnknownName;
  if (systemName.empty()) systemName = kPlanetCardUnknownName;
  static const char* const kSuffixes[] = {"", "", " II", " III", " IV", " VI"};
  const int32_t suffix = std::min(static_cast<int32_t>(SeedRandomFloat(SeedNextState(n)) * 21.0f), 20);
  if (suffix < 6) systemName += kSuffixes[suffix];

  const float water = ReadValueOr0("Planet_Shape.ratio_water");
  const float mountain = ReadValueOr0("Planet_Shape.ratio_mountain");
  const float cloud = ReadValueOr0("Planet_Shape.ratio_cloud");
  const float atmosphere = ReadValueOr0("Planet_Shape.atmosphere_size");
  const float sunNb = ReadValueOr0("Space_Shape.sun_nb");
  const float moonNb = ReadValueOr0("Planet_Moon.nb");
  const float ringNb = ReadValueOr0("Planet_Ring.nb");

  const uint32_t w = SeedByteSwap(SeedNextState(n));
  auto letter = [w](int32_t shift) { return static_cast<char>(((w >> shift) & 31u) % 26u + 'A'); };
  const char first[4] = {letter(0), letter(8), letter(12), '\0'};
  const char second[4] = {letter(16), letter(20), letter(24), '\0'};
  const uint32_t k1 = SeedNextState(w);
  const uint32_t k2 = SeedNextState(k1);
  const uint32_t k3 = SeedNextState(k2);
  const float radius = 2.0f * SeedRandomFloat(k1);
  const float weight = 2.0f * SeedRandomFloat(k2) * radius;
  const float gravity = 4.0f * SeedRandomFloat(k3);

  // Fewer suns, rings and satellites the larger the seeded value; the comparisons are in double.
  const int32_t suns = 1 + (sunNb <= 0.3) + (sunNb <= 0.05);
  const int32_t rings = (ringNb <= 0.25) + (ringNb <= 0.15);
  const int32_t satellites = (moonNb <= 0.5) + (moonNb <= 0.25) + (moonNb <= 0.1);

  std::string texts[kCardTextCount];
  texts[kIntro] = Format(kIntroFormat, planetName.c_str(), identifier);
  texts[kAnalysis] = Format(kAnalysisFormat, planetName.c_str(), identifier, first, second, static_cast<double>(radius),
                            static_cast<double>(weight), static_cast<double>(gravity), systemName.c_str(), suns, rings,
                            satellites, Percent(water), Percent(cloud), Percent(mountain), Percent(atmosphere));
  texts[kLaboratory] = kLaboratoryText;
  texts[kPlanet] = planetName;
  texts[kSeed] = Format("x%X", identifier);
  texts[kSystem] = systemName;
  texts[kNextSeed] = Format("x%X", identifier + 1u);

  // Only the components the variable has; a shorter variable keeps its size.
  const uint64_t count = std::min<uint64_t>(seed->valueSize, kCardTextCount);
  for (uint64_t i = 0; i < count; ++i) seed->stringValues[i] = std::move(texts[i]);
}
