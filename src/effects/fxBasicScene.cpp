// The vector display test scene.
#include "effects/fxBasicScene.h"

#include <array>
#include <cmath>

#include "display/VectorDisplay.h"
#include "gpu/RenderBuffer.h"

namespace {
// Fixed asset paths: OnStartDemo loads them, no property sets them.
constexpr const char* kPicture = "img/Shadertoy/Pebbles512.png";
constexpr const char* kFont = "Font/Retronoid.ttf";
constexpr float kPi = 3.14159265358979f;

// Planar texture coordinates carried in the flag bits of a textured vertex.
int32_t MappingFlags(float u, float v) {
  // Each coordinate is clamped to 0..1 and scaled to a byte: u = 0.5 gives lround(127.5) = 128,
  // placed in bits 24 to 31, with v in bits 16 to 23.
  const auto byte = [](float f) {
    return static_cast<uint32_t>(std::lround(std::fmin(std::fmax(f, 0.0f), 1.0f) * 255.0f));
  };
  return static_cast<int32_t>(static_cast<uint32_t>(PTF_TEXTURE_MAPPING) | (byte(u) << 24) | (byte(v) << 16));
}
}  // namespace

ClassDesc* fxBasicScene::GetClassDesc() {
  // A function-local static: one descriptor per process, parented to fxBase's, built on the first
  // call.
  static ClassDesc desc(fxBase::GetClassDesc(), "fxBasicScene", &fxBasicScene::Create);
  return &desc;
}

fxBase* fxBasicScene::Create(ClassDesc* desc) { return CreateEffect<fxBasicScene>(desc); }

ClassDesc* fxBasicScene::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Debug";
  desc->color = 0xff57494au;
  desc->AddParam(ParamTransform2D, "Transform", NOCTURN_FIELD_OFFSET(fxBasicScene, Transform));
  desc->AddParam(ParamFloat, "ThicknessBlue", NOCTURN_FIELD_OFFSET(fxBasicScene, ThicknessBlue))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "ThicknessGreen", NOCTURN_FIELD_OFFSET(fxBasicScene, ThicknessGreen))
      ->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "ThicknessOrange", NOCTURN_FIELD_OFFSET(fxBasicScene, ThicknessOrange))
      ->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "ThicknessPurple", NOCTURN_FIELD_OFFSET(fxBasicScene, ThicknessPurple))
      ->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "ThicknessYellow", NOCTURN_FIELD_OFFSET(fxBasicScene, ThicknessYellow))
      ->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamFloat, "ThicknessWhite", NOCTURN_FIELD_OFFSET(fxBasicScene, ThicknessWhite))
      ->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamBool, "DrawDots", NOCTURN_FIELD_OFFSET(fxBasicScene, DrawDots));
  desc->AddParam(ParamBool, "DrawLines", NOCTURN_FIELD_OFFSET(fxBasicScene, DrawLines));
  desc->AddParam(ParamBool, "DrawTriangles", NOCTURN_FIELD_OFFSET(fxBasicScene, DrawTriangles));
  desc->AddParam(ParamBool, "DrawQuadmaps", NOCTURN_FIELD_OFFSET(fxBasicScene, DrawQuadmaps));
  return desc;
}

void fxBasicScene::OnStartDemo() {
  // Cleared so that a new demo run asks the render buffer for a vector display again.
  noVectorLayer = false;
  // The picture is released and resolved again only when its name differs, so later starts keep
  // the loaded texture.
  if (Picture.settings.fileName != kPicture) {
    Picture.ReleaseSource();
    Picture.settings.fileName = kPicture;
    Picture.ResolveTextureName(nullptr);
  }
  // The text strokes are built once per start here; OnUpdate only draws them.
  Scene.Clear();
  // A missing font is logged by the cache and leaves the text out.
  Font = FontCache::Get(kFont);
  Text.size = 20.0f;
  Text.text = "Lumicraft";
  if (Font) Font->RenderText(Text, &Scene, glm::vec4(1.0f));
  Scene.LinkWidth(&ThicknessWhite);
}

void fxBasicScene::OnUpdate() {
  // Without a render buffer nothing is drawn this frame; after one failed request the effect stops
  // asking until OnStartDemo.
  if (!RenderBuffer::Current || noVectorLayer) return;
  auto* display = dynamic_cast<VectorDisplay*>(RenderBuffer::Current->GetDisplay(kDisplayVector, true));
  noVectorLayer = display == nullptr;
  if (display) AddScene(*display);
}

void fxBasicScene::AddTestPillar(VectorDisplay& display, const glm::vec3& centre, const glm::vec3& h) {
  // Angle = localTime × pi / 4, e.g. a quarter turn at 2 s and a full turn every 8 s.
  const float angle = localTime * kPi / 4.0f;
  const float c = std::cos(angle), s = std::sin(angle);
  glm::vec3 corner[8];
  for (int i = 0; i < 8; ++i) {
    // Bits of i pick the sign per axis (bit 0 x, bit 1 y, bit 2 z; i = 5 is +x, -y, +z); the turn
    // is about the y axis through the origin, so pillars circle it.
    const glm::vec3 p = centre + glm::vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
    corner[i] = glm::vec3(p.x * c - p.z * s, p.y, p.x * s + p.z * c);
  }
  // Faces as corner quads, counter-clockwise seen from outside.
  static const int kFaces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  // Room for 6 faces × 2 triangles is reserved up front.
  display.ReserveTriangles(display.triangles.count + 12);
  for (const auto& f : kFaces) {
    // Both halves share the f[0]-f[2] diagonal, and in each it is the edge from the third vertex
    // back to the first.
    const int order[2][3] = {{f[0], f[1], f[2]}, {f[2], f[3], f[0]}};
    for (const auto& o : order) {
      VectorTriangle& t = display.triangles.Append();
      for (int k = 0; k < 3; ++k) {
        t.v[k] = VectorVertex();
        t.v[k].position = corner[o[k]];
        t.v[k].color = glm::vec3(1.0f);
        t.v[k].width = ThicknessBlue;
      }
      // The edge from the third vertex back to the first is the face diagonal.
      t.v[2].flags = PTF_TRIANGLE_DISCARDLINE;
    }
  }
}

void fxBasicScene::AddScene(VectorDisplay& d) {
  const float t = localTime;
  if (DrawTriangles) {
    // Four pillars 10 wide, 60 tall and 10 deep, 20 units from the origin on the x and z axes.
    const glm::vec3 half(5.0f, 30.0f, 5.0f);
    for (const glm::vec3& centre :
         {glm::vec3(-20, 0, 0), glm::vec3(0, 0, 20), glm::vec3(0, 0, -20), glm::vec3(20, 0, 0)})
      AddTestPillar(d, centre, half);
  }

  // The text swings ±20 degrees about its start, once every 2 seconds.
  Transform.angle = 20.0f * std::cos(kPi * t);
  Transform.translation.x = -40.0f;
  if (DrawLines) {
    // With lines on, Scene takes the transform and draws only when d is the current vector
    // display; otherwise the transform is still updated.
    Scene.SetTransform(&Transform, true);
    if (CurrentVectorDisplay() == &d) Scene.DrawAll();
  } else {
    Transform.Update();
  }

  if (DrawLines) {
    d.params.penWidth = ThicknessYellow;
    // Floor grid: 100 lines at y = -40, 20 apart, from z = 50 back to z = 50 - 20 × 99 = -1930.
    for (int i = 0; i < 100; ++i) {
      const float z = 50.0f - 20.0f * static_cast<float>(i);
      d.Line(glm::vec3(-100.0f, -40.0f, z), glm::vec3(100.0f, -40.0f, z));
    }
  }
  if (DrawDots) {
    for (int i = 0; i < 100; ++i) {
      const float fi = static_cast<float>(i);
      VectorVertex v;
      // Unequal x and y frequencies keep the cloud from being a circle; z runs from -30 at i = 0
      // to 29.4 at i = 99.
      v.position = glm::vec3(30.0f * std::cos(0.1234f * fi + t), 30.0f * std::sin(0.4321f * fi + t),
                             (fi - 50.0f) * 30.0f / 50.0f);
      v.width = ThicknessOrange;
      d.AddDot(v);
    }
  }

  d.params.penWidth = ThicknessGreen;
  d.params.penColor = glm::vec4(0.0f, 1.0f, 0.0f, 1.0f);
  for (int n = 40; n >= -40; n -= 4) {
    const float z = static_cast<float>(n);
    if (DrawLines) d.Line(glm::vec3(-50, 10, z), glm::vec3(-50, -10, z));
    if (DrawDots) {
      for (const float y : {11.0f, -11.0f}) {
        VectorVertex v;
        v.position = glm::vec3(-50.0f, y, z);
        v.color = glm::vec3(0.0f, 1.0f, 0.0f);
        v.width = ThicknessGreen;
        d.AddDot(v);
      }
    }
  }
  d.params.penWidth = ThicknessGreen;
  // The same 21 rows (n = 40 down to -40 by 4) at x = 50; each arrow head points to +x as three
  // triangles in the pen's green and width.
  for (int n = 40; n >= -40; n -= 4) {
    const float z = static_cast<float>(n);
    if (DrawLines) d.Line(glm::vec3(50, 10, z), glm::vec3(50, -10, z));
    if (DrawTriangles) {
      const glm::vec3 arrow[3][3] = {{{51, -10, z}, {60, 0, z}, {51, 10, z}},
                                     {{60, -10, z}, {60, 0, z}, {51, -10, z}},
                                     {{60, 10, z}, {60, 0, z}, {51, 10, z}}};
      for (const auto& tri : arrow) {
        VectorTriangle& out = d.triangles.Append();
        for (int k = 0; k < 3; ++k) {
          out.v[k] = VectorVertex();
          out.v[k].position = tri[k];
          out.v[k].color = glm::vec3(d.params.penColor);
          out.v[k].width = d.params.penWidth;
        }
      }
    }
  }

  d.params.penWidth = ThicknessPurple;
  d.params.penColor = glm::vec4(1.0f, 0.0f, 1.0f, 1.0f);
  if (DrawQuadmaps) {
    // Ceiling quad at y = 40, 140 wide, reaching from z = 20 back to z = -500.
    const glm::vec3 corners[4] = {{70, 40, 20}, {-70, 40, 20}, {-70, 40, -500}, {70, 40, -500}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    VectorMaterial material;
    VectorMaterial::Init(material, &Picture, nullptr);
    d.ReserveTexturedTriangles(d.texturedTriangles.count + 2);
    for (const auto& order : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{2, 3, 0}}) {
      // The index is taken before Append so the material lands in the slot of the new triangle;
      // both triangles get copies of the same material.
      const int32_t index = d.texturedTriangles.count;
      VectorTriangle& out = d.texturedTriangles.Append();
      for (int k = 0; k < 3; ++k) {
        out.v[k] = VectorVertex();
        out.v[k].position = corners[order[k]];
        out.v[k].color = glm::vec3(d.params.penColor);
        out.v[k].width = d.params.penWidth;
        out.v[k].flags = MappingFlags(uv[order[k]][0], uv[order[k]][1]);
      }
      d.materials[index] = material;
    }
  }
}
