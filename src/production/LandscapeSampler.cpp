// The landscape height sampler and the sun link. Every formula here has its twin in the land
// passes' include (data shader/land/LandHeight.glsl), written in the same operation order so that
// the GPU and the CPU agree to float rounding: change both together.
#include "production/LandscapeSampler.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "display/DisplayKinds.h"
#include "effects/fxShader.h"
#include "effects/fxVectorDisplay.h"
#include "effects/fxVectorShadow.h"
#include "gpu/RenderBuffer.h"
#include "gpu/Texture.h"
#include "model/Sequence.h"
#include "model/Variable.h"

namespace {

// Texture slots of the bound pass: planet mode reads its noise from slot 0, and the ground and
// city modes read their patch from slot 5.
constexpr int32_t kNoiseSlot = 0;
constexpr int32_t kPatchSlot = 5;
// "Planet_Shape" components read here.
constexpr int32_t kShapeSeed = 0;
// Indices into Planet_Shape's floats; ShapeComponent returns 0 for an index past the stored
// values.
constexpr int32_t kShapeRatioSize = 1;
constexpr int32_t kShapeRatioMountain = 3;
constexpr int32_t kShapeFloorHeight = 8;

// Width and height are set only when pixels came back, so HasTexels fails otherwise and every
// sample reads 0.
TexelImage ReadBackTexels(Texture& texture) {
  TexelImage image;
  image.pixels = texture.ReadPixels();
  if (image.pixels) {
    image.width = texture.GetWidth();
    image.height = texture.GetHeight();
  }
  return image;
}

// SetLandscapeTexelReader replaces it.
LandscapeTexelReader texelReader = &ReadBackTexels;

float Clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
// Smoothstep from 0 to 1 of the clamped value.
float S(float x) {
  const float c = Clamp01(x);
  // 3c²−2c³ of the clamped value: S(0.5) = 0.5, S(-1) = 0, S(2) = 1.
  return c * c * (3.0f - 2.0f * c);
}
// Wraps negatives like a repeating texture: Frac(-0.25) = 0.75.
float Frac(float x) { return x - std::floor(x); }

// The texel index of a coordinate whose fraction is taken: inside [0, size) even where the product
// rounds up to the size.
int32_t TexelIndex(float coordinate, int32_t size) {
  // Frac(-1e-9f) rounds to 1.0f, so with size 256 the product is 256 and the min brings it back to
  // 255.
  const float f = std::floor(Frac(coordinate) * static_cast<float>(size));
  // The negated test also catches NaN, which a NaN or infinite coordinate produces, and maps it to
  // texel 0.
  if (!(f >= 0.0f)) return 0;
  return std::min(static_cast<int32_t>(f), size - 1);
}

bool HasTexels(const TexelImage& image) { return image.pixels && image.width > 0 && image.height > 0; }

const uint8_t* Texel(const TexelImage& image, int32_t column, int32_t row) {
  // Four bytes per texel, rows packed row-major; size_t arithmetic keeps large images from
  // overflowing int.
  return image.pixels + (static_cast<size_t>(row) * static_cast<size_t>(image.width) + static_cast<size_t>(column)) * 4u;
}

// Red of the texel at (frac(s), frac(t)) of the image, addressed by the image's own size; 0 without
// pixels.
float RedAt(const TexelImage& image, float s, float t) {
  if (!HasTexels(image)) return 0.0f;
  // Nearest texel with no filtering; the red byte is scaled to [0, 1].
  return static_cast<float>(Texel(image, TexelIndex(s, image.width), TexelIndex(t, image.height))[0]) / 255.0f;
}

// |x| to a small whole power, as repeated products (the include does the same).
float PowInt(float x, int32_t e) {
  const float a = std::fabs(x);
  float r = 1.0f;
  for (int32_t i = 0; i < e; ++i) r *= a;
  return r;
}

}  // namespace

// A null reader restores the read-back default.
void SetLandscapeTexelReader(LandscapeTexelReader reader) { texelReader = reader ? reader : &ReadBackTexels; }

bool SunLink::Link(Sequence* sequence, const char* shaderName, const char* displayName) {
  // Cleared first so that a failed call leaves State 0; one pointer may still be set when only the
  // other was missing.
  State = 0;
  Shader = nullptr;
  Display = nullptr;
  if (!sequence || !shaderName || !displayName || !*shaderName || !*displayName) return false;
  Shader = dynamic_cast<fxShader*>(sequence->FindFxWithAttribute(shaderName, "fxShader"));
  Display = dynamic_cast<fxVectorDisplay*>(sequence->FindFxWithAttribute(displayName, "fxVectorDisplay"));
  // State 2 marks a complete link, the only state in which ReadSunUniforms copies anything.
  if (Shader && Display) State = 2;
  return State == 2;
}

bool LandscapeSampler::Bind(Sequence* sequence, const char* name, int32_t mode) {
  // Unbound until both Planet_Shape and the shader are found; until then GetHeight returns p.y
  // unchanged.
  Mode = LandscapeUnbound;
  if (!sequence || !name || !*name) return false;
  PlanetShape = FindVariable("Planet_Shape", nullptr);
  Shader = dynamic_cast<fxShader*>(sequence->FindFxWithAttribute(name, "fxShader"));
  if (!PlanetShape || !Shader) return false;
  Mode = mode;
  return true;
}

float LandscapeSampler::ShapeComponent(int32_t index) const {
  if (!PlanetShape || !PlanetShape->floatValues || index < 0) return 0.0f;
  // valueSize counts bytes: index 3 needs more than 12, that is at least 16.
  if (PlanetShape->valueSize <= 4u * static_cast<uint64_t>(index)) return 0.0f;
  return PlanetShape->floatValues[index];
}

// Planet mode reads its height range, UV scale and centre plus the noise texture; every other mode
// reads the unit transform, city, road and height-scale values plus the patch texture.
void LandscapeSampler::ReadPass() {
  if (!Shader) return;
  const shShader& program = Shader->program;
  if (Mode == LandscapePlanet) {
    program.GetVariableFloat("fLANDSCAPE_LAND_HMAX", &HMax);
    program.GetVariableFloat("fLANDSCAPE_LAND_UVSCALE", &UvScale);
    program.GetVariableVec2("vLANDSCAPE_LAND_UVCENTER", glm::value_ptr(UvCenter));
  } else {
    program.GetVariableVec3("vVAR_UNIT_OFFSET", glm::value_ptr(UnitOffset));
    program.GetVariableVec3("vVAR_UNIT_SCALE", glm::value_ptr(UnitScale));
    program.GetVariableVec3("vVAR_CITY_POS", glm::value_ptr(CityPos));
    program.GetVariableVec2("vVAR_HEIGHT_SCALE", glm::value_ptr(HeightScale));
    program.GetVariableFloat("fVAR_ROAD_BORDER", &RoadBorder);
    program.GetVariableFloat("fVAR_ROAD_HEIGHT", &RoadHeight);
    program.GetVariableFloat("fVAR_CITY_MAXHEIGHT", &CityMaxHeight);
  }
  // The copies are kept by the textures; asking again each frame follows a texture that changed.
  if (Mode == LandscapePlanet)
    Noise = texelReader(Shader->textures[kNoiseSlot]);
  else
    Patch = texelReader(Shader->textures[kPatchSlot]);
}

float LandscapeSampler::GetHeight(const glm::vec3& p) {
  if (Mode == LandscapeUnbound) return p.y;
  // One read per frame: all GetHeight calls in the same frame share one uniform and texture
  // read-back.
  if (FrameCounter != LastFrame) {
    LastFrame = FrameCounter;
    ReadPass();
  }
  switch (Mode) {
    case LandscapePlanet: {
      // k = UvScale·0.004: with UvScale 1, a point 250 units from the centre lands 1 uv unit from
      // it.
      const float k = UvScale * 0.003f / 0.75f;
      const glm::vec2 uv((p.x - UvCenter.x) * k + UvCenter.x, (p.z - UvCenter.y) * k + UvCenter.y);
      // A mountain ratio of 0 scales by 0.5 and a ratio of 1 by 3.5, times HMax.
      return TerrainNoise(uv) * (ShapeComponent(kShapeRatioMountain) * 3.0f + 0.5f) * HMax;
    }
    case LandscapeGroundDetail:
      return GroundHeight(p, true);
    case LandscapeGround:
      return GroundHeight(p, false);
    case LandscapeCity:
      return CityHeight(p);
    default:
      return p.y;
  }
}

NoiseSample LandscapeSampler::NoiseWithDerivatives(float x, float y) const {
  // Value noise over a 256-texel grid: lattice corners are texel centres (i+0.5)/256, wrapping
  // every 256 units through Frac in RedAt.
  const float ix = std::floor(x), iy = std::floor(y);
  const float fx = x - ix, fy = y - iy;
  const float ux = fx * fx * (3.0f - 2.0f * fx), uy = fy * fy * (3.0f - 2.0f * fy);
  const float a = RedAt(Noise, (ix + 0.5f) / 256.0f, (iy + 0.5f) / 256.0f);
  const float b = RedAt(Noise, (ix + 1.5f) / 256.0f, (iy + 0.5f) / 256.0f);
  const float c = RedAt(Noise, (ix + 0.5f) / 256.0f, (iy + 1.5f) / 256.0f);
  const float d = RedAt(Noise, (ix + 1.5f) / 256.0f, (iy + 1.5f) / 256.0f);
  const float k = a - b - c + d;
  NoiseSample n;
  // Bilinear in the smoothstep weights; dx and dy are the analytic derivatives, using du/df =
  // 6f(1−f).
  n.value = a + (b - a) * ux + (c - a) * uy + k * ux * uy;
  n.dx = 6.0f * fx * (1.0f - fx) * ((b - a) + k * uy);
  n.dy = 6.0f * fy * (1.0f - fy) * ((c - a) + k * ux);
  return n;
}

float LandscapeSampler::TerrainNoise(glm::vec2 uv) const {
  // The seed shifts both coordinates by 1000 units per seed unit.
  const float seed = ShapeComponent(kShapeSeed);
  float px = uv.x + 1000.0f * seed, py = uv.y + 1000.0f * seed;
  float a = 1.0f, k = -0.4f;
  int32_t e = 5;
  float Dx = 0.0f, Dy = 0.0f, sum = 0.0f;
  // Five octaves: the amplitude runs 1, -0.4, 0.128, -0.0328, 0.0067 as k itself shrinks by 0.8,
  // and the exponent e runs 5 down to 1.
  for (int32_t octave = 0; octave < 5; ++octave) {
    const NoiseSample n = NoiseWithDerivatives(px, py);
    Dx = Dx + PowInt(n.dx, e) - S((n.dx + 0.5f) * 0.5f);
    Dy = Dy + PowInt(n.dy, e) - S((n.dy + 0.5f) * 0.5f);
    // The accumulated derivative terms damp each octave: a larger |D| gives a smaller
    // contribution, and 0.85 keeps the divisor positive.
    sum = sum + a * n.value / (Dx * Dx + Dy * Dy + 0.85f);
    a = a * k;
    k = k * 0.8f;
    e = e - 1;
    // Rotates by the 0.8/0.6 rotation and scales by 2.95 for the next octave.
    const float nx = 0.8f * px - 0.6f * py, ny = 0.6f * px + 0.8f * py;
    px = 2.95f * nx;
    py = 2.95f * ny;
  }
  // A sum of -0.5 or less is divided by 1.75, a sum of 1.5 or more by 0.75, with a smooth blend in
  // between.
  return sum / (S((sum - 1.5f) * -0.5f) + 0.75f);
}

float LandscapeSampler::SamplePatch(const glm::vec3& q) const {
  // Eight units of q per texture repeat; the seed and size ratio offset s and t by 16 units each.
  const float s = (q.x + 16.0f * ShapeComponent(kShapeSeed)) * 0.125f;
  const float t = (q.z + 16.0f * ShapeComponent(kShapeRatioSize)) * 0.125f;
  // Without patch texels the patch contributes a flat 0.
  if (!HasTexels(Patch)) return 0.0f;
  const float W = static_cast<float>(Patch.width), H = static_cast<float>(Patch.height);
  // One texel holds four corner heights, r and g at the bottom and b and a at the top, which are
  // blended by the position inside the texel; no neighbour texel is read.
  const uint8_t* texel = Texel(Patch, TexelIndex(s, Patch.width), TexelIndex(t, Patch.height));
  const float r = texel[0] / 255.0f, g = texel[1] / 255.0f, b = texel[2] / 255.0f, a = texel[3] / 255.0f;
  const float fx = Frac(W * s), fy = Frac(H * t);
  const float bottom = r + (g - r) * fx;
  const float top = b + (a - b) * fx;
  return bottom + (top - bottom) * fy;
}

float LandscapeSampler::BaseGround(const glm::vec3& p, glm::vec3& q, float& r2) const {
  // q is in patch units; GroundHeight and CityHeight map back through (h −
  // UnitOffset.y)·UnitScale.y.
  q = p / UnitScale + UnitOffset;
  const float m = ShapeComponent(kShapeRatioMountain);
  // The frequency scale t runs from 0.1 at m = 0 to 1.0 at m = 1.
  const float t = 0.9f * m * m + 0.1f;
  // Two octaves: a fine one at 0.5·t with weight 1 and a coarse one at 0.1·t with weight 5.
  float h = SamplePatch(0.5f * t * q) + 5.0f * SamplePatch(0.1f * t * q);
  const float hx = HeightScale.x * q.x, hz = HeightScale.y * q.z;
  r2 = hx * hx + hz * hz;
  // A radial fade: g is 0 up to r2 = 20 and reaches 1 at r2 = 2000−1600√m, which is 2000 for m = 0
  // and 400 for m = 1.
  const float g = S((r2 - 20.0f) / (2000.0f - 1600.0f * std::sqrt(m) - 20.0f));
  // The multiplier is 0.2 at g = 0 and 3m+1.2 at g = 1.
  h = h * (g * (3.0f * m + 1.0f) + 0.2f);
  return h;
}

float LandscapeSampler::GroundHeight(const glm::vec3& p, bool detail) const {
  glm::vec3 q;
  float r2 = 0.0f;
  float h = BaseGround(p, q, r2);
  // The centre weight is 1 at q's origin and falls to 0 at a squared radius of 300.
  const float centre = S((q.x * q.x + q.z * q.z - 300.0f) / -300.0f);
  if (detail && centre > 0.0f) {
    const float fh = ShapeComponent(kShapeFloorHeight);
    // A floor height of 0 gives w = 5 and adds nothing; a floor height of 1 gives w = 1, a lower
    // frequency and full weight.
    const float w = 5.0f - 4.0f * fh;
    h = h + SamplePatch(0.5f * w * q) * centre * fh / w;
  }
  return (h - UnitOffset.y) * UnitScale.y;
}

float LandscapeSampler::CityHeight(const glm::vec3& p) const {
  glm::vec3 q;
  float r2 = 0.0f;
  float h = BaseGround(p, q, r2);
  // The ground is capped at CityMaxHeight before it is blended toward the city level.
  h = std::min(CityMaxHeight, h);
  // O is CityPos.y where sqrt(r2)+RoadBorder ≤ 0 and the capped ground where it is 5 or more.
  const float O = CityPos.y + (h - CityPos.y) * S((std::sqrt(r2) + RoadBorder) / 5.0f);
  const float dx = q.x - CityPos.x, dz = q.z - CityPos.z;
  const float P = std::sqrt(dx * dx + dz * dz);
  // R is 0 where P+RoadBorder ≤ 0 and 1 from P+RoadBorder ≥ 10.
  const float R = S((P + RoadBorder) / 10.0f);
  // Q is 0 for q.z ≤ 100 and 1 from q.z ≥ 110, so beyond R's range and before z 100 the height is
  // RoadHeight alone.
  const float Q = Clamp01((q.z - 100.0f) * 0.1f);
  const float nearLevel = O + 0.49f;
  const float farLevel = Q * O + RoadHeight;
  return (nearLevel + (farLevel - nearLevel) * R - UnitOffset.y) * UnitScale.y;
}

void LandscapeSampler::ReadSunUniforms(SunLink& link) {
  // Stamped before the link check, so an incomplete link costs one test per frame.
  if (FrameCounter == link.LastFrame) return;
  link.LastFrame = FrameCounter;
  if (!link.Shader || !link.Display || link.State != 2) return;
  const shShader& program = link.Shader->program;
  float sunDir[3] = {0.0f, 0.0f, 0.0f};
  float shadow[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  program.GetVariableFloats("vVAR_SUN_DIR", sunDir, 3);
  program.GetVariableFloats("vVAR_SUN_SHADOWMAP", shadow, 4);
  VectorDisplayParams& params = link.Display->params;
  // The display's parameters must hold the new sun values before GetShadowMatrix reads them.
  params.lightDirection = glm::vec3(sunDir[0], sunDir[1], sunDir[2]);
  params.shadowPosDist = glm::vec4(shadow[0], shadow[1], shadow[2], shadow[3]);
  const glm::mat4 M = VectorDisplayParams::GetShadowMatrix(params);
  // At most the record's own words, and never past the value block; a bound program gets it at once.
  WriteShadowMatrixIntoShaderPass(link.Shader, "MAT_SHADOWMAP", glm::value_ptr(M));
}
