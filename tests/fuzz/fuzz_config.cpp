// The variable and seed configuration files (VariableConfig.json, SeedConfig.json) applied to one
// variable and one seed of each kind.
#include "FuzzTarget.h"
#include "core/LogConsole.h"
#include "model/SafeJson.h"
#include "model/Seed.h"
#include "model/Variable.h"

NOCTURN_FUZZ_TARGET(config) {
  ClearLog();
  [[maybe_unused]] static const bool made = [] {
    CreateVariableFloat("V", "");
    CreateSeedFloat("SF", "=3");
    CreateSeedColor("SC", "");
    CreateSeedInt("SI", "=2");
    return true;
  }();
  Json::Value root;
  JsonParse(FuzzText(data, size), root);
  VariableManager::LoadEntries(root);
  SeedManager::LoadEntries(root);
  for (SeedItem* seed : SeedManager::List()) seed->Apply();
  return 0;
}
