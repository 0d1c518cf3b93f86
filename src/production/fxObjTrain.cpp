// The train: catalogue hulls fitted into boxes of the train's width and height, one behind the other,
// and per frame raised onto the sampled ground and pitched along the slope under each car.
#include "production/fxObjTrain.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "display/VectorShape.h"
#include "effects/ValuesInRange.h"
#include "gpu/RenderBuffer.h"
#include "model/Sequence.h"

namespace {

// π, used for the half and quarter turns that DrawCarTurn picks between.
constexpr float kPi = 3.14159265f;

// The car's turn: a coin for π about z, then a coin for +π/2 or -π/2 about x.
glm::mat4 DrawCarTurn(uint32_t& seed) {
  // The z coin is drawn before the x coin; swapping these two lines changes every car for the same
  // seed.
  const float z = SeedDrawCoin(seed) ? kPi : 0.0f;
  const float x = SeedDrawCoin(seed) ? 0.5f * kPi : -0.5f * kPi;
  const glm::mat4 identity(1.0f);
  // The z turn is the right-hand factor, so it is applied to the hull first and the x turn second.
  return glm::rotate(identity, x, glm::vec3(1, 0, 0)) * glm::rotate(identity, z, glm::vec3(0, 0, 1));
}

}  // namespace

ClassDesc* fxObjTrain::GetClassDesc() {
  // One static descriptor per class, made on the first call and handed out after that.
  static ClassDesc desc(fxObjBase::GetClassDesc(), "fxObjTrain", &fxObjTrain::Create);
  return &desc;
}

fxBase* fxObjTrain::Create(ClassDesc* desc) { return CreateEffect<fxObjTrain>(desc); }

ClassDesc* fxObjTrain::InitClassDesc() {
  using T = fxObjTrain;
  ClassDesc* desc = GetClassDesc();
  desc->category.clear();
  desc->color = 0xff1c3b5au;
  // Category and colour are reassigned on every call; properties are added only while the list is
  // empty.
  if (!desc->params.empty()) return desc;
  // The only property declared without an editor range.
  desc->AddParam(ParamFloat, "Train Elevation", NOCTURN_FIELD_OFFSET(T, TrainElevation));
  desc->AddParam(ParamFloat, "Train Height", NOCTURN_FIELD_OFFSET(T, TrainHeight))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "Train Width", NOCTURN_FIELD_OFFSET(T, TrainWidth))->SetRange(0.0f, 1.0f);
  // The default length (3) lies above the editor range; timelines rely on it.
  desc->AddParam(ParamFloat, "Train Length", NOCTURN_FIELD_OFFSET(T, TrainLength))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamVec2, "Wagon Length", NOCTURN_FIELD_OFFSET(T, WagonLength))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Wagon Distance", NOCTURN_FIELD_OFFSET(T, WagonDistance))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamBool, "Raycast Debug", NOCTURN_FIELD_OFFSET(T, RaycastDebug));
  desc->AddParam(ParamBool, "System Time", NOCTURN_FIELD_OFFSET(T, SystemTime));
  desc->AddParam(ParamString, "LandscapeFar/FxShader", NOCTURN_FIELD_OFFSET(T, FarShaderName));
  desc->AddParam(ParamString, "LandscapeNear/FxShader", NOCTURN_FIELD_OFFSET(T, NearShaderName));
  desc->AddParam(ParamString, "LandscapeNear/FxVectorDisplay", NOCTURN_FIELD_OFFSET(T, NearDisplayName));
  return desc;
}

void fxObjTrain::OnPropertyChanged(ParamDesc* desc) {
  if (!desc) return;
  // Other properties, including "Raycast Debug" and the shader names, go to the base handler;
  // RaycastDebug is read every frame, so it needs no rebuild.
  if (desc->name.rfind("Train ", 0) == 0 || desc->name.rfind("Wagon ", 0) == 0) {
    Regenerate();
    return;
  }
  fxObjBase::OnPropertyChanged(desc);
}

void fxObjTrain::Link() {
  // Without an owner sequence or a near shader name, nothing is bound and the sampler keeps
  // whatever binding it had; the sun link also needs a display name.
  if (!ownerSequence || NearShaderName.empty()) return;
  sampler.Bind(ownerSequence, NearShaderName.c_str(), LandscapeCity);
  if (!NearDisplayName.empty()) sun.Link(ownerSequence, NearShaderName.c_str(), NearDisplayName.c_str());
}

bool fxObjTrain::Build(uint32_t& seed, glm::vec3& centre) {
  // Cleared so that a rebuild does not add its cars after the ones from the previous build.
  cars.clear();
  const glm::mat4 identity(1.0f);
  // Half the train height downwards on y, handed to every fitted car the same way.
  const glm::vec3 lift(0.0f, -TrainHeight * 0.5f, 0.0f);

  glm::mat4 turn = DrawCarTurn(seed);
  ObjPart* part = PickCatalogPart(seed, kPartHull);
  // The locomotive's box is TrainLength long and centred at z = 0, so it runs from +TrainLength/2
  // at the front to -TrainLength/2 at the back.
  AddFittedInstance(0, part, turn, glm::vec3(TrainWidth, TrainHeight, TrainLength), lift, identity);
  // car.instance is later used as an index into instances, and UpdateInstance skips a car whose
  // index is out of range.
  cars.push_back({0, TrainLength * 0.5f, -TrainLength * 0.5f, identity});

  // z starts at the locomotive's back minus one gap. With length 3 and gap 0.3 that is -1.8; a
  // 2.5-long wagon is then centred at -3.05 and spans -1.8 to -4.3, and the next one starts at
  // -4.6.
  float z = -(TrainLength * 0.5f + WagonDistance);
  // The loop starts at 1, so a count of 1 or less builds the locomotive alone.
  const int32_t iterations = IntInDeclaredRange(*this, "Iterations", Iterations);
  for (int32_t i = 1; i < iterations; ++i) {
    turn = DrawCarTurn(seed);
    const float r = SeedDrawFloat(seed);
    // Linear between the two ends of WagonLength: r = 0.5 with (2, 3) gives 2.5.
    const float length = WagonLength.x + r * (WagonLength.y - WagonLength.x);
    z -= length * 0.5f;
    // The frame only moves the wagon to its centre along z; the fitted hull is placed inside it.
    const glm::mat4 frame = glm::translate(identity, glm::vec3(0.0f, 0.0f, z));
    part = PickCatalogPart(seed, kPartHull);
    AddFittedInstance(i, part, turn, glm::vec3(TrainWidth, TrainHeight, length), lift, frame);
    cars.push_back({i, z + length * 0.5f, z - length * 0.5f, frame});
    // Moves past this wagon's back half and one gap, to the front of the next wagon.
    z -= length * 0.5f + WagonDistance;
  }
  centre = glm::vec3(0.0f);
  return true;
}

void fxObjTrain::UpdateInstance(glm::mat4& world) {
  CurrentVectorDisplay();
  LandscapeSampler::ReadSunUniforms(sun);
  const glm::mat4 identity(1.0f);
  // Three white lines, each of length one, crossing at the origin along x, y and z.
  if (RaycastDebug) {
    const glm::vec3 white(1.0f);
    DrawFrameLine(identity, white, Thickness, 1.0f, glm::vec3(-0.5f, 0, 0), glm::vec3(0.5f, 0, 0));
    DrawFrameLine(identity, white, Thickness, 1.0f, glm::vec3(0, -0.5f, 0), glm::vec3(0, 0.5f, 0));
    DrawFrameLine(identity, white, Thickness, 1.0f, glm::vec3(0, 0, -0.5f), glm::vec3(0, 0, 0.5f));
  }
  // Car ends go into world space along the world z column; a world matrix with scale stretches
  // these distances.
  const glm::vec3 p(world[3]);
  const glm::vec3 a(world[2]);
  for (const TrainCar& car : cars) {
    if (car.instance < 0 || car.instance >= static_cast<int32_t>(instances.size())) continue;
    const glm::vec3 f = p + a * car.front;
    const glm::vec3 b = p + a * car.back;
    // k is the mean world height the two ends have now, before any ground is taken into account.
    const float k = (f.y + b.y) * 0.5f;
    const float hf = sampler.GetHeight(f);
    const float hb = sampler.GetHeight(b);
    if (RaycastDebug) {
      // Red is always 1, while green and blue come from the two low bits of the index: car 2 draws
      // in (1, 0, 1).
      const glm::vec3 pen(1.0f, static_cast<float>(car.instance & 1), static_cast<float>((car.instance >> 1) & 1));
      // Each end gets a vertical line from where it is down or up to the sampled ground.
      DrawFrameLine(identity, pen, Thickness, 1.0f, f, glm::vec3(f.x, hf, f.z));
      DrawFrameLine(identity, pen, Thickness, 1.0f, b, glm::vec3(b.x, hb, b.z));
    }
    // The car's target height is the mean ground height under its ends, plus the elevation.
    const float h = (hf + hb) * 0.5f + TrainElevation;
    // The rise over the car's length in build units: hf = 1, hb = 0 and a length of 2 give
    // atan2(1, 2) ≈ 0.464 radians.
    const float pitch = std::atan2(hf - hb, car.front - car.back);
    // The world-space lift and slope go straight into the object's frame: right while the world
    // matrix has unit scale and no tilt, which is how the show places its train.
    ObjInstance& instance = *instances[static_cast<size_t>(car.instance)];
    // Read right to left: the inverse frame brings the hull to the car's centre, the pitch turns
    // it about x there, the lift adds h - k, and the frame puts it back. Since the frame is only a
    // z shift, the car pitches about its own centre.
    instance.placement = car.frame * glm::translate(identity, glm::vec3(0.0f, h - k, 0.0f)) *
                         glm::rotate(identity, -pitch, glm::vec3(1, 0, 0)) * glm::inverse(car.frame) *
                         instance.basePlacement;
  }
}
