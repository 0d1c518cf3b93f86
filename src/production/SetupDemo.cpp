// Production setup: the configurations are read last, after every variable and seed exists,
// so that the seed configuration's apply generates each seed once with its configured offsets.
#include "production/SetupDemo.h"

#include "model/Seed.h"
#include "model/Variable.h"

void SetupDemo(FxClassRegistry& /*registry*/) {
  VariableManager::LoadConfig();
  SeedManager::LoadConfig();
}
