// The fluid layer: its shared programs, its targets and the passes of one step.
#include "display/FluidDisplay.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "shaders/Shader.h"

namespace {

const char* const kBaseVertex = R"(SHADER_RAW
layout(location = 0) in vec2 aPosition;
uniform vec2 texelSize;
out vec2 vUv;
out vec2 vL;
out vec2 vR;
out vec2 vT;
out vec2 vB;
void main() {
  vUv = aPosition * 0.5 + 0.5;
  vL = vUv - vec2(texelSize.x, 0.0);
  vR = vUv + vec2(texelSize.x, 0.0);
  vT = vUv + vec2(0.0, texelSize.y);
  vB = vUv - vec2(0.0, texelSize.y);
  gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";

// Vertex stage for the separable blur: two taps 1.33 texels either side along texelSize, so each
// draw blurs along one axis when the pass zeroes the other component.
const char* const kBlurVertex = R"(SHADER_RAW
layout(location = 0) in vec2 aPosition;
uniform vec2 texelSize;
out vec2 vUv;
out vec2 vL;
out vec2 vR;
void main() {
  vUv = aPosition * 0.5 + 0.5;
  vL = vUv - texelSize * 1.33333333;
  vR = vUv + texelSize * 1.33333333;
  gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";

// Fragment inputs matching kBaseVertex's outputs, placed after the SHADER_RAW line in each
// fragment source that uses the base vertex stage.
#define FLUID_IN "in vec2 vUv;\nin vec2 vL;\nin vec2 vR;\nin vec2 vT;\nin vec2 vB;\nout vec4 fragColor;\n"

// The centre and side weights sum to 1 (0.29411764 + 2 × 0.35294117), so the blur keeps overall
// brightness.
const char* const kBlurFragment = R"(SHADER_RAW
in vec2 vUv;
in vec2 vL;
in vec2 vR;
out vec4 fragColor;
uniform sampler2D uTexture;
void main() {
  vec4 sum = texture(uTexture, vUv) * 0.29411764;
  sum += texture(uTexture, vL) * 0.35294117;
  sum += texture(uTexture, vR) * 0.35294117;
  fragColor = sum;
}
)";

const char* const kCopyFragment = "SHADER_RAW\n" FLUID_IN R"(
uniform sampler2D uTexture;
void main() { fragColor = texture(uTexture, vUv); }
)";

const char* const kClearFragment = "SHADER_RAW\n" FLUID_IN R"(
uniform sampler2D uTexture;
uniform float value;
void main() { fragColor = value * texture(uTexture, vUv); }
)";

// Soft threshold: rq is a quadratic ramp over the knee band, and the colour is scaled by the
// larger of rq and brightness minus threshold, divided by brightness. With Bloom's curve for
// threshold 0.6 and knee 0.4201, a texel of brightness 0.5 gets rq = 0.595 × 0.3201² ≈ 0.061, so
// its colour is scaled by about 0.12. Anything darker than threshold minus knee becomes black.
const char* const kBloomInitFragment = "SHADER_RAW\n" FLUID_IN R"(
uniform sampler2D uTexture;
uniform vec3 curve;
uniform float threshold;
void main() {
  vec3 c = texture(uTexture, vUv).rgb;
  float br = max(c.r, max(c.g, c.b));
  float rq = clamp(br - curve.x, 0.0, curve.y);
  rq = curve.z * rq * rq;
  c *= max(rq, br - threshold) / max(br, 0.0001);
  fragColor = vec4(c, 0.0);
}
)";

// Each down- or up-sample averages the four neighbours one source texel away.
const char* const kBloomIterFragment = "SHADER_RAW\n" FLUID_IN R"(
uniform sampler2D uTexture;
void main() {
  vec4 sum = texture(uTexture, vL) + texture(uTexture, vR) + texture(uTexture, vT) + texture(uTexture, vB);
  fragColor = sum * 0.25;
}
)";

// The same four-tap average as the iteration pass, scaled by intensity; Bloom draws it additively
// onto the final target.
const char* const kBloomPostFragment = "SHADER_RAW\n" FLUID_IN R"(
uniform sampler2D uTexture;
uniform float intensity;
void main() {
  vec4 sum = texture(uTexture, vL) + texture(uTexture, vR) + texture(uTexture, vT) + texture(uTexture, vB);
  fragColor = sum * 0.25 * intensity;
}
)";

// The mask goes to every channel: its target keeps red only.
const char* const kSunrayMaskFragment = "SHADER_RAW\n" FLUID_IN R"(
uniform sampler2D uTexture;
void main() {
  vec4 c = texture(uTexture, vUv);
  float br = max(c.r, max(c.g, c.b));
  float a = 1.0 - min(max(br * 20.0, 0.0), 0.8);
  fragColor = vec4(a);
}
)";

// Marches 16 taps from each pixel toward the centre of the image, covering 0.3 of the distance to
// it. Each tap adds the mask with a weight that falls by 0.95 per tap, and the colour is then
// scaled by the sum.
const char* const kSunrayFragment = "SHADER_RAW\n" FLUID_IN R"(
uniform sampler2D uColor;
uniform sampler2D uMask;
uniform float weight;
void main() {
  vec2 dir = (vUv - 0.5) * 0.3 / 16.0;
  float s = texture(uMask, vUv).r;
  vec2 coord = vUv;
  float decay = 1.0;
  for (int i = 0; i < 16; ++i) {
    coord -= dir;
    s += texture(uMask, coord).r * decay * weight;
    decay *= 0.95;
  }
  fragColor = vec4(texture(uColor, vUv).rgb * s * 0.7, 1.0);
}
)";

// e is 1 inside radius (x measured with the aspect ratio applied) and 0 beyond about 1.05 ×
// radius. The floor on radius² keeps a zero radius from dividing by zero, and alpha is always
// written as 1.
const char* const kSplatFragment = "SHADER_RAW\n" FLUID_IN R"(
uniform sampler2D uTarget;
uniform float aspectRatio;
uniform vec3 color;
uniform vec2 point;
uniform float radius;
void main() {
  vec2 p = vUv - point;
  p.x *= aspectRatio;
  float e = smoothstep(1.1, 1.0, dot(p, p) / max(radius * radius, 1e-12));
  vec4 base = texture(uTarget, vUv);
  fragColor = vec4(base.rgb + color * e, 1.0);
}
)";

// Samples the source where the velocity says this texel was dt earlier, then damps it: dissipation
// 0.2 at dt 1/60 divides by about 1.0033.
const char* const kAdvectionFragment = "SHADER_RAW\n" FLUID_IN R"(
uniform sampler2D uVelocity;
uniform sampler2D uSource;
uniform vec2 texelSize;
uniform float dissipation;
uniform float dt;
void main() {
  vec2 coord = vUv - dt * texture(uVelocity, vUv).xy * texelSize;
  fragColor = texture(uSource, coord) / (1.0 + dissipation * dt);
}
)";

// At the edges each outside tap takes the negated centre velocity, which acts as a wall the flow
// cannot cross.
const char* const kDivergenceFragment = "SHADER_RAW\n" FLUID_IN R"(
uniform sampler2D uVelocity;
void main() {
  float L = texture(uVelocity, vL).x;
  float R = texture(uVelocity, vR).x;
  float T = texture(uVelocity, vT).y;
  float B = texture(uVelocity, vB).y;
  vec2 C = texture(uVelocity, vUv).xy;
  if (vL.x < 0.0) L = -C.x;
  if (vR.x > 1.0) R = -C.x;
  if (vT.y > 1.0) T = -C.y;
  if (vB.y < 0.0) B = -C.y;
  fragColor = vec4(0.5 * (R - L + T - B), 0.0, 0.0, 1.0);
}
)";

// Central-difference curl written to red only; the vorticity pass reads it from uCurl.
const char* const kCurlFragment = "SHADER_RAW\n" FLUID_IN R"(
uniform sampler2D uVelocity;
void main() {
  float L = texture(uVelocity, vL).y;
  float R = texture(uVelocity, vR).y;
  float T = texture(uVelocity, vT).x;
  float B = texture(uVelocity, vB).x;
  fragColor = vec4(0.5 * (R - L - T + B), 0.0, 0.0, 1.0);
}
)";

// Pushes the velocity along the normalized gradient of absolute curl, scaled by the curl strength,
// the local curl and dt, then clamps each component to ±1000.
const char* const kVorticityFragment = "SHADER_RAW\n" FLUID_IN R"(
uniform sampler2D uVelocity;
uniform sampler2D uCurl;
uniform float curl;
uniform float dt;
void main() {
  float L = texture(uCurl, vL).x;
  float R = texture(uCurl, vR).x;
  float T = texture(uCurl, vT).x;
  float B = texture(uCurl, vB).x;
  float C = texture(uCurl, vUv).x;
  vec2 force = 0.5 * vec2(abs(T) - abs(B), abs(R) - abs(L));
  force /= length(force) + 0.0001;
  force *= curl * C;
  force.y *= -1.0;
  vec2 v = texture(uVelocity, vUv).xy + force * dt;
  v = min(max(v, -1000.0), 1000.0);
  fragColor = vec4(v, 0.0, 1.0);
}
)";

// One Jacobi iteration of the pressure equation: the average of the four neighbours minus a
// quarter of the divergence.
const char* const kPressureFragment = "SHADER_RAW\n" FLUID_IN R"(
uniform sampler2D uPressure;
uniform sampler2D uDivergence;
void main() {
  float L = texture(uPressure, vL).x;
  float R = texture(uPressure, vR).x;
  float T = texture(uPressure, vT).x;
  float B = texture(uPressure, vB).x;
  float divergence = texture(uDivergence, vUv).x;
  fragColor = vec4((L + R + B + T - divergence) * 0.25, 0.0, 0.0, 1.0);
}
)";

// Subtracts the pressure gradient, removing from the velocity the divergence that the solver
// measured.
const char* const kGradientSubFragment = "SHADER_RAW\n" FLUID_IN R"(
uniform sampler2D uPressure;
uniform sampler2D uVelocity;
void main() {
  float L = texture(uPressure, vL).x;
  float R = texture(uPressure, vR).x;
  float T = texture(uPressure, vT).x;
  float B = texture(uPressure, vB).x;
  vec2 v = texture(uVelocity, vUv).xy - vec2(R - L, T - B);
  fragColor = vec4(v, 0.0, 1.0);
}
)";

// Builds a normal from how dye brightness changes between neighbours: flat areas keep full colour
// and steep ones darken down to 0.7.
const char* const kShadingFragment = "SHADER_RAW\n" FLUID_IN R"(
uniform sampler2D uTexture;
uniform vec2 texelSize;
void main() {
  vec4 c = texture(uTexture, vUv);
  float dx = length(texture(uTexture, vR).rgb) - length(texture(uTexture, vL).rgb);
  float dy = length(texture(uTexture, vT).rgb) - length(texture(uTexture, vB).rgb);
  vec3 n = normalize(vec3(dx, dy, length(texelSize)));
  fragColor = vec4(c.rgb * clamp(n.z + 0.7, 0.7, 1.0), c.a);
}
)";

// Indexes both kSources and Programs(), so its order must match kSources row by row.
enum ProgramIndex {
  kBlur,
  kCopy,
  kClear,
  kBloomInit,
  kBloomIter,
  kBloomPost,
  kSunrayMask,
  kSunray,
  kSplat,
  kAdvection,
  kDivergence,
  kCurl,
  kVorticity,
  kPressure,
  kGradientSub,
  kShading,
  kProgramCount
};

struct ProgramSource {
  const char* fragment;
  const char* fragmentName;
};

const ProgramSource kSources[kProgramCount] = {
    {kBlurFragment, "shFluid2d_frag_blur_glsl"},
    {kCopyFragment, "shFluid2d_frag_copy_glsl"},
    {kClearFragment, "shFluid2d_frag_clear_glsl"},
    {kBloomInitFragment, "shFluid2d_frag_bloominit_glsl"},
    {kBloomIterFragment, "shFluid2d_frag_bloomiter_glsl"},
    {kBloomPostFragment, "shFluid2d_frag_bloompost_glsl"},
    {kSunrayMaskFragment, "shFluid2d_frag_sunraymask_glsl"},
    {kSunrayFragment, "shFluid2d_frag_sunray_glsl"},
    {kSplatFragment, "shFluid2d_frag_splat_glsl"},
    {kAdvectionFragment, "shFluid2d_frag_advection_glsl"},
    {kDivergenceFragment, "shFluid2d_frag_divergence_glsl"},
    {kCurlFragment, "shFluid2d_frag_curl_glsl"},
    {kVorticityFragment, "shFluid2d_frag_vorticity_glsl"},
    {kPressureFragment, "shFluid2d_frag_pressure_glsl"},
    {kGradientSubFragment, "shFluid2d_frag_gradientsub_glsl"},
    {kShadingFragment, "shFluid2d_frag_shading_glsl"},
};

// The union of the uniforms used by every program; each program looks all of them up, and names it
// lacks get -1.
const char* const kUniformNames[] = {"texelSize", "uTexture", "value",     "curve",      "threshold",   "intensity",
                                     "uColor",    "uMask",    "weight",    "uTarget",    "aspectRatio", "point",
                                     "color",     "radius",   "uVelocity", "uSource",    "dissipation", "dt",
                                     "uCurl",     "curl",     "uPressure", "uDivergence"};
constexpr int32_t kUniformCount = static_cast<int32_t>(sizeof(kUniformNames) / sizeof(kUniformNames[0]));

class FluidProgram : public shShader2D {
 public:
  // Only the blur program takes kBlurVertex; every other index uses kBaseVertex.
  explicit FluidProgram(int32_t index) : source(kSources[index]), blur(index == kBlur) {}

  bool Compile() override {
    SetStageSource(SHADER_VERTEX, blur ? kBlurVertex : kBaseVertex,
                   blur ? "shFluid2d_vert_blur_glsl" : "shFluid2d_vert_base_glsl");
    SetStageSource(SHADER_FRAGMENT, source.fragment, source.fragmentName);
    // A failed build stores -1 for every name, so each Pass setter on this program then does
    // nothing.
    const bool compiled = shShader2D::Compile();
    // Looked up once per build; every layer sharing the program uses them.
    for (int32_t i = 0; i < kUniformCount; ++i) {
      locations[i] = compiled ? glGetUniformLocation(program, kUniformNames[i]) : -1;
    }
    return compiled;
  }

  // Linear search by string comparison; any name outside kUniformNames gives -1.
  int32_t Location(const char* uniformName) const {
    for (int32_t i = 0; i < kUniformCount; ++i) {
      if (std::string(kUniformNames[i]) == uniformName) return locations[i];
    }
    return -1;
  }

  ProgramSource source;
  bool blur;
  std::array<int32_t, kUniformCount> locations{};
};

// Shared by every fluid layer; made by the first layer that needs them and freed with the last user.
std::vector<std::unique_ptr<FluidProgram>>& Programs() {
  // A function-local static, so the list exists on first use; ReleasePrograms empties it.
  static std::vector<std::unique_ptr<FluidProgram>> programs;
  return programs;
}
// Counts the layers whose holdsPrograms is set; the programs are freed when this count reaches
// zero.
int32_t programUsers = 0;

// For example, width 1920 at fraction 0.125 gives 240. A fraction of 0 is clamped to 0.01, so
// width 50 gives 0.5, which truncates to 0 and is raised to 1.
int32_t ScaledSize(int32_t size, float fraction) {
  // At least one texel: a 0 size would leave the target unmade and the texel size infinite.
  return std::max(1, static_cast<int32_t>(static_cast<float>(size) * std::clamp(fraction, 0.01f, 1.0f)));
}

// The reciprocal of the target's size, with a zero size counted as 1 so the result stays finite.
glm::vec2 TexelSize(const Framebuffer& target) {
  return glm::vec2(1.0f / static_cast<float>(std::max(1, target.width)),
                   1.0f / static_cast<float>(std::max(1, target.height)));
}

// One pass: program bound, uniforms set by `setup`, the target's current side drawn.
class Pass {
 public:
  // Indexes Programs() without a check, so AcquirePrograms must have run first. Binding here sends
  // every uniform set later to this program.
  explicit Pass(int32_t index) : program(*Programs()[static_cast<size_t>(index)]) {
    program.Bind();
    unit = 0;
  }
  // Blending turned on by a pass goes off; the bind-time state comes back with Unbind.
  ~Pass() {
    glDisable(GL_BLEND);
    program.Unbind();
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  // Binds the texture to the unit and points the sampler at it; that unit stays active afterwards,
  // which is why Render resets the active unit at the end.
  Pass& Texture(const char* uniformName, int32_t textureUnit, uint32_t texture) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + textureUnit));
    glBindTexture(GL_TEXTURE_2D, texture);
    const int32_t location = program.Location(uniformName);
    if (location >= 0) glUniform1i(location, textureUnit);
    return *this;
  }
  Pass& Float(const char* uniformName, float value) {
    const int32_t location = program.Location(uniformName);
    if (location >= 0) glUniform1f(location, value);
    return *this;
  }
  Pass& Vec2(const char* uniformName, glm::vec2 value) {
    const int32_t location = program.Location(uniformName);
    if (location >= 0) glUniform2f(location, value.x, value.y);
    return *this;
  }
  Pass& Vec3(const char* uniformName, glm::vec3 value) {
    const int32_t location = program.Location(uniformName);
    if (location >= 0) glUniform3f(location, value.x, value.y, value.z);
    return *this;
  }
  // Draws into the target's current side over its whole size.
  void Draw(Framebuffer& target) {
    // A binding of our own: the render buffer's framebuffer keeps its saved one.
    FramebufferBinding binding;
    target.Bind(binding, 0, glm::vec2(1.0f, 1.0f));
    program.DrawQuad(0);
    Framebuffer::RestoreBinding(binding);
  }
  // Draws into whichever framebuffer is already bound, without a binding of its own.
  void DrawBound() { program.DrawQuad(0); }
  // Sets blending after the program's own bind (which turns it off).
  void Additive() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
  }
  void NoBlend() { glDisable(GL_BLEND); }

 private:
  FluidProgram& program;
  int32_t unit;
};

}  // namespace

FluidDisplay::FluidDisplay() : DisplayBase(kDisplayFluid) {}

FluidDisplay::~FluidDisplay() {
  // Release runs only if the layer was sized or still counts as a program user, so an unused layer
  // leaves the shared count alone.
  if (width != 0 || holdsPrograms) Release();
}

int32_t FluidDisplay::ProgramUsers() { return programUsers; }

// Can be called every frame: the user count rises once per layer, the programs are made once, and
// each is rebuilt only when it has no program.
void FluidDisplay::AcquirePrograms() {
  if (!holdsPrograms) {
    holdsPrograms = true;
    ++programUsers;
  }
  auto& programs = Programs();
  if (programs.empty()) {
    for (int32_t i = 0; i < kProgramCount; ++i) programs.push_back(std::make_unique<FluidProgram>(i));
  }
  // A program lost since (released by its context, or never built) is built again.
  for (auto& program : programs) {
    if (!program->HasProgram()) program->Compile();
  }
  // Leaves no program bound after the builds.
  glUseProgram(0);
}

void FluidDisplay::ReleasePrograms() {
  // A layer that never acquired does nothing, so each holder lowers the count exactly once.
  if (!holdsPrograms) return;
  holdsPrograms = false;
  if (--programUsers > 0) return;
  // Keeps the count at zero rather than below it.
  programUsers = 0;
  auto& programs = Programs();
  // When IsGlContextAlive is false, the programs are dropped without their Release being called.
  if (IsGlContextAlive()) {
    for (auto& program : programs) program->Release();
  }
  programs.clear();
}

bool FluidDisplay::Create(const std::string& bufferName, int32_t w, int32_t h, DisplaySetup* newSetup) {
  // An unchanged positive size returns at once without taking the new setup, so a change of setup
  // alone does not rebuild the targets.
  if (w == width && h == height && w > 0) return true;
  if (!DisplayBase::Create(bufferName + ".Fluid", w, h, newSetup)) return false;
  // A setup of another kind, or null, keeps the previous fluid setup values.
  if (const auto* fluidSetup = dynamic_cast<const FluidDisplaySetup*>(newSetup)) {
    setup.Enabled = fluidSetup->Enabled;
    setup.ColorResolution = fluidSetup->ColorResolution;
    setup.SimResolution = fluidSetup->SimResolution;
    setup.BloomIterations = fluidSetup->BloomIterations;
    setup.BloomResolution = fluidSetup->BloomResolution;
    setup.SunrayResolution = fluidSetup->SunrayResolution;
  }
  // Acquires the shared programs, then rebuilds every target at the new size.
  AcquirePrograms();
  MakeTargets();
  return true;
}

bool FluidDisplay::Resize(int32_t w, int32_t h) {
  // Unlike Create, this keeps the setup and the programs and only remakes the targets.
  if (w == width && h == height) return true;
  if (!DisplayBase::Resize(w, h)) return false;
  MakeTargets();
  return true;
}

void FluidDisplay::Release() {
  // After the base Release the width is 0, so the destructor does not release again unless
  // programs are still held.
  ReleasePrograms();
  DestroyTargets();
  DisplayBase::Release();
}

void FluidDisplay::DestroyTargets() {
  for (Framebuffer* target : {&finalTarget, &temp, &dye, &velocity, &divergence, &curl, &pressure, &sunray}) {
    target->Destroy();
  }
  bloom.clear();
}

// Every target is remade on each call, so its contents are lost on Create and Resize. At 1920×1080
// with ColorResolution 1 and SimResolution 0.125, the dye is 1920×1080 and the simulation targets
// are 240×135.
void FluidDisplay::MakeTargets() {
  DestroyTargets();
  const int32_t dyeW = ScaledSize(width, setup.ColorResolution);
  const int32_t dyeH = ScaledSize(height, setup.ColorResolution);
  const int32_t simW = ScaledSize(width, setup.SimResolution);
  const int32_t simH = ScaledSize(height, setup.SimResolution);
  finalTarget.Create(name + ".Final", width, height, 0x20001000u);
  // Two sides so that the sun-ray blur never samples the side it draws.
  temp.Create(name + ".Temp", width, height, 0x20001000u);
  dye.Create(name + ".Dye0", dyeW, dyeH, 0x20001000u);
  velocity.Create(name + ".Velocity0", simW, simH, 0x20005000u);
  divergence.Create(name + ".Divergence", simW, simH, 0x3000u);
  curl.Create(name + ".Curl", simW, simH, 0x3000u);
  pressure.Create(name + ".Pressure0", simW, simH, 0x20003000u);
  // Levels halve from the full layer size: 1920×1080 with 8 iterations gives 960×540 down to 7×4.
  // A layer 8 tall stops after two levels (4 and 2 tall), and Bloom needs at least two levels to
  // run.
  if (setup.BloomResolution > 0.0f && setup.BloomIterations > 0) {
    for (int32_t i = 0; i < setup.BloomIterations; ++i) {
      const int32_t bw = width >> (i + 1);
      const int32_t bh = height >> (i + 1);
      if (bw < 2 || bh < 2) break;
      // Two digits, as the targets are listed by name.
      const std::string suffix = (i < 10 ? ".Bloom0" : ".Bloom") + std::to_string(i);
      auto level = std::make_unique<Framebuffer>();
      level->Create(name + suffix, bw, bh, 0x1001u);
      bloom.push_back(std::move(level));
    }
  }
  sunray.Destroy();
  if (setup.SunrayResolution > 0.0f) {
    sunray.Create(name + ".Sunray", ScaledSize(width, setup.SunrayResolution),
                  ScaledSize(height, setup.SunrayResolution), 0x3000u);
  }
}

// Clears the current side, swaps, then clears the other side, so both sides end up cleared with
// the sides swapped; a target that was never created is skipped.
void FluidDisplay::ClearBothSides(Framebuffer& target) {
  if (!target.created) return;
  target.Bind(target.savedBinding, 0, glm::vec2(1.0f, 1.0f));
  target.Clear();
  target.RestoreBinding();
  target.Swap();
  target.Bind(target.savedBinding, 0, glm::vec2(1.0f, 1.0f));
  target.Clear();
  target.RestoreBinding();
}

void FluidDisplay::ClearColor() {
  ClearBothSides(dye);
  ClearBothSides(finalTarget);
}

void FluidDisplay::ClearVelocity() { ClearBothSides(velocity); }

// Works only once programs exist from an earlier acquire. The velocity target receives the force
// as its colour and the dye receives color. Each draw reads the current side and writes the side
// it swaps to.
void FluidDisplay::Splat(glm::vec2 point, glm::vec3 color, glm::vec2 force, float radius) {
  if (width <= 0 || Programs().empty()) return;
  AcquirePrograms();
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  Pass pass(kSplat);
  pass.Float("aspectRatio", aspect).Vec2("point", point).Float("radius", radius);
  pass.Texture("uTarget", 0, velocity.GetColorTexture()).Vec3("color", glm::vec3(force, 0.0f));
  velocity.Swap();
  pass.Draw(velocity);
  pass.Texture("uTarget", 0, dye.GetColorTexture()).Vec3("color", color);
  dye.Swap();
  pass.Draw(dye);
}

// Runs curl, vorticity, divergence, pressure decay, pressureIterations Jacobi passes, gradient
// subtraction, and finally advection of velocity and then dye. Each pass on a two-sided target
// binds the current side, swaps, and draws the other side.
void FluidDisplay::Step(float dt) {
  if (width <= 0) return;
  AcquirePrograms();
  // All simulation targets share velocity's size, so one texel size serves every simulation pass.
  const glm::vec2 simTexel = TexelSize(velocity);
  {
    Pass pass(kCurl);
    pass.Vec2("texelSize", simTexel).Texture("uVelocity", 0, velocity.GetColorTexture());
    pass.Draw(curl);
  }
  {
    Pass pass(kVorticity);
    pass.Vec2("texelSize", simTexel).Texture("uVelocity", 0, velocity.GetColorTexture());
    pass.Texture("uCurl", 1, curl.GetColorTexture()).Float("curl", params.vorticity).Float("dt", dt);
    velocity.Swap();
    pass.Draw(velocity);
  }
  {
    Pass pass(kDivergence);
    pass.Vec2("texelSize", simTexel).Texture("uVelocity", 0, velocity.GetColorTexture());
    pass.Draw(divergence);
  }
  {
    Pass pass(kClear);
    pass.Texture("uTexture", 0, pressure.GetColorTexture()).Float("value", params.pressure);
    pressure.Swap();
    pass.Draw(pressure);
  }
  {
    Pass pass(kPressure);
    pass.Vec2("texelSize", simTexel).Texture("uDivergence", 0, divergence.GetColorTexture());
    // With pressureIterations at 0, the gradient pass uses the decayed pressure alone.
    for (int32_t i = 0; i < params.pressureIterations; ++i) {
      pass.Texture("uPressure", 1, pressure.GetColorTexture());
      pressure.Swap();
      pass.Draw(pressure);
    }
  }
  {
    Pass pass(kGradientSub);
    pass.Vec2("texelSize", simTexel).Texture("uPressure", 0, pressure.GetColorTexture());
    pass.Texture("uVelocity", 1, velocity.GetColorTexture());
    velocity.Swap();
    pass.Draw(velocity);
  }
  {
    Pass pass(kAdvection);
    pass.Vec2("texelSize", simTexel).Texture("uVelocity", 0, velocity.GetColorTexture());
    // Velocity advects itself: both samplers read the same texture on unit 0.
    pass.Texture("uSource", 0, velocity.GetColorTexture());
    pass.Float("dissipation", params.velocityDiffusion).Float("dt", dt);
    velocity.Swap();
    pass.Draw(velocity);
    pass.Texture("uVelocity", 0, velocity.GetColorTexture()).Texture("uSource", 1, dye.GetColorTexture());
    pass.Float("dissipation", params.densityDiffusion);
    dye.Swap();
    pass.Draw(dye);
  }
}

// Extracts the bright parts of the final target into temp, downsamples through each level, adds
// each level back onto the next larger one, then adds the largest level onto the final target.
void FluidDisplay::Bloom() {
  if (bloom.size() < 2 || !(params.bloomIntensity > 0.0f)) return;
  // The small constant keeps knee, and with it 0.25 / knee, finite when the threshold or the soft
  // knee is 0.
  const float knee = params.bloomThreshold * params.bloomSoftKnee + 0.0001f;
  {
    Pass pass(kBloomInit);
    pass.Vec3("curve", glm::vec3(params.bloomThreshold - knee, knee * 2.0f, 0.25f / knee));
    pass.Float("threshold", params.bloomThreshold).Texture("uTexture", 0, finalTarget.GetColorTexture());
    pass.Draw(temp);
  }
  {
    Pass pass(kBloomIter);
    Framebuffer* last = &temp;
    for (auto& level : bloom) {
      pass.Vec2("texelSize", TexelSize(*last)).Texture("uTexture", 0, last->GetColorTexture());
      pass.Draw(*level);
      last = level.get();
    }
    // From here on each draw adds onto the level below instead of replacing it.
    pass.Additive();
    for (int32_t i = static_cast<int32_t>(bloom.size()) - 2; i >= 0; --i) {
      Framebuffer& from = *bloom[static_cast<size_t>(i) + 1];
      pass.Vec2("texelSize", TexelSize(from)).Texture("uTexture", 0, from.GetColorTexture());
      pass.Draw(*bloom[static_cast<size_t>(i)]);
    }
  }
  {
    Pass pass(kBloomPost);
    pass.Additive();
    pass.Vec2("texelSize", TexelSize(*bloom[0])).Texture("uTexture", 0, bloom[0]->GetColorTexture());
    pass.Float("intensity", params.bloomIntensity);
    pass.Draw(finalTarget);
  }
}

// Draws the mask at the sunray size and the rays into temp, blurs horizontally and then vertically
// across temp's two sides, and adds the result onto the final target.
void FluidDisplay::Sunrays() {
  if (!sunray.created || !(params.sunraysWeight > 0.0f)) return;
  {
    Pass pass(kSunrayMask);
    pass.Texture("uTexture", 0, finalTarget.GetColorTexture());
    pass.Draw(sunray);
  }
  {
    Pass pass(kSunray);
    pass.Float("weight", params.sunraysWeight).Texture("uColor", 0, finalTarget.GetColorTexture());
    pass.Texture("uMask", 1, sunray.GetColorTexture());
    pass.Draw(temp);
  }
  {
    Pass pass(kBlur);
    const glm::vec2 texel = TexelSize(temp);
    pass.Vec2("texelSize", glm::vec2(texel.x, 0.0f)).Texture("uTexture", 0, temp.GetColorTexture());
    temp.Swap();
    pass.Draw(temp);
    pass.Vec2("texelSize", glm::vec2(0.0f, texel.y)).Texture("uTexture", 0, temp.GetColorTexture());
    temp.Swap();
    pass.Draw(temp);
  }
  {
    Pass pass(kCopy);
    pass.Additive();
    pass.Texture("uTexture", 0, temp.GetColorTexture());
    pass.Draw(finalTarget);
    pass.NoBlend();
  }
}

// Null parameters reset to defaults through FluidDisplayParams::CopyFrom. The simulation and
// composition run only when dt > 0, but the final target is drawn out on every call, so a paused
// frame shows the last result.
void FluidDisplay::Render(DisplayParams* newParams, bool /*noClear*/) {
  if (width <= 0) return;
  params.CopyFrom(newParams);
  AcquirePrograms();
  const float dt = params.systemTime ? FrameDelta : FrameStep;
  if (dt > 0.0f) {
    Step(dt);
    if (params.shading) {
      // Shading samples the dye directly: its taps at the final size's pixel centres read the same
      // bilinear values that a full-size copy of the dye would hold there, without that copy.
      Pass pass(kShading);
      pass.Vec2("texelSize", TexelSize(finalTarget)).Texture("uTexture", 0, dye.GetColorTexture());
      pass.Draw(finalTarget);
    } else {
      Pass pass(kCopy);
      pass.Texture("uTexture", 0, dye.GetColorTexture());
      pass.Draw(finalTarget);
    }
    Bloom();
    Sunrays();
  }
  Pass pass(kCopy);
  pass.NoBlend();
  pass.Texture("uTexture", 0, finalTarget.GetColorTexture());
  RenderBuffer* current = RenderBuffer::Current;
  // With no current render buffer or no framebuffer on it, the copy goes to whatever is already
  // bound.
  if (current && current->framebuffer) {
    pass.Draw(*current->framebuffer);
  } else {
    pass.DrawBound();
  }
  // Passes can leave unit 1 active; this restores unit 0 for the code that follows.
  glActiveTexture(GL_TEXTURE0);
}
