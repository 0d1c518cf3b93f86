// Fills gpu's texture name lookups with the effects and variables of this layer and below, and
// registers the texture fields that texture properties of effects load and save. Installed once at
// start-up, before the effect classes declare their properties.
#pragma once

void InstallTextureNameLookups();
