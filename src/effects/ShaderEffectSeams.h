// Connects the shader layer to the effects and the demo model above it: the time sources and the
// fade of the effect being drawn, the variables and seeds that uniforms bind, and the per-instance
// descriptors that annotated uniforms add parameters to. Installed once, by the first effect made.
#pragma once

void InstallShaderEffectSeams();
