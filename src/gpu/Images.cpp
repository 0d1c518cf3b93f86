// No image is decoded yet, so there is nothing to free.
#include "gpu/Images.h"

void FreeAllImages() {}
