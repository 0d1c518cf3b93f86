// Demo seed globals.
#include "model/Seed.h"

int32_t DemoSeed = 0;
int32_t BaseSeed = 0;
