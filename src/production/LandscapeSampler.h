// The landscape's height on the CPU: LandscapeSampler evaluates the same height functions as the
// land passes' include (shader/land/LandHeight.glsl), reading the pass's uniforms and texture copies,
// so that cameras and machines stand on the drawn ground. SunLink hands the pass's sun to a display.
#pragma once

#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

class Sequence;
class Texture;
class VariableItem;
class fxShader;
class fxVectorDisplay;

// The four height functions, and 0 for a sampler that is not bound (a point's height is its y).
enum LandscapeMode : int32_t {
  LandscapeUnbound = 0,
  LandscapePlanet = 1,        // far land: five octaves of noise over texture slot 0
  LandscapeGroundDetail = 2,  // near ground from the patches of slot 5, with the detail near the origin
  LandscapeGround = 3,        // the same without the detail
  LandscapeCity = 4,          // the ground flattened around the city, with its road
};

// A CPU copy of a texture: RGBA8 rows, the bottom row first (the GL order that texelFetch indexes).
struct TexelImage {
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// Where the sampler gets a texture's pixels; by default Texture::ReadPixels (a GPU read-back kept
// while the texture stays the same). Tests install their own; null restores the default.
using LandscapeTexelReader = TexelImage (*)(Texture& texture);
void SetLandscapeTexelReader(LandscapeTexelReader reader);

// Value noise and its two derivatives.
struct NoiseSample {
  float value = 0.0f;
  float dx = 0.0f;
  float dy = 0.0f;
};

// Binds the landscape pass and a vector display so that the pass's sun lights the display's objects
// and the display's shadow box reaches the pass. Filled by its owner (or by Link).
struct SunLink {
  int32_t LastFrame = -1;
  int32_t State = 0;  // 2 when both pointers were found
  fxShader* Shader = nullptr;
  fxVectorDisplay* Display = nullptr;

  // Finds both effects by instance name in the sequence; true (State 2) when both are there.
  bool Link(Sequence* sequence, const char* shaderName, const char* displayName);
};

struct LandscapeSampler {
  int32_t LastFrame = -1;  // FrameCounter at the last uniform read
  int32_t Mode = LandscapeUnbound;
  VariableItem* PlanetShape = nullptr;  // not owned
  fxShader* Shader = nullptr;           // not owned
  // The pass's uniform values as of LastFrame; each keeps its value while the pass lacks it.
  float HMax = 0.0f;                                  // "fLANDSCAPE_LAND_HMAX"
  float UvScale = 1.0f;                               // "fLANDSCAPE_LAND_UVSCALE"
  glm::vec2 UvCenter = glm::vec2(0.0f);               // "vLANDSCAPE_LAND_UVCENTER"
  glm::vec3 UnitOffset = glm::vec3(0.0f);             // "vVAR_UNIT_OFFSET"
  glm::vec3 UnitScale = glm::vec3(1.0f);              // "vVAR_UNIT_SCALE"
  glm::vec3 CityPos = glm::vec3(0.0f);                // "vVAR_CITY_POS"
  glm::vec2 HeightScale = glm::vec2(1.0f);            // "vVAR_HEIGHT_SCALE"
  float RoadBorder = -1.297f;                         // "fVAR_ROAD_BORDER"
  float RoadHeight = 0.1f;                            // "fVAR_ROAD_HEIGHT"
  float CityMaxHeight = 0.2f;                         // "fVAR_CITY_MAXHEIGHT"
  // The pass's noise (slot 0) and patch (slot 5) copies as of LastFrame; without a pass, whatever
  // the owner put there.
  TexelImage Noise;
  TexelImage Patch;

  // Mode 0 first; binds "Planet_Shape" and the fxShader named `name` in the sequence and takes the
  // mode when both are found. False (still unbound) otherwise.
  bool Bind(Sequence* sequence, const char* name, int32_t mode);
  // The ground's world y under the point; an unbound sampler gives the point's own y.
  float GetHeight(const glm::vec3& p);
  // Once per frame: the pass's sun direction and shadow box to the display, and the display's
  // shadow matrix into the pass's "MAT_SHADOWMAP".
  static void ReadSunUniforms(SunLink& link);

  // The height functions' steps, in the include's terms (exposed for the tests).
  NoiseSample NoiseWithDerivatives(float x, float y) const;
  float TerrainNoise(glm::vec2 uv) const;
  float SamplePatch(const glm::vec3& q) const;
  float GroundHeight(const glm::vec3& p, bool detail) const;
  float CityHeight(const glm::vec3& p) const;
  // A float component of "Planet_Shape"; 0 when the variable or the component is missing.
  float ShapeComponent(int32_t index) const;

 private:
  // The uniforms (and texture copies) of the pass for this frame.
  void ReadPass();
  // Steps 1 to 6 of the ground height: unit-space point, patch height and the squared radius.
  float BaseGround(const glm::vec3& p, glm::vec3& q, float& r2) const;
};
