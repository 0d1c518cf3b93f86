// The virus expansion effect: descriptor, the seeded colony (budding, mask snapping, relaxation and
// growth) and its sprite draw through the built-in copy shader.
#include "production/fxVirusExpansion.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/LogConsole.h"
#include "display/VectorDisplay.h"
#include "effects/BlendModes.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "model/Variable.h"
#include "shaders/BuiltinShaders.h"

namespace {

// Angles are this times NextRandom(), so a draw of 0.25 gives π, a half turn.
constexpr float kFourPi = 12.566370614359172f;
// Each round tests eight probes, so a search that finds nothing has read up to 8192 pixels before
// giving up.
constexpr int32_t kSnapRounds = 1024;

// The fractional part, in [0, 1) for negatives too: Frac(-0.25) is 0.75, which wraps positions
// outside -1..1 back onto the mask.
float Frac(float v) { return v - std::floor(v); }

// C++ % keeps the sign of v, so a negative remainder is moved up by n: Wrap(-1, 4) gives 3. Needs
// n > 0.
int32_t Wrap(int32_t v, int32_t n) {
  const int32_t m = v % n;
  return m < 0 ? m + n : m;
}

}  // namespace

glm::vec2 SnapToMaskPixels(glm::vec2 position, const uint8_t* pixels, int32_t width, int32_t height, float heightMin,
                           int32_t expandMap) {
  // No pixels to wrap into: the position stays free.
  if (!pixels || width <= 0 || height <= 0) return position;
  // Converting a NaN or infinite float to int is undefined, so such positions return before the
  // pixel cast below.
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return position;
  // Wraps x and y in place through the references, then reads byte 3 (alpha) of the RGBA8 pixel:
  // alpha 26 gives 0.102, which counts as light for heightMin 0.1.
  const auto light = [&](int32_t& x, int32_t& y) {
    x = Wrap(x, width);
    y = Wrap(y, height);
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4u + 3u;
    return static_cast<float>(pixels[at]) / 255.0f >= heightMin;
  };
  // -1..1 maps to 0..width: with width 256, x = 0.5 gives Frac(0.75) × 256 = 192, and x = 1 gives
  // Frac(1) = 0, the same column as x = -1.
  int32_t px = static_cast<int32_t>(Frac(0.5f * position.x + 0.5f) * static_cast<float>(width));
  int32_t py = static_cast<int32_t>(Frac(0.5f * position.y + 0.5f) * static_cast<float>(height));
  if (light(px, py)) return position;

  // An ExpandMap of 0 or below still steps one pixel per round, so the probes always move outward.
  const int32_t l = std::max(1, expandMap);
  // 64-bit steps: 1024 rounds of a large step would overflow 32 bits before wrapping.
  int64_t left = px - l, right = px + l, down = py - l, up = py + l;
  // Two modulos bring any 64-bit value into [0, n): narrow(-5, 4) is (-1 + 4) % 4 = 3.
  const auto narrow = [&](int64_t v, int32_t n) { return static_cast<int32_t>(((v % n) + n) % n); };
  // Round r probes at (r + 1) × l pixels from the start pixel, first the four axis points, then
  // the four corners; the first light one in that order wins. Pixels between the probes are never
  // tested.
  for (int32_t round = 0; round < kSnapRounds; ++round) {
    const int64_t probes[8][2] = {{left, py},   {right, py}, {px, down},   {px, up},
                                  {left, down}, {left, up},  {right, down}, {right, up}};
    for (const auto& p : probes) {
      int32_t x = narrow(p[0], width), y = narrow(p[1], height);
      // The found pixel's corner with the smaller coordinates goes back to -1..1: column 192 of
      // 256 gives 2 × 0.75 − 1 = 0.5. A position that had wrapped comes back inside -1..1.
      if (light(x, y))
        return glm::vec2(2.0f * static_cast<float>(x) / static_cast<float>(width) - 1.0f,
                         2.0f * static_cast<float>(y) / static_cast<float>(height) - 1.0f);
    }
    left -= l;
    right += l;
    down -= l;
    up += l;
  }
  return position;
}

ClassDesc* fxVirusExpansion::GetClassDesc() {
  // A function-local static, built on the first call and returned by every later one, so
  // InitClassDesc and Create see the same descriptor.
  static ClassDesc desc(fxBase::GetClassDesc(), "fxVirusExpansion", &fxVirusExpansion::Create);
  return &desc;
}

fxBase* fxVirusExpansion::Create(ClassDesc* desc) { return CreateEffect<fxVirusExpansion>(desc); }

ClassDesc* fxVirusExpansion::InitClassDesc() {
  using T = fxVirusExpansion;
  ClassDesc* desc = GetClassDesc();
  // A second production start-up in one process must not declare every property twice.
  if (!desc->params.empty()) return desc;
  desc->category.clear();
  desc->color = 0xff57494au;
  // Each AddParam ties a property name to the member at that offset in the object; properties are
  // declared in the order written here, separators included.
  desc->AddParam(ParamTexture, "VirusLogo", NOCTURN_FIELD_OFFSET(T, VirusLogo))->SetFileFilter(".png|.jpg");
  desc->AddParam(ParamVec2, "StartPos", NOCTURN_FIELD_OFFSET(T, StartPos))->SetRange(-2.0f, 2.0f);
  desc->AddParam(ParamFloat, "StartSize", NOCTURN_FIELD_OFFSET(T, StartSize))->SetRange(0.01f, 1.0f);
  desc->AddParam(ParamFloat, "SizeMax", NOCTURN_FIELD_OFFSET(T, SizeMax))->SetRange(0.01f, 1.0f);
  desc->AddParam(ParamFloat, "Zoom", NOCTURN_FIELD_OFFSET(T, Zoom))->SetRange(0.0f, 100.0f);
  desc->AddParam(ParamFloat, "MovePerSecond", NOCTURN_FIELD_OFFSET(T, MovePerSecond))->SetRange(0.001f, 10.0f);
  desc->AddParam(ParamFloat, "GrowPerSecond", NOCTURN_FIELD_OFFSET(T, GrowPerSecond))->SetRange(0.001f, 10.0f);
  // VirusPerSecond and Seed get no range; TargetCount and Restart handle non-finite and very large
  // values themselves.
  desc->AddParam(ParamFloat, "VirusPerSecond", NOCTURN_FIELD_OFFSET(T, VirusPerSecond));
  desc->AddParam(ParamFloat, "Seed", NOCTURN_FIELD_OFFSET(T, Seed));
  desc->AddParam(ParamBool, "StartLockPos", NOCTURN_FIELD_OFFSET(T, StartLockPos));
  desc->AddParam(ParamBool, "StartLockSize", NOCTURN_FIELD_OFFSET(T, StartLockSize));
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamFloat, "Intensity", NOCTURN_FIELD_OFFSET(T, Intensity))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamColorAlpha, "ColorMul", NOCTURN_FIELD_OFFSET(T, ColorMul));
  desc->AddParam(ParamColorAlpha, "ColorAdd", NOCTURN_FIELD_OFFSET(T, ColorAdd));
  // Draw still passes ColorBlend through ClampBlendMode, so a stored value outside these items is
  // bounded there.
  desc->AddParam(ParamEnum, "ColorBlend", NOCTURN_FIELD_OFFSET(T, ColorBlend))
      ->SetEnumItems(BlendModeNames, kBlendModeCount);
  desc->AddParam(ParamBool, "Clear", NOCTURN_FIELD_OFFSET(T, Clear));
  desc->AddParam(ParamBool, "Glow", NOCTURN_FIELD_OFFSET(T, Glow));
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamString, "HeightMap", NOCTURN_FIELD_OFFSET(T, HeightMap));
  desc->AddParam(ParamFloat, "HeightMin", NOCTURN_FIELD_OFFSET(T, HeightMin))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamInt, "ExpandMap", NOCTURN_FIELD_OFFSET(T, ExpandMap))->SetRangeInt(1, 10);
  return desc;
}

fxVirusExpansion::fxVirusExpansion(ClassDesc* desc) : fxBase(desc) {}

fxVirusExpansion::~fxVirusExpansion() { VirusLogo.ReleaseSource(); }

void fxVirusExpansion::OnStartDemo() {
  VirusLogo.ResolveTextureName(ownerSequence);
  int32_t component = 0;
  // The component found is not used, and a variable that is not a texture is ignored.
  VariableItem* found = HeightMap.empty() ? nullptr : FindVariable(HeightMap.c_str(), &component);
  if (found && found->type == kVariableTexture) mask = found;
  if (item && FramesPerSecond > 0.0f && std::isfinite(VirusPerSecond)) {
    // Frames are inclusive, hence + 1: FrameStart 0 to FrameEnd 299 at 30 frames per second is 10
    // s.
    const double seconds = static_cast<double>(item->FrameEnd - item->FrameStart + 1) / FramesPerSecond;
    // The + 1 is the start cell: 10 s at 30 cells per second reserves 301; a negative rate
    // reserves none.
    const double count = std::max(0.0, seconds * static_cast<double>(VirusPerSecond) + 1.0);
    // Reserving up front keeps push_back in AddCell from reallocating during playback;
    // kVirusMaxCells bounds the reservation.
    cells.reserve(static_cast<size_t>(std::min(count, static_cast<double>(kVirusMaxCells))));
  }
}

void fxVirusExpansion::OnEndDemo() {
  // The release empties the names too; a later start must find the same texture again.
  const std::string fileName = VirusLogo.settings.fileName;
  const std::string bufferName = VirusLogo.settings.bufferName;
  VirusLogo.ReleaseSource();
  VirusLogo.settings.fileName = fileName;
  VirusLogo.settings.bufferName = bufferName;
}

void fxVirusExpansion::OnItemEnter() { Restart(); }

void fxVirusExpansion::Restart() {
  cells.clear();
  // The mask keeps its first read-back; a seed step since then may have chosen another picture.
  if (mask) mask->pixelCache.clear();
  // Lets TargetCount warn again for the new colony.
  capLogged = false;
  // trunc(Seed × 10^10), low 32 bits; a seed too large for 64 bits starts from 0.
  const double scaled = static_cast<double>(Seed) * 1e10;
  // 9.2e18 is below 2^63, so the cast to int64 is defined. Seed 0.5 gives 5e9, whose low 32 bits
  // are 705032704; a scaled value of −1 wraps through uint64 to 4294967295.
  const bool fits = std::isfinite(scaled) && std::fabs(scaled) < 9.2e18;
  state = fits ? static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(scaled))) : 0u;
  // With cells empty, AddCell keeps StartPos exactly: the start cell is neither moved to a rim nor
  // snapped to the mask.
  AddCell(StartPos, StartSize);
}

float fxVirusExpansion::NextRandom() {
  // Each call advances the state once, so the order of calls (ry before rx, theta before angle)
  // fixes the colony for a seed; reordering them changes every colony.
  state = SeedNextState(state);
  return SeedRandomFloat(state);
}

int32_t fxVirusExpansion::TargetCount(float localSeconds) {
  // A rate without a value makes no cells.
  const double rate = std::isfinite(VirusPerSecond) ? static_cast<double>(VirusPerSecond) : 0.0;
  const double seconds = std::isfinite(localSeconds) ? static_cast<double>(localSeconds) : 0.0;
  // A negative rate or time asks for no cells.
  const double wanted = std::max(0.0, rate * seconds);
  // 30 cells per second at 200 s asks for 6000, so 4096 is returned and the warning is printed
  // once.
  if (wanted > static_cast<double>(kVirusMaxCells)) {
    if (!capLogged)
      LogPrintf(GetLog(), "[WARNING] fxVirusExpansion %s: %.0f cells asked for, the colony stops at %d\n",
                Name.c_str(), wanted, kVirusMaxCells);
    capLogged = true;
    return kVirusMaxCells;
  }
  // Truncated, and the start cell counts: 30 per second at 0.1 s wants 3, so Spawn adds two to the
  // start cell.
  return static_cast<int32_t>(wanted);
}

glm::vec2 fxVirusExpansion::SnapToMask(glm::vec2 position) {
  if (!mask || !mask->textureValues || mask->valueSize == 0) return position;
  // A null pointer here leaves the position unchanged inside SnapToMaskPixels.
  const uint8_t* pixels = mask->GetTexturePixels();
  Texture& texture = mask->textureValues[0];
  return SnapToMaskPixels(position, pixels, texture.GetWidth(), texture.GetHeight(), HeightMin, ExpandMap);
}

void fxVirusExpansion::AddCell(glm::vec2 position, float size) {
  if (!cells.empty()) {
    // The requested position only picks the parent: the nearest edge, the later cell on a tie.
    float bound = 1e9f;
    const VirusCell* parent = nullptr;
    for (const VirusCell& c : cells) {
      const glm::vec2 d = position - c.position;
      const float e = glm::dot(d, d) - c.sizeSquared;
      if (e <= bound) {
        bound = e;
        parent = &c;
      }
    }
    // Drawn even without a parent, so the random stream advances the same way either way.
    const float theta = kFourPi * NextRandom();
    // There is no parent only when every e is NaN or above 1e9; the requested position is then
    // kept.
    if (parent) {
      // The bud sits on the parent's rim; with no movement nothing pushes it apart, so SizeMax is
      // added: parent size 0.05 and SizeMax 0.1 put it 0.15 from the centre.
      const float offset = parent->size + (MovePerSecond <= 0.0f ? SizeMax : 0.0f);
      position = parent->position + glm::vec2(std::cos(theta), std::sin(theta)) * offset;
    }
    // At HeightMin 0 every alpha counts as light, so snapping could not move anything and is
    // skipped.
    if (mask && HeightMin > 0.0f) position = SnapToMask(position);
  }
  VirusCell cell;
  cell.position = position;
  cell.angle = kFourPi * NextRandom();
  // Sizes below 0.001 are raised to it, so a StartSize or GrowPerSecond of 0 still gives a nonzero
  // radius.
  cell.size = std::max(0.001f, size);
  cell.sizeSquared = cell.size * cell.size;
  // The start cell gets index 0, which the locks in RelaxAndGrow test for.
  cell.index = static_cast<int32_t>(cells.size());
  cells.push_back(cell);
}

void fxVirusExpansion::Spawn(float localSeconds) {
  const size_t target = static_cast<size_t>(TargetCount(localSeconds));
  while (cells.size() < target) {
    // y is drawn before x; swapping them changes every colony for a seed.
    const float ry = NextRandom();
    const float rx = NextRandom();
    // The random point in -1..1 only picks the parent. A new cell starts at one sixtieth of a
    // second's growth: 0.1 / 60 ≈ 0.00167.
    AddCell(glm::vec2(2.0f * rx - 1.0f, 2.0f * ry - 1.0f), GrowPerSecond / 60.0f);
  }
}

void fxVirusExpansion::RelaxAndGrow(float dt) {
  // A non-finite step moves and grows nothing, but the contact data below is still rebuilt.
  if (!std::isfinite(dt)) dt = 0.0f;
  for (VirusCell& c : cells) {
    // The box restarts at the origin rather than empty, so it always holds (0, 0): one push of
    // (0.02, 0) gives a box from 0 to 0.02 and a centre of (0.01, 0), and a cell without contacts
    // gets centre 0.
    c.pushBox = glm::vec4(0.0f);
    c.weight = 1.0f;
    c.contacts = 0;
  }
  const auto takeIn = [](glm::vec4& box, glm::vec2 p) {
    box.x = std::min(box.x, p.x);
    box.y = std::min(box.y, p.y);
    box.z = std::max(box.z, p.x);
    box.w = std::max(box.w, p.y);
  };
  if (MovePerSecond > 0.0f) {
    const size_t n = cells.size();
    for (size_t i = 0; i < n; ++i) {
      VirusCell& a = cells[i];
      // Each pair once, about n²/2 tests per frame.
      for (size_t j = i + 1; j < n; ++j) {
        VirusCell& b = cells[j];
        const glm::vec2 d = b.position - a.position;
        const float sum = a.size + b.size;
        const float d2 = glm::dot(d, d);
        // Skips pairs that don't overlap and pairs on the same spot, which have no direction; NaN
        // fails both tests and is skipped as well.
        if (!(d2 < sum * sum) || !(d2 > 0.0f)) continue;
        const float length = std::sqrt(d2);
        // Along a to b, as long as the overlap: sizes 0.1 and 0.1 at 0.15 apart give a push of
        // length 0.05.
        const glm::vec2 push = d / length * (sum - length);
        // a takes 1 − share of the push and b takes share, so the larger cell moves less: sizes
        // 0.3 and 0.1 give share 0.75, so a moves a quarter of the overlap and b three quarters.
        float share = a.size / sum;
        // A locked start cell takes none of the push and the other cell takes all of it.
        if (StartLockPos) {
          if (a.index == 0) share = 1.0f;
          if (b.index == 0) share = 0.0f;
        }
        takeIn(a.pushBox, -push * (1.0f - share));
        takeIn(b.pushBox, push * share);
        ++a.contacts;
        ++b.contacts;
        // Each contact multiplies a cell's weight by its own share of the movement: two equal
        // contacts leave 0.25, and a locked start cell that touches anything gets 0.
        a.weight *= 1.0f - share;
        b.weight *= share;
      }
    }
  }
  // Clamped so a cell moves at most its whole box centre in a frame, however long the step.
  const float move = std::clamp(dt * MovePerSecond, 0.0f, 1.0f);
  const float grow = std::max(0.0f, dt * GrowPerSecond);
  for (VirusCell& c : cells) {
    // With Clear off, a cell that reached SizeMax is frozen in place and size; with Clear on it
    // keeps being pushed.
    if (c.full && !Clear) continue;
    const glm::vec2 centre(0.5f * (c.pushBox.x + c.pushBox.z), 0.5f * (c.pushBox.y + c.pushBox.w));
    const bool first = c.index == 0;
    if (!(first && StartLockPos)) c.position += centre * move;
    if (!(first && StartLockSize)) {
      // The more a cell is squeezed, the less it grows: a centre of length 1 or more leaves no
      // room.
      const float room = 1.0f - std::min(1.0f, glm::dot(centre, centre));
      // Growth is shared among contacts: dt 1/60, GrowPerSecond 0.1, no contacts and centre 0 add
      // 0.00167. A start size above SizeMax is cut to SizeMax here.
      c.size = std::min(SizeMax, c.size + room * grow * c.weight / static_cast<float>(c.contacts + 1));
      c.sizeSquared = c.size * c.size;
      // Exact comparison works because std::min returns SizeMax itself once it is reached.
      c.full = c.size == SizeMax;
    }
  }
}

void fxVirusExpansion::OnUpdate() {
  // Without a texture source the colony neither buds nor moves, besides staying undrawn.
  if (!VirusLogo.HasSource()) return;
  // Budding follows the local time and relaxation the frame step, so a dropped frame loses no
  // cells.
  Spawn(localTime);
  RelaxAndGrow(delta);
  Draw();
}

void fxVirusExpansion::Draw() {
  if (cells.empty()) return;
  float uvScale[2] = {1.0f, 1.0f};
  const uint32_t texture = VirusLogo.GetGLTexture(uvScale);
  if (texture == 0) return;

  VectorDisplay* layer = nullptr;
  if (RenderBuffer::Current) {
    // Making the layer on first access leaves its own viewport and target behind: the sprites go
    // where the frame was drawing.
    GLint viewport[4] = {0, 0, 0, 0}, draw = 0, read = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    // true makes the layer if it doesn't exist yet; the cast gives null when the display is not a
    // VectorDisplay.
    layer = dynamic_cast<VectorDisplay*>(RenderBuffer::Current->GetDisplay(kDisplayVector, true));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  }
  // Lives until Draw returns, so it spans every sprite; with Glow off it gets null.
  const VectorGlowScope pass(Glow ? layer : nullptr);

  shCopyColor2D& shader = CopyColorShader;
  shShader2D::BindWithTexture(shader, texture, uvScale[0], uvScale[1]);
  if (!shader.HasProgram()) {
    shader.Unbind();
    return;
  }
  ApplyBlendMode(ClampBlendMode(ColorBlend));

  // The setups come from the mask's texture when the sprite is a variable's, as stored shows expect.
  const Texture* setups = &VirusLogo;
  if (VirusLogo.variable && mask && mask->textureValues && mask->valueSize > 0) setups = &mask->textureValues[0];
  // Fade and Intensity scale both colours alike; the multiplied alpha is then scaled again by the
  // setups' SetupMat.x.
  const float k = GetFade() * Intensity;
  glm::vec4 mul = k * ColorMul;
  mul.a *= setups->SetupMat.x;
  const glm::vec4 add = k * ColorAdd;
  std::copy_n(&mul.x, 4, shader.vMulColor);
  std::copy_n(&add.x, 4, shader.vAddColor);
  if (shader.vMulColorLocation >= 0) glUniform4fv(shader.vMulColorLocation, 1, shader.vMulColor);
  if (shader.vAddColorLocation >= 0) glUniform4fv(shader.vAddColorLocation, 1, shader.vAddColor);

  // Cells stay round: x is scaled by the layer's (else the viewport's) height over width.
  float w = static_cast<float>(shader.viewport[2]), h = static_cast<float>(shader.viewport[3]);
  if (layer && layer->width > 0 && layer->height > 0) {
    w = static_cast<float>(layer->width);
    h = static_cast<float>(layer->height);
  }
  // 1920 × 1080 gives 0.5625; with no width the aspect stays 1.
  const float aspect = w > 0.0f ? h / w : 1.0f;
  const VirusCell& f = cells.front();
  for (const VirusCell& c : cells) {
    // Zoom scales about the first cell, which stays put, then -1..1 maps to 0..1: with the first
    // cell at the origin, a cell at x 0.4 with Zoom 2 and aspect 0.5625 lands at 0.8 × 0.5625 ×
    // 0.5 + 0.5 = 0.725.
    const float cx = ((c.position.x - f.position.x) * Zoom + f.position.x) * aspect * 0.5f + 0.5f;
    const float cy = ((c.position.y - f.position.y) * Zoom + f.position.y) * 0.5f + 0.5f;
    // The radius is scaled by Zoom like the spacing, so cells that touch keep touching on screen.
    const float r = Zoom * c.size;
    shader.uvRotation = setups->SetupMat.y * c.angle;
    // The colony's y goes up, the rectangle's down from the top: flipped, so that the colony lies
    // over its mask as the mask is shown.
    shader.DrawRect(0, cx, 1.0f - cy, aspect * r * setups->SetupUV.z, r * setups->SetupUV.w);
  }
  // CopyColorShader is shared, so the last cell's rotation is cleared before any other draw uses
  // it.
  shader.uvRotation = 0.0f;
  shader.Unbind();
}
