// Class descriptor, camera-motion accumulator and full-screen pass of fxAmbientParticles.
#include "effects/fxAmbientParticles.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "gpu/GlContext.h"
#include "shaders/ShaderSources.h"
#include "gpu/RenderBuffer.h"

namespace {

// The layer hashes depend on uniforms only: the vertex stage computes them once per vertex (the same
// expression, so the same values) and hands them on flat, instead of two sines per layer and pixel.
const char* const shAmbientParticles_vert_glsl = R"(SHADER_HEADER
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoords;
out vec2 FragPos;
flat out vec2 LayerHash[20];
uniform int SEED;
uniform int DENSITY;
uniform vec3 GLOBAL_MOTION;
uniform vec3 CAMERA_POSITION;
vec2 h21(float x) { return fract(sin(x * vec2(24.0181, 52.1984)) * 5081.4972); }
void main()
{
  FragPos = aTexCoords * iResolution;
  gl_Position = vec4(aPos.x, aPos.y, 0.0, 1.0);
  vec3 cam = CAMERA_POSITION + GLOBAL_MOTION * iTime;
  float seed = floor(cam.z) + float(SEED) * float(DENSITY);
  for (int d = 1; d <= 20; ++d) LayerHash[d - 1] = h21(seed + float(d));
}
)";

// Per pixel, uv runs from -1 to 1 across the width, and y keeps the aspect. Each of DENSITY layers
// maps it into a grid whose scale grows with depth: with SCALE 0.5 and zScale 0.8, k is 2, layer 1
// scales by 2 and layer 3 by 2 x 2.6 = 5.2. Each cell hashes to a mix of COLOR0 and COLOR1 and a
// wobble phase, and the shape is tested at the offset from that cell's moving centre. The fraction
// of the camera depth blends each layer's scale toward the previous layer's and shifts its fog,
// while the whole part reseeds the layers, so forward motion reads as a continuous zoom.
const char* const shAmbientParticles_frag_glsl = R"(SHADER_HEADER
in vec2 FragPos;
flat in vec2 LayerHash[20];
out vec4 FragColor;
uniform int SEED;
uniform float FADE;
uniform int ENABLED;
uniform vec4 COLOR0;
uniform vec4 COLOR1;
uniform vec3 GLOBAL_MOTION;
uniform float BLUR;
uniform float NOISE_MOTION;
uniform int DENSITY;
uniform float SCALE;
uniform float SIZE;
uniform float DEPTH_SCALE;
uniform float DEPTH_ALPHA;
uniform float SPOTLIGHT;
uniform vec2 LIGHT_POSXY;
uniform float LIGHT_ROTZ;
uniform float LIGHT_APERTURE;
uniform float LIGHT_FALLBACK;
uniform float LIGHT_DISTANCE;
uniform int DEBUG_GRID;
uniform int DEBUG_SPOTLIGHT;
uniform vec3 CAMERA_POSITION;
uniform vec3 CAMERA_ROTATION;

vec2 rot(vec2 p, float a) { return vec2(p.x * sin(a) + p.y * cos(a), -p.x * cos(a) + p.y * sin(a)); }
float ls(float x, float a, float b) { return (clamp(x, a, b) - a) / max(b - a, 1e-6); }
vec2 h21(float x) { return fract(sin(x * vec2(24.0181, 52.1984)) * 5081.4972); }
float h12(vec2 q) {
  q = fract(q * vec2(451.45, 231.95));
  q += dot(q, q + 78.78);
  return fract(q.x * q.y);
}

float shape(vec2 g) {
  float r = SIZE;
  float e = 0.999 - BLUR;
  float l = length(g);
  if (CONST_PARTICLE_SHAPE == 1) {
    float q = max(abs(g.x), abs(g.y));
    return smoothstep(r, r * e, q) - smoothstep(0.9 * r, (0.9 * r - 0.01) * e, q);
  } else if (CONST_PARTICLE_SHAPE == 2) {
    float r1 = 0.98 * r;
    return smoothstep(r, r * e, l) - smoothstep(r1, (r1 - 0.02) * e, l) +
           smoothstep(0.65 * r1, 0.0, length(g + LIGHT_POSXY * r1 * 0.2));
  } else if (CONST_PARTICLE_SHAPE == 3) {
    return smoothstep(r, r * e, abs(g.x) + abs(g.y));
  } else if (CONST_PARTICLE_SHAPE == 4) {
    float q = min(min(abs(g.x), abs(g.y)), abs(g.x) + abs(g.y)) < 0.1 * r ? l : r;
    return smoothstep(r, r * e, q);
  } else if (CONST_PARTICLE_SHAPE == 5) {
    return smoothstep(r, r * e, l) - smoothstep(0.98 * r, (0.98 * r - 0.02) * e, l);
  }
  return smoothstep(r, r * e, l);
}

void main()
{
  vec2 res = iResolution;
  vec2 uv = (2.0 * FragPos - res) / res.x;
  vec3 cam = CAMERA_POSITION + GLOBAL_MOTION * iTime;

  // Without a spotlight (nor its debug view) every particle is fully lit: the cone (an acos per
  // pixel) is not computed at all.
  float light = 0.0;
  float s = 1.0;
  if (CONST_SPOTLIGHT != 0) {
    vec2 v = uv - LIGHT_POSXY;
    vec2 L = rot(vec2(0.0, -1.0), LIGHT_ROTZ);
    // At the light's origin the direction is undefined: the origin counts as inside the cone.
    float angle = length(v) > 1e-4 ? acos(clamp(dot(normalize(v), L), -1.0, 1.0)) : 0.0;
    light = (1.0 - ls(angle, LIGHT_APERTURE, LIGHT_APERTURE + LIGHT_FALLBACK)) *
            (1.0 - min(1.0, length(v) / max(LIGHT_DISTANCE, 1e-6)));
    s = 1.0 - (1.0 - light) * SPOTLIGHT;
  }

  vec4 col = vec4(0.0);
  if (ENABLED != 0) {
    float alpha = 1.0;
    float prev = 0.0;
    float k = 1.0 / max(SCALE, 1e-4);
    int n = DENSITY;
    float fn = float(n);
    float seed = floor(cam.z) + float(SEED) * fn;
    float o = fract(cam.z);
    for (int d = 1; d <= n; ++d) {
      float fd = float(d);
      float target = k * ((fd - 1.0) * DEPTH_SCALE + 1.0);
      float scale = mix(target, prev, o);
      // CONST_LAYER_HASHES: every layer has its hash from the vertex stage (at most 20 layers).
      vec2 p = (uv + CAMERA_ROTATION.xy) * scale + cam.xy + 10.0 * (CONST_LAYER_HASHES != 0 ? LayerHash[d - 1] : h21(seed + fd));
      float b = 1.0;
      if (o != 0.0 && (d == 1 || d == n)) {
        float z = fd - o;
        b = smoothstep(0.0, 1.0, z) * (1.0 - smoothstep(fn - 1.0, fn, z));
      }
      float fog = mix(alpha * DEPTH_ALPHA, alpha, o) * b;
      vec2 c = floor(p);
      float h = h12(c);
      vec4 pc = mix(COLOR0, COLOR1, h);
      vec2 centre = rot(vec2(0.0, 1.0), NOISE_MOTION * iTime * 3.0 * (h - 0.5)) * (0.5 - SIZE) + c + 0.5;
      float m = shape(centre - p);
      col += m * pc * s * fog;
      alpha *= DEPTH_ALPHA;
      prev = target;
      if (DEBUG_GRID != 0) {
        vec2 f = fract(p);
        if (min(f.x, f.y) < 0.01) col.g += (fn + 1.0 - fd) / (fn + 1.0);
      }
    }
  }
  col *= FADE;
  if (DEBUG_SPOTLIGHT != 0) col.r = light;
  FragColor = col;
}
)";

// A name's place here is the index Bind passes to Location, from SEED at 0 to CAMERA_ROTATION at
// 22. Inserting a name moves every later index, so Bind's uploads must move with it; the locations
// array has room for 24.
const char* const kUniformNames[] = {
    "SEED",           "FADE",         "ENABLED",         "COLOR0",          "COLOR1",         "GLOBAL_MOTION",
    "BLUR",           "NOISE_MOTION", "DENSITY",         "SCALE",           "SIZE",           "DEPTH_SCALE",
    "DEPTH_ALPHA",    "SPOTLIGHT",    "LIGHT_POSXY",     "LIGHT_ROTZ",      "LIGHT_APERTURE", "LIGHT_FALLBACK",
    "LIGHT_DISTANCE", "DEBUG_GRID",   "DEBUG_SPOTLIGHT", "CAMERA_POSITION", "CAMERA_ROTATION"};
// 23 for the list above; Compile looks up that many locations.
constexpr int32_t kUniformCount = static_cast<int32_t>(sizeof(kUniformNames) / sizeof(kUniformNames[0]));

// Indexed by BlendMode: OnUpdate turns blending off for 0, blends by source alpha for 1, adds for
// 2 and takes the maximum for 3.
const char* const kBlendModes[] = {"None", "Alpha", "Add", "Max"};
// Indexed by the Shape value, which reaches the shader as CONST_PARTICLE_SHAPE: 1 to 5 pick a
// branch of shape(), and 0, Sphere, is its plain round fallback.
const char* const kShapes[] = {"Sphere", "Square", "Bubble", "Diamond", "Cross", "Circle"};
// Must equal the length of kShapes: it bounds the clamp in Bind and the items the Shape parameter
// offers.
constexpr int32_t kShapeCount = 6;

}  // namespace

// Both stage sources are set before the base compile builds the program, and only then are the
// uniform locations looked up by name.
bool shAmbientParticles::Compile() {
  SetStageSource(SHADER_VERTEX, shAmbientParticles_vert_glsl, "shAmbientParticles_vert_glsl");
  SetStageSource(SHADER_FRAGMENT, shAmbientParticles_frag_glsl, "shAmbientParticles_frag_glsl");
  const bool compiled = shShader2D::Compile();
  // After a failed compile every location is -1, which OpenGL ignores in glUniform calls; a
  // uniform the compiler drops as unused also reports -1.
  for (int32_t i = 0; i < kUniformCount; ++i)
    locations[i] = compiled ? glGetUniformLocation(program, kUniformNames[i]) : -1;
  return compiled;
}

void shAmbientParticles::Bind() {
  // A value outside the table (a hand-edited file, a driver) draws the first shape.
  const int32_t clamped = (shape >= 0 && shape < kShapeCount) ? shape : 0;
  EmitConstInt("CONST_PARTICLE_SHAPE", clamped);
  // The cone is compiled in only when something shows it: with shortcuts on, Spotlight 0 and
  // DebugLight off this is 0, so the shader keeps light 0 and s 1 and every particle is fully lit.
  // With shortcuts off it is always 1.
  EmitConstInt("CONST_SPOTLIGHT", !shortcuts || spotlight != 0.0f || debugSpotlight != 0 ? 1 : 0);
  // The vertex stage hands on exactly 20 hashes, so they are used only while Density is at most
  // 20; above that each layer hashes per pixel.
  EmitConstInt("CONST_LAYER_HASHES", shortcuts && density <= 20 ? 1 : 0);
  // Records the value actually emitted, so an out-of-range shape reads back as 0.
  emittedShape = clamped;
  shShader2D::Bind();
  // With program 0 there is nothing to upload to, so every uniform is skipped.
  if (program == 0) return;
  glUniform1i(Location(0), seed);
  glUniform1f(Location(1), fade);
  glUniform1i(Location(2), enabled);
  glUniform4f(Location(3), color0.r, color0.g, color0.b, color0.a);
  glUniform4f(Location(4), color1.r, color1.g, color1.b, color1.a);
  glUniform3f(Location(5), globalMotion.x, globalMotion.y, globalMotion.z);
  glUniform1f(Location(6), blur);
  glUniform1f(Location(7), noiseMotion);
  glUniform1i(Location(8), density);
  glUniform1f(Location(9), scale);
  glUniform1f(Location(10), size);
  glUniform1f(Location(11), depthScale);
  glUniform1f(Location(12), depthAlpha);
  glUniform1f(Location(13), spotlight);
  glUniform2f(Location(14), lightPosXY.x, lightPosXY.y);
  glUniform1f(Location(15), lightRotZ);
  glUniform1f(Location(16), lightAperture);
  glUniform1f(Location(17), lightFallback);
  glUniform1f(Location(18), lightDistance);
  glUniform1i(Location(19), debugGrid);
  glUniform1i(Location(20), debugSpotlight);
  glUniform3f(Location(21), cameraPosition.x, cameraPosition.y, cameraPosition.z);
  glUniform3f(Location(22), cameraRotation.x, cameraRotation.y, cameraRotation.z);
}

// Its parent is fxBase's descriptor, so IsKindOf on this effect also matches fxBase.
ClassDesc* fxAmbientParticles::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxAmbientParticles", &fxAmbientParticles::Create);
  return &desc;
}

fxBase* fxAmbientParticles::Create(ClassDesc* desc) { return CreateEffect<fxAmbientParticles>(desc); }

// Each parameter is tied to a member by its offset in the effect, nested shader fields included,
// so the shader's values are reached through these entries as well.
ClassDesc* fxAmbientParticles::InitClassDesc() {
  using T = fxAmbientParticles;
  ClassDesc* desc = GetClassDesc();
  desc->category = "2d";
  desc->color = 0xff6a662au;
  // pi/2 as a float: the upper bound of the aperture and fallback angles, which the shader
  // compares in radians with the acos of the light direction.
  constexpr float kHalfPi = 1.5707964f;
  desc->AddParam(ParamEnum, "BlendMode", NOCTURN_FIELD_OFFSET(T, BlendMode))->SetEnumItems(kBlendModes, 4);
  desc->AddParam(ParamEnum, "Shape", NOCTURN_FIELD_OFFSET(T, shader.shape))->SetEnumItems(kShapes, kShapeCount);
  desc->AddParam(ParamInt, "Seed", NOCTURN_FIELD_OFFSET(T, shader.seed));
  desc->AddParam(ParamVec3, "GlobalMotion", NOCTURN_FIELD_OFFSET(T, GlobalMotion))->SetRange(-10.0f, 10.0f);
  desc->AddParam(ParamVec4, "CameraMotionScale", NOCTURN_FIELD_OFFSET(T, CameraMotionScale))->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamFloat, "NoiseMotion", NOCTURN_FIELD_OFFSET(T, shader.noiseMotion))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamVec2, "LightPosXY", NOCTURN_FIELD_OFFSET(T, shader.lightPosXY))->SetRange(-10.0f, 10.0f);
  desc->AddParam(ParamFloat, "LightRotZ", NOCTURN_FIELD_OFFSET(T, shader.lightRotZ));
  desc->AddParam(ParamFloat, "LightAperture", NOCTURN_FIELD_OFFSET(T, shader.lightAperture))->SetRange(0.0f, kHalfPi);
  desc->AddParam(ParamFloat, "LightFallback", NOCTURN_FIELD_OFFSET(T, shader.lightFallback))->SetRange(0.0f, kHalfPi);
  desc->AddParam(ParamFloat, "LightDistance", NOCTURN_FIELD_OFFSET(T, shader.lightDistance))->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamColorAlpha, "Color0", NOCTURN_FIELD_OFFSET(T, shader.color0));
  desc->AddParam(ParamColorAlpha, "Color1", NOCTURN_FIELD_OFFSET(T, shader.color1));
  desc->AddParam(ParamFloat, "Scale", NOCTURN_FIELD_OFFSET(T, shader.scale))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "Size", NOCTURN_FIELD_OFFSET(T, shader.size))->SetRange(0.0f, 0.5f);
  desc->AddParam(ParamFloat, "Blur", NOCTURN_FIELD_OFFSET(T, shader.blur))->SetRange(0.0f, 1.0f);
  // 0 to 20 matches the 20 hashes of the vertex stage; at 0 the shader's layer loop never runs and
  // no particle is drawn.
  desc->AddParam(ParamInt, "Density", NOCTURN_FIELD_OFFSET(T, shader.density))->SetRangeInt(0, 20);
  desc->AddParam(ParamFloat, "zScale", NOCTURN_FIELD_OFFSET(T, shader.depthScale))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "zAlpha", NOCTURN_FIELD_OFFSET(T, shader.depthAlpha))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Spotlight", NOCTURN_FIELD_OFFSET(T, shader.spotlight))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamBool, "UseStencil", NOCTURN_FIELD_OFFSET(T, UseStencil));
  desc->AddParam(ParamBool, "DebugGrid", NOCTURN_FIELD_OFFSET(T, DebugGrid));
  desc->AddParam(ParamBool, "DebugLight", NOCTURN_FIELD_OFFSET(T, DebugLight));
  return desc;
}

glm::vec3 fxAmbientParticles::FollowedPoint(const glm::mat4& inverseView) const {
  const glm::vec3 forward = -glm::vec3(inverseView[2]);
  return glm::vec3(inverseView[3]) + CameraMotionScale.w * forward;
}

void fxAmbientParticles::OnStartDemo() {
  // Primed with the point the update follows (in front of the camera), so the first update adds
  // only real motion.
  if (RenderBuffer::Current) {
    // Without a current render buffer the priming waits for the first AccumulateCameraMotion,
    // which primes itself.
    previousPoint = FollowedPoint(RenderBuffer::Current->inverseView);
    primed = true;
  }
  shader.timeOffset = 1234.0f;
}

// The followed point's step, scaled per axis by CameraMotionScale.xyz, minus the drift dt x
// GlobalMotion, is projected onto the camera's right, up and forward axes, so motion is kept in
// camera space. Example: the point moving from (0,0,4) to (0,0,3) under a camera looking down -Z,
// with scale 1 and no drift, gives a step of (0,0,-1) and adds 1 to motion.z, one layer deeper in
// the shader.
void fxAmbientParticles::AccumulateCameraMotion(const glm::mat4& inverseView, float dt) {
  const glm::vec3 x(inverseView[0]);
  const glm::vec3 y(inverseView[1]);
  const glm::vec3 forward = -glm::vec3(inverseView[2]);
  const glm::vec3 point = FollowedPoint(inverseView);
  // An unprimed first call takes the current point as the previous one, so the first step is zero
  // instead of a jump from the origin.
  if (!primed) {
    previousPoint = point;
    primed = true;
  }
  const glm::vec3 step = (point - previousPoint) * glm::vec3(CameraMotionScale);
  previousPoint = point;
  const glm::vec3 moved = step - dt * GlobalMotion;
  motion += glm::vec3(glm::dot(moved, x), glm::dot(moved, y), glm::dot(moved, forward));
}

void fxAmbientParticles::OnUpdate() {
  RenderBuffer* current = RenderBuffer::Current;
  // Without a render buffer or a live context nothing is drawn and previousPoint is kept, so the
  // next drawn frame's step covers all the skipped motion.
  if (!current || !IsGlContextAlive()) return;
  shader.enabled = 1;
  shader.debugGrid = DebugGrid ? 1 : 0;
  shader.debugSpotlight = DebugLight ? 1 : 0;
  shader.Bind();
  shader.fade = GetFade();

  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Mode 0 replaces what is there; mode 3 uses GL_MAX, for which OpenGL ignores the blend factors
  // set below.
  if (BlendMode == 0) {
    glDisable(GL_BLEND);
  } else {
    glEnable(GL_BLEND);
    glBlendEquation(BlendMode == 3 ? GL_MAX : GL_FUNC_ADD);
    if (BlendMode == 1) {
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
      glBlendFunc(GL_ONE, GL_ONE);
    }
  }
  // The stencil is only tested, never written, since the mask is 0: with GL_LEQUAL and reference
  // 1, pixels pass where the stored value is at least 1.
  if (UseStencil) {
    glEnable(GL_STENCIL_TEST);
    // Passes where 1 <= stencil value.
    glStencilFunc(GL_LEQUAL, 1, 0xFF);
    glStencilMask(0x00);
  }

  // delta is the time step ExternalUpdate computed for this frame.
  AccumulateCameraMotion(current->inverseView, delta);
  shader.cameraPosition = motion;
  shader.cameraRotation = rotation;
  // The drift is already inside motion through AccumulateCameraMotion, so the shader's own
  // GLOBAL_MOTION x iTime term must stay zero or the drift would count twice.
  shader.globalMotion = glm::vec3(0.0f);

  shader.DrawQuad(0);
  // Read before Unbind, then used to put blending back by hand below.
  const bool blendWasOn = shader.savedBlend != 0;
  shader.Unbind();
  // Blending goes back to how the frame had it.
  glBlendEquation(GL_FUNC_ADD);
  // The equation has just been reset to add, so a Max mode does not carry over to later draws;
  // only the enable bit follows the saved state.
  if (blendWasOn) {
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
  // Undoes the stencil setup above: test off and every stencil bit writable again.
  if (UseStencil) {
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
  }
}
