// Demo seed globals: the seed the show was made for (BaseSeed) and the one it plays (DemoSeed).
#pragma once

#include <cstdint>

extern int32_t DemoSeed;
extern int32_t BaseSeed;
