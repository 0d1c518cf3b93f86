// The GLSL sources compiled into the program for the base classes and the built-in shaders.
#pragma once

extern const char* const shShader2D_vert_glsl;
extern const char* const shShader3D_vert_glsl;
extern const char* const shCopyColor2D_frag_glsl;
extern const char* const shDisplayAlpha2D_frag_glsl;
extern const char* const shDisplayDepth2D_frag_glsl;
extern const char* const shDisplaySpeed2D_frag_glsl;
extern const char* const shDisplayStencil2D_frag_glsl;
extern const char* const shDrawCircle2D_frag_glsl;
extern const char* const shDrawRect2D_frag_glsl;
// Full-screen vertex stages in pixels of the target (uv × iResolution), as FragPos or fragCoord.
extern const char* const kPostPixelVertexSource;
extern const char* const shBufferStencil_vert_glsl;
extern const char* const shBufferStencil_frag_glsl;
extern const char* const shImage2d_frag_glsl;
extern const char* const shImage3d_vert_glsl;
extern const char* const shImage3d_frag_glsl;
