// The vector layer's GL programs (screen, blur, triangle, line, dot) and the shared line-profile
// texture. Screen-space work in the geometry stages is done in isotropic half-pixel units
// (NDC × viewport size), so ribbons, caps and edge distances keep their shape at any aspect.
//
// Sizes, with T the clamped screen thickness: a stroke's ribbon is T half-pixels each side of its
// centre (T pixels wide) in every direction; a dot (and a one-point stroke) is a square of 2T
// pixels, four times the ribbon's half width in these units. Measured in NDC × viewport height on
// both axes instead, a vertical ribbon would come out viewport width / height times wider than a
// horizontal one (1.78 at 16:9) and a circle's stroke would thin towards its top and bottom; the
// triangle edges would need a per-edge aspect correction to look even. In these units a width is
// the same in every direction and the edge distances are exact, so no such correction is applied.
#include <epoxy/gl.h>

#include <algorithm>
#include <string>

#include "core/LogConsole.h"
#include "core/StringUtils.h"
#include "display/VectorDisplay.h"
#include "display/VectorDisplayRenderer.h"
#include "gpu/GlContext.h"
#include "gpu/GlPrograms.h"

namespace {

// Vertex stage of the four full-screen programs (screen, composite, blur, paired blur). It takes
// position at attribute 0 and texture coordinate at attribute 1, the locations BuildProgram binds
// for a program without the vector layout and the layout of the quad buffers made in
// CreatePrograms.
const char* kNoColorVertex = R"(SHADER_RAW
in vec3 inPosition;
in vec2 inTexCoord;
uniform mat4 inModelViewMatrix;
uniform mat4 inProjectionMatrix;
out vec2 vTexCoord;
void main() {
  vTexCoord = inTexCoord;
  gl_Position = inProjectionMatrix * inModelViewMatrix * vec4(inPosition, 1.0);
}
)";

// Colour is scaled by mult and alpha by alpha × mult. With mult 2 and alpha 0.5, a texel (0.2,
// 0.2, 0.2, 1) comes out as (0.4, 0.4, 0.4, 1).
const char* kBlitFragment = R"(SHADER_RAW
in vec2 vTexCoord;
uniform sampler2D tex0;
uniform float alpha;
uniform float mult;
out vec4 fragColor;
void main() {
  fragColor = texture(tex0, vTexCoord) * vec4(mult, mult, mult, alpha * mult);
}
)";

// The picture (tex0) and its glow (tex1, times mult) at once: what the picture's composite and then
// the glow's, both adding colour and keeping the larger alpha, leave.
const char* kCompositeFragment = R"(SHADER_RAW
in vec2 vTexCoord;
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform float mult;
out vec4 fragColor;
void main() {
  vec4 picture = texture(tex0, vTexCoord);
  vec4 glow = texture(tex1, vTexCoord) * mult;
  fragColor = vec4(picture.rgb + glow.rgb, max(picture.a, glow.a));
}
)";

// A cross-shaped blur: nine taps along x and nine along y, where scale is the step between taps in
// texture coordinates; the centre texel is read once in each loop. Each row of weights sums to
// 0.98, so the two rows give 1.96, and the final halving leaves a flat picture at 0.98 of its
// value before mult and alpha apply.
const char* kBlurFragment = R"(SHADER_RAW
in vec2 vTexCoord;
uniform sampler2D tex0;
uniform vec2 scale;
uniform float alpha;
uniform float mult;
out vec4 fragColor;
const float weights[9] = float[9](0.05, 0.09, 0.12, 0.15, 0.16, 0.15, 0.12, 0.09, 0.05);
void main() {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 9; ++i) {
    float o = float(i - 4);
    sum += texture(tex0, vTexCoord + vec2(o * scale.x, 0.0)) * weights[i];
    sum += texture(tex0, vTexCoord + vec2(0.0, o * scale.y)) * weights[i];
  }
  fragColor = sum * 0.5 * vec4(mult, mult, mult, alpha * mult);
}
)";

// The same blur for the passes after the first, whose source has the target's own size: the
// vertical taps then fall on texel centres, so each pair of neighbours is read as one linear tap
// between them carrying the pair's summed weight (5 taps for 9, the same sum).
const char* kBlurPairedFragment = R"(SHADER_RAW
in vec2 vTexCoord;
uniform sampler2D tex0;
uniform vec2 scale;
uniform float alpha;
uniform float mult;
out vec4 fragColor;
const float weights[9] = float[9](0.05, 0.09, 0.12, 0.15, 0.16, 0.15, 0.12, 0.09, 0.05);
const float pairWeights[5] = float[5](0.14, 0.27, 0.16, 0.27, 0.14);
const float pairOffsets[5] = float[5](-4.0 + 0.09 / 0.14, -2.0 + 0.15 / 0.27, 0.0, 1.0 + 0.12 / 0.27, 3.0 + 0.05 / 0.14);
void main() {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 9; ++i) {
    sum += texture(tex0, vTexCoord + vec2(float(i - 4) * scale.x, 0.0)) * weights[i];
  }
  for (int i = 0; i < 5; ++i) {
    sum += texture(tex0, vTexCoord + vec2(0.0, pairOffsets[i] * scale.y)) * pairWeights[i];
  }
  fragColor = sum * 0.5 * vec4(mult, mult, mult, alpha * mult);
}
)";

// Passes on the world position and the light-space clip position for the fragment stage's lighting
// and shadow lookup. All screen-space work is left to the geometry stage, which sees the three
// corners together.
const char* kTriangleVertex = R"(SHADER_RAW
in vec3 inPosition;
in vec3 inColor;
in int inFlags;
in float inThickness;
uniform mat4 MVP;
uniform mat4 LIGHT_MVP;
out VertexData {
  vec3 color;
  flat int flags;
  float width;
  vec3 world;
  vec4 light;
} vs;
void main() {
  vs.color = inColor;
  vs.flags = inFlags;
  vs.width = inThickness;
  vs.world = inPosition;
  vs.light = LIGHT_MVP * vec4(inPosition, 1.0);
  gl_Position = MVP * vec4(inPosition, 1.0);
}
)";

// Emits the same triangle, but gives each vertex its screen distance to every edge so the fragment
// stage can outline edges. A vertex's thickness is factor × width × 2 × VIEWPORT.y / w, with w
// floored at 1, then clamped: factor 1, width 0.5, VIEWPORT.y 540 and w 10 give 54. An edge takes
// the mean of its ends' thicknesses. Component x is edge 1→2 (hidden by vertex 1's flag 4), y is
// 2→0 (vertex 2), z is 0→1 (vertex 0). Being noperspective, dist falls linearly on screen from the
// vertex's height to 0 on the opposite edge. Flag 16 takes precedence over flag 8.
const char* kTriangleGeometry = R"(SHADER_RAW
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in VertexData {
  vec3 color;
  flat int flags;
  float width;
  vec3 world;
  vec4 light;
} gs[];
uniform float DECALZ;
uniform vec2 VIEWPORT;
uniform vec2 THICKNESS_RANGE;
uniform float THICKNESS_FACTOR;
out FragmentData {
  vec3 color;
  noperspective vec3 dist;
  flat vec3 thickness;
  vec3 world;
  vec4 light;
  vec2 uv;
  flat vec3 normal;
} fs;

vec3 FlagDirection(int f) {
  uint u = uint(f);
  return vec3(float((u >> 24) & 255u), float((u >> 16) & 255u), float((u >> 8) & 255u)) / 255.0 * 2.0 - 1.0;
}

void main() {
  vec2 s[3];
  float t[3];
  for (int k = 0; k < 3; ++k) {
    vec4 c = gl_in[k].gl_Position;
    float w = max(c.w, 1.0);
    s[k] = c.xy / c.w * VIEWPORT;  // half-pixel units
    t[k] = clamp(THICKNESS_FACTOR * gs[k].width * 2.0 * VIEWPORT.y / w, THICKNESS_RANGE.x, THICKNESS_RANGE.y);
  }
  // Twice the screen area over each edge's length: the height of each vertex over its opposite edge.
  float area = abs((s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y));
  float e12 = max(length(s[2] - s[1]), 1e-6);
  float e20 = max(length(s[0] - s[2]), 1e-6);
  float e01 = max(length(s[1] - s[0]), 1e-6);
  vec3 heights = vec3(area / e12, area / e20, area / e01);
  // A hidden edge is pushed far away at all three vertices.
  vec3 hidden = vec3((gs[1].flags & 4) != 0 ? 999999.0 : 0.0, (gs[2].flags & 4) != 0 ? 999999.0 : 0.0,
                     (gs[0].flags & 4) != 0 ? 999999.0 : 0.0);
  vec3 edgeThickness = vec3(0.5 * (t[1] + t[2]), 0.5 * (t[2] + t[0]), 0.5 * (t[0] + t[1]));
  vec3 normal = normalize(cross(gs[1].world - gs[0].world, gs[2].world - gs[0].world));

  vec3 d0 = FlagDirection(gs[0].flags), d1 = FlagDirection(gs[1].flags), d2 = FlagDirection(gs[2].flags);
  vec3 n = cross(d1 - d0, d2 - d0);
  n = length(n) > 0.0 ? normalize(n) : vec3(0.0, 0.0, 1.0);
  vec3 dirs[3] = vec3[3](d0, d1, d2);

  for (int k = 0; k < 3; ++k) {
    vec4 c = gl_in[k].gl_Position;
    c.z += DECALZ;
    gl_Position = c;
    fs.color = gs[k].color;
    fs.dist = hidden + (k == 0 ? vec3(heights.x, 0.0, 0.0) : (k == 1 ? vec3(0.0, heights.y, 0.0) : vec3(0.0, 0.0, heights.z)));
    fs.thickness = edgeThickness;
    fs.world = gs[k].world;
    fs.light = gs[k].light;
    fs.normal = normal;
    vec2 uv = vec2(0.0);
    int f = gs[k].flags;
    if ((f & 16) != 0) {
      vec3 d = dirs[k];
      if (abs(n.x) >= abs(n.y) && abs(n.x) >= abs(n.z)) uv = d.yz;
      else if (abs(n.z) >= abs(n.y)) uv = d.xy;
      else uv = d.zx;
      uv = uv * 0.5 + 0.5;
    } else if ((f & 8) != 0) {
      uv = dirs[k].xy * 0.5 + 0.5;
    }
    fs.uv = uv;
    EmitVertex();
  }
  EndPrimitive();
}
)";

// The fragment shows the vertex colour at an edge, fading by smoothstep to the base colour one
// edge thickness inside. The base is COLOR_BLACK when TEXTURE_TYPE is below 0, the texture for 0,
// a packed map for 1 (x brightness, yz normal bend) and the colour map plus NAOR for 2 (z
// occlusion, weighted by setup y). Diffuse is wrapped (n·l × 0.75 + 0.25). The shadow is sampled
// only when PARAM_LIGHT.z is above 0 and the point lies inside the light's view; a negative delta
// counts as lit. Fog is 1 − (1 − t)^power, so t 0.5 with power 2 gives 0.75.
const char* kTriangleFragment = R"(SHADER_RAW
in FragmentData {
  vec3 color;
  noperspective vec3 dist;
  flat vec3 thickness;
  vec3 world;
  vec4 light;
  vec2 uv;
  flat vec3 normal;
} fs;
uniform float ALPHA;
uniform float COLOR_INTENSITY;
uniform vec3 COLOR_AMBIENT;
uniform vec3 COLOR_BLACK;
uniform vec3 COLOR_LIGHT;
uniform vec3 COLOR_FOG;
uniform vec3 PARAM_FOG;
uniform vec4 PARAM_SHADOW;
uniform vec4 PARAM_LIGHT;
uniform vec3 DIRECTION_LIGHT;
uniform sampler2D TEXTURE_RGBH;
uniform sampler2D TEXTURE_NAOR;
uniform sampler2D TEXTURE_SHADOW;
uniform int TEXTURE_TYPE;
uniform vec4 TEXTURE_SETUP_UV;
uniform vec4 TEXTURE_SETUP_MAT;
out vec4 fragColor;

vec3 BendNormal(vec3 normal, vec2 n, float bump) {
  vec3 ny = normal.yzx;
  vec3 nx = cross(ny, normal);
  return normalize(normal + (n.y * ny + n.x * nx) * bump);
}

void main() {
  vec3 edge = smoothstep(vec3(1.0), vec3(0.0), fs.dist / max(fs.thickness, vec3(1e-6)));
  float intensity = max(edge.x, max(edge.y, edge.z));

  float z = gl_FragCoord.z / gl_FragCoord.w;
  float fog = 1.0 - pow(1.0 - clamp((z - PARAM_FOG.x) / (PARAM_FOG.y - PARAM_FOG.x), 0.0, 1.0), PARAM_FOG.z);

  vec3 normal = fs.normal;
  vec3 base = COLOR_BLACK;
  if (TEXTURE_TYPE >= 0) {
    vec2 uv = (fs.uv + TEXTURE_SETUP_UV.xy) * TEXTURE_SETUP_UV.zw;
    vec4 k = TEXTURE_SETUP_MAT;
    if (TEXTURE_TYPE == 0) {
      base = texture(TEXTURE_RGBH, uv).rgb;
    } else if (TEXTURE_TYPE == 1) {
      vec4 m = texture(TEXTURE_RGBH, uv);
      normal = BendNormal(normal, m.yz * 2.0 - 1.0, k.z);
      base = mix(COLOR_BLACK, vec3(m.x * k.x), k.w);
    } else if (TEXTURE_TYPE == 2) {
      vec3 c = texture(TEXTURE_RGBH, uv).rgb;
      vec4 q = texture(TEXTURE_NAOR, uv);
      normal = BendNormal(normal, q.xy * 2.0 - 1.0, k.z);
      float occlusion = mix(1.0, q.z, k.y);
      base = mix(COLOR_BLACK, occlusion * c * k.x, k.w);
    }
  }
  vec3 color = mix(base, fs.color, intensity) * COLOR_INTENSITY;

  float diffuse = max(dot(-DIRECTION_LIGHT, normal) * 0.75 + 0.25, 0.0);
  float shadow = 1.0;
  if (PARAM_LIGHT.z > 0.0) {
    vec3 l = fs.light.xyz / fs.light.w;
    if (abs(l.x) < 1.0 && abs(l.y) < 1.0) {
      l = l * 0.5 + 0.5;
      float bias = max(PARAM_SHADOW.y * (1.0 - dot(normal, -DIRECTION_LIGHT)), PARAM_SHADOW.x);
      float delta = (l.z - bias) - texture(TEXTURE_SHADOW, l.xy).r;
      shadow = delta < 0.0 ? 1.0 : smoothstep(PARAM_SHADOW.z, PARAM_SHADOW.w, delta);
    }
  }
  color *= COLOR_AMBIENT + mix(1.0, shadow, PARAM_LIGHT.z) * mix(1.0, diffuse, PARAM_LIGHT.x) * COLOR_LIGHT;
  color = mix(color, COLOR_FOG, fog);
  fragColor = vec4(color, ALPHA);
}
)";

// World positions pass through unchanged. MVP is applied in the line and dot geometry stages,
// which need each point's clip w for culling and for screen thickness.
const char* kLineVertex = R"(SHADER_RAW
in vec3 inPosition;
in vec3 inColor;
in int inFlags;
in float inThickness;
out VertexData {
  vec3 color;
  flat int flags;
  float width;
} vs;
void main() {
  vs.color = inColor;
  vs.flags = inFlags;
  vs.width = inThickness;
  gl_Position = vec4(inPosition, 1.0);
}
)";

// Shared by the line and dot geometry stages.
const char* kStrokeCommon = R"(
uniform mat4 MVP;
uniform vec2 VIEWPORT;
uniform vec2 THICKNESS_RANGE;
uniform float THICKNESS_FACTOR;
out FragmentData {
  vec4 color;
  vec2 uv;
} fs;

float VertexAlpha(int f, bool textured) {
  if (textured && (f & 24) != 0) return 1.0;
  uint hi = uint(f) >> 16;
  return float((0xFFFFu - hi) & 0xFFFFu) / 65535.0;
}

float ScreenThickness(float width, float w) {
  return clamp(2.0 * VIEWPORT.y * width * THICKNESS_FACTOR / w, THICKNESS_RANGE.x, THICKNESS_RANGE.y);
}

// A screen point (half-pixel units) of a vertex with clip depth z and w back to clip space.
void Emit(vec2 s, vec4 clip, vec4 color, vec2 uv) {
  gl_Position = vec4(s / VIEWPORT * clip.w, clip.z, clip.w);
  fs.color = color;
  fs.uv = uv;
  EmitVertex();
}

// A square of 2t pixels (±2t half-pixels) around the point.
void EmitDot(vec4 clip, float t, vec4 color) {
  vec2 s = clip.xy / clip.w * VIEWPORT;
  float h = 2.0 * t;
  Emit(s + vec2(-h, -h), clip, color, vec2(0.0, 0.0));
  Emit(s + vec2(-h, h), clip, color, vec2(0.0, 1.0));
  Emit(s + vec2(h, -h), clip, color, vec2(1.0, 0.0));
  Emit(s + vec2(h, h), clip, color, vec2(1.0, 1.0));
  EndPrimitive();
}
)";

// Draws the segment between the middle two of four consecutive vertices; the outer two shape the
// joins. Masking with 0xE7 drops the texture and alpha bits. A window that crosses a stroke's end
// draws nothing. A kept flag on a middle vertex, or points under 1e-4 half-pixels apart, produce a
// dot at the first point. An end whose outer vertex is flagged gets a square cap, with the
// profile's u running 0 to 0.5. Otherwise it gets a miter of length t / cos, with cos floored at
// 0.05 (at most 20t). Overlapping miters shrink by len / (a − b): len 10, a − b 20 gives 0.5.
const char* kLineGeometry = R"(SHADER_RAW
layout(lines_adjacency) in;
layout(triangle_strip, max_vertices = 12) out;
in VertexData {
  vec3 color;
  flat int flags;
  float width;
} gs[];
uniform float MITER_LIMIT;
STROKE_COMMON

void main() {
  int f0 = gs[0].flags & 0xE7, f1 = gs[1].flags & 0xE7, f2 = gs[2].flags & 0xE7, f3 = gs[3].flags & 0xE7;
  if ((f0 & 2) != 0 || (f1 & 2) != 0 || (f2 & 1) != 0 || (f3 & 1) != 0) return;
  bool valid0 = f0 == 0;
  bool valid2 = f3 == 0;
  vec4 p0 = MVP * gl_in[0].gl_Position;
  vec4 p1 = MVP * gl_in[1].gl_Position;
  vec4 p2 = MVP * gl_in[2].gl_Position;
  vec4 p3 = MVP * gl_in[3].gl_Position;
  // Nothing behind the eye.
  if (p1.w <= 0.0 || p2.w <= 0.0) return;
  vec4 c1 = vec4(gs[1].color, VertexAlpha(gs[1].flags, true));
  vec4 c2 = vec4(gs[2].color, VertexAlpha(gs[2].flags, true));
  float t1 = ScreenThickness(gs[1].width, p1.w);
  float t2 = ScreenThickness(gs[2].width, p2.w);

  vec2 s0 = p0.xy / max(p0.w, 1e-6) * VIEWPORT;
  vec2 s1 = p1.xy / p1.w * VIEWPORT;
  vec2 s2 = p2.xy / p2.w * VIEWPORT;
  vec2 s3 = p3.xy / max(p3.w, 1e-6) * VIEWPORT;
  vec2 bound = VIEWPORT + vec2(2.0 * max(t1, t2));  // a dot reaches 2t past its point
  if ((s1.x > bound.x && s2.x > bound.x) || (s1.x < -bound.x && s2.x < -bound.x) ||
      (s1.y > bound.y && s2.y > bound.y) || (s1.y < -bound.y && s2.y < -bound.y)) return;

  float len = length(s2 - s1);
  // A single point, or a segment too short to have a direction, is a dot.
  if (f1 != 0 || f2 != 0 || len < 1e-4) {
    EmitDot(p1, t1, c1);
    return;
  }
  vec2 dirC = (s2 - s1) / len;
  vec2 nrmC = vec2(-dirC.y, dirC.x);
  vec2 dirP = length(s1 - s0) > 1e-4 ? normalize(s1 - s0) : dirC;
  vec2 dirN = length(s3 - s2) > 1e-4 ? normalize(s3 - s2) : dirC;
  vec2 nrmP = vec2(-dirP.y, dirP.x);
  vec2 nrmN = vec2(-dirN.y, dirN.x);

  vec2 miterA = valid0 ? nrmP + nrmC : nrmC;
  miterA = length(miterA) > 1e-4 ? normalize(miterA) : nrmC;
  vec2 miterB = valid2 ? nrmC + nrmN : nrmC;
  miterB = length(miterB) > 1e-4 ? normalize(miterB) : nrmC;
  float lengthA = t1 / max(dot(miterA, nrmC), 0.05);
  float lengthB = t2 / max(dot(miterB, nrmC), 0.05);

  if (valid0 && dot(dirP, dirC) < -MITER_LIMIT) {
    miterA = nrmC;
    lengthA = t1;
    if (dot(dirP, nrmC) > 0.0) {
      Emit(s1 + t1 * nrmP, p1, c1, vec2(0.5, 0.0));
      Emit(s1 + t1 * nrmC, p1, c1, vec2(0.5, 0.0));
      Emit(s1, p1, c1, vec2(0.5, 0.5));
    } else {
      Emit(s1 - t1 * nrmC, p1, c1, vec2(0.5, 1.0));
      Emit(s1 - t1 * nrmP, p1, c1, vec2(0.5, 1.0));
      Emit(s1, p1, c1, vec2(0.5, 0.5));
    }
    EndPrimitive();
  }
  if (valid2 && dot(dirC, dirN) < -MITER_LIMIT) {
    miterB = nrmC;
    lengthB = t2;
  }

  float a = dot(lengthA * miterA, dirC);
  float b = dot(lengthB * miterB, dirC);
  float fact0 = len / max(len, a - b);
  float fact1 = len / max(len, b - a);
  Emit(s1 + fact0 * lengthA * miterA, p1, c1, vec2(0.5, 0.5 * (1.0 - fact0)));
  Emit(s1 - fact1 * lengthA * miterA, p1, c1, vec2(0.5, 1.0 - 0.5 * (1.0 - fact1)));
  Emit(s2 + fact0 * lengthB * miterB, p2, c2, vec2(0.5, 0.5 * (1.0 - fact0)));
  Emit(s2 - fact1 * lengthB * miterB, p2, c2, vec2(0.5, 1.0 - 0.5 * (1.0 - fact1)));
  EndPrimitive();

  if (!valid0) {
    Emit(s1 + t1 * (nrmC - dirC), p1, c1, vec2(0.0, 0.0));
    Emit(s1 - t1 * (nrmC + dirC), p1, c1, vec2(0.0, 1.0));
    Emit(s1 + t1 * nrmC, p1, c1, vec2(0.5, 0.0));
    Emit(s1 - t1 * nrmC, p1, c1, vec2(0.5, 1.0));
    EndPrimitive();
  }
  if (!valid2) {
    Emit(s2 + t2 * (nrmC + dirC), p2, c2, vec2(1.0, 0.0));
    Emit(s2 - t2 * (nrmC - dirC), p2, c2, vec2(1.0, 1.0));
    Emit(s2 + t2 * nrmC, p2, c2, vec2(0.5, 0.0));
    Emit(s2 - t2 * nrmC, p2, c2, vec2(0.5, 1.0));
    EndPrimitive();
  }
}
)";

// One dot per vertex, skipped when behind the eye. The alpha bits are read even when a texture bit
// is set, because VertexAlpha is called with textured false; the line stage instead treats
// textured vertices as opaque.
const char* kDotGeometry = R"(SHADER_RAW
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;
in VertexData {
  vec3 color;
  flat int flags;
  float width;
} gs[];
STROKE_COMMON

void main() {
  vec4 p = MVP * gl_in[0].gl_Position;
  if (p.w <= 0.0) return;
  vec4 color = vec4(gs[0].color, VertexAlpha(gs[0].flags, false));
  EmitDot(p, ScreenThickness(gs[0].width, p.w), color);
}
)";

// Alpha is profile × ALPHA × vertex alpha. Fog changes only the colour, pulling it towards
// COLOR_FOG, so a fogged stroke keeps its coverage.
const char* kStrokeFragment = R"(SHADER_RAW
in FragmentData {
  vec4 color;
  vec2 uv;
} fs;
uniform sampler2D PROFILE;
uniform float ALPHA;
uniform float COLOR_INTENSITY;
uniform vec3 COLOR_FOG;
uniform vec3 PARAM_FOG;
out vec4 fragColor;
void main() {
  float profile = texture(PROFILE, fs.uv).a;
  float z = gl_FragCoord.z / gl_FragCoord.w;
  float fog = 1.0 - pow(1.0 - clamp((z - PARAM_FOG.x) / (PARAM_FOG.y - PARAM_FOG.x), 0.0, 1.0), PARAM_FOG.z);
  fragColor = vec4(mix(fs.color.rgb * COLOR_INTENSITY, COLOR_FOG, fog), profile * ALPHA * fs.color.a);
}
)";

// The same where the fog is 0 at every fragment.
const char* kStrokeFoglessFragment = R"(SHADER_RAW
in FragmentData {
  vec4 color;
  vec2 uv;
} fs;
uniform sampler2D PROFILE;
uniform float ALPHA;
uniform float COLOR_INTENSITY;
out vec4 fragColor;
void main() {
  float profile = texture(PROFILE, fs.uv).a;
  fragColor = vec4(fs.color.rgb * COLOR_INTENSITY, profile * ALPHA * fs.color.a);
}
)";

// GL name of the line-profile texture, 0 for none. It counts as ours only while it carries
// lineProfileLabel in the current context, which VectorLineProfileTexture checks before reusing
// it.
uint32_t lineProfileTexture = 0;

// The uniform names of each program, in the order of its location table.
const char* const kScreenUniforms[] = {"inModelViewMatrix", "inProjectionMatrix", "alpha", "mult",
                                       "tex0",              "scale",              "tex1"};
// Location table for every program built with the vector vertex layout (triangle, line, dot and
// both fogless variants); kScreenUniforms serves the full-screen ones. A name a program does not
// declare gets location -1, which GL's uniform setters ignore, so one table fits all five. The kT
// and kS index constants used below follow these orders.
const char* const kTriangleUniforms[] = {"MVP",
                                         "LIGHT_MVP",
                                         "ALPHA",
                                         "DECALZ",
                                         "VIEWPORT",
                                         "COLOR_INTENSITY",
                                         "COLOR_AMBIENT",
                                         "COLOR_BLACK",
                                         "COLOR_LIGHT",
                                         "COLOR_FOG",
                                         "PARAM_FOG",
                                         "PARAM_SHADOW",
                                         "PARAM_LIGHT",
                                         "DIRECTION_LIGHT",
                                         "THICKNESS_RANGE",
                                         "THICKNESS_FACTOR",
                                         "TEXTURE_RGBH",
                                         "TEXTURE_NAOR",
                                         "TEXTURE_TYPE",
                                         "TEXTURE_SHADOW",
                                         "TEXTURE_SETUP_UV",
                                         "TEXTURE_SETUP_MAT",
                                         "MITER_LIMIT",
                                         "PROFILE"};

// Every vector layer of a context runs the same programs, and each draw sets the uniforms it
// reads, so one set per context serves them all: linking a set per layer was most of a layer's
// creation. A set is known by a label of its own on each program; made in another context, its
// names stand for other programs or for nothing there, and the label check then fails.
struct ProgramSet {
  // Each entry is a program id with its location table; CreatePrograms copies them by value into a
  // layer's renderer.
  VectorProgram screen, composite, blur, blurPaired, triangle, line, dot, lineFogless, dotFogless;
  // HasLabel rejects an empty label, so a set that was never built never passes as the current
  // context's.
  std::string label;  // empty: no set
};
// The one set in the process. It is replaced only when BuildPrograms finishes a whole new set, so
// a failed build leaves the previous value in place.
ProgramSet sharedPrograms;
// Bumped for every program set and every profile texture, so each gets a label no earlier one in
// the process had; a first set and then a first texture get #1 and #2.
int32_t programSetSerial = 0;

// True when the name stands for an object of ours in the current context: it carries the label.
bool HasLabel(GLenum type, uint32_t id, const std::string& expected) {
  // A zero name or an empty expected label never matches, so defaults always lead to a rebuild.
  if (id == 0 || expected.empty()) return false;
  // The name is checked to be a program or texture first, because asking GL for the label of a
  // name that is not such an object is a GL error.
  if (type == GL_PROGRAM ? !glIsProgram(id) : !glIsTexture(id)) return false;
  // Up to 63 characters plus a terminator are read; the labels made here are much shorter.
  char label[64] = {};
  GLsizei length = 0;
  glGetObjectLabel(type, id, static_cast<GLsizei>(sizeof label), &length, label);
  // Matches only when the returned text is exactly the expected label, length included:
  // "VectorPrograms#1" does not match a stored "VectorPrograms#12".
  return expected.compare(0, std::string::npos, label, static_cast<size_t>(std::max(length, 0))) == 0;
}

bool IsCurrentContextsSet(const ProgramSet& set) {
  // All nine programs must carry the set's label; one stale name is enough to rebuild the whole
  // set.
  for (const VectorProgram* p : {&set.screen, &set.composite, &set.blur, &set.blurPaired, &set.triangle, &set.line, &set.dot,
                                 &set.lineFogless, &set.dotFogless}) {
    if (!HasLabel(GL_PROGRAM, p->id, set.label)) return false;
  }
  return true;
}

// The line-profile texture is one per context in the same way.
std::string lineProfileLabel;

}  // namespace

// The common block is pasted in before the version marker is replaced. The marker opens each
// stage's text, so the version directive lands on the first line as GLSL requires, while the
// pasted block adds no marker of its own.
std::string VectorDisplay::ProgramSource(const char* source) {
  std::string text = source;
  ReplaceAll(text, "STROKE_COMMON", kStrokeCommon);
  ReplaceAll(text, "SHADER_RAW", "#version 450 core");
  return text;
}

// When compilation fails with an empty log, nothing is reported here; BuildProgram still reports
// the stage by name.
uint32_t VectorDisplay::CompileShader(uint32_t stage, const std::string& source) {
  std::string log;
  const uint32_t shader = CompileGlStage(stage, source.c_str(), &log);
  if (shader == 0 && !log.empty()) ReportDisplayError(this, "Error compiling shader:\n%s", log.c_str());
  return shader;
}

// Likewise, this returns false without a report when the link log is empty; BuildProgram then
// reports the program by its label.
bool VectorDisplay::LinkProgram(uint32_t program) {
  std::string log;
  if (LinkGlProgram(program, &log)) return true;
  if (!log.empty()) ReportDisplayError(this, "Error linking program:\n%s", log.c_str());
  return false;
}

// count is at most three, the size of the shader array; the result on failure is whatever
// ReportDisplayError returns.
bool VectorDisplay::BuildProgram(VectorProgram& out, const char* label, const StageSource* stages, int32_t count,
                                 bool vertexLayout) {
  GLuint shaders[3] = {0, 0, 0};
  for (int32_t i = 0; i < count; ++i) {
    shaders[i] = CompileShader(stages[i].type, ProgramSource(stages[i].source));
    if (shaders[i] == 0) {
      // Deletes the stages compiled before the failing one.
      for (int32_t j = 0; j < i; ++j) glDeleteShader(shaders[j]);
      return ReportDisplayError(this, "Failed to compile shader %s", stages[i].name);
    }
  }
  const GLuint program = glCreateProgram();
  // glCreateProgram gives 0 when it fails; every compiled stage is then deleted.
  if (program == 0) {
    for (int32_t i = 0; i < count; ++i) glDeleteShader(shaders[i]);
    return ReportDisplayError(this, "Failed to create %s", label);
  }
  for (int32_t i = 0; i < count; ++i) glAttachShader(program, shaders[i]);
  // Attribute locations take effect only at link time, so they are bound here. 0–3 match
  // VectorVertex's position, colour, flags and width at stride 32; 0–1 match the quad buffers'
  // position and texture coordinate.
  if (vertexLayout) {
    glBindAttribLocation(program, 0, "inPosition");
    glBindAttribLocation(program, 1, "inColor");
    glBindAttribLocation(program, 2, "inFlags");
    glBindAttribLocation(program, 3, "inThickness");
  } else {
    glBindAttribLocation(program, 0, "inPosition");
    glBindAttribLocation(program, 1, "inTexCoord");
  }
  const bool linked = LinkProgram(program);
  // Deleting attached stages only marks them; GL frees them together with the program.
  for (int32_t i = 0; i < count; ++i) glDeleteShader(shaders[i]);
  if (!linked) return ReportDisplayError(this, "Failed to link %s", label);
  // The id is stored only on success, so the dropBuilt in BuildPrograms sees 0 for a program that
  // failed.
  out.id = program;
  const char* const* names = vertexLayout ? kTriangleUniforms : kScreenUniforms;
  const int32_t n = vertexLayout ? static_cast<int32_t>(std::size(kTriangleUniforms))
                                 : static_cast<int32_t>(std::size(kScreenUniforms));
  // Filled for every name in the table, unused ones with -1.
  for (int32_t i = 0; i < n; ++i) out.locations[i] = glGetUniformLocation(program, names[i]);
  return true;
}

bool VectorDisplay::CreatePrograms() {
  Renderer& r = *renderer;
  // The programs are built only when the shared set is not the current context's; otherwise the
  // existing set is reused.
  if (!IsCurrentContextsSet(sharedPrograms) && !BuildPrograms()) return false;
  // The renderer keeps copies of the shared ids and locations; the set itself stays in
  // sharedPrograms.
  r.screen = sharedPrograms.screen;
  r.blur = sharedPrograms.blur;
  r.blurPaired = sharedPrograms.blurPaired;
  r.triangle = sharedPrograms.triangle;
  r.line = sharedPrograms.line;
  r.dot = sharedPrograms.dot;
  r.composite = sharedPrograms.composite;
  r.lineFogless = sharedPrograms.lineFogless;
  r.dotFogless = sharedPrograms.dotFogless;

  // Shared per context in the same way as the programs.
  r.profileTexture = VectorLineProfileTexture();
  // Four quads for the full-screen passes, each six vertices (two triangles) of five floats.
  // Storage is allocated here without data.
  glGenBuffers(4, r.quadBuffers);
  glGenVertexArrays(4, r.quadArrays);
  for (int32_t i = 0; i < 4; ++i) {
    glBindVertexArray(r.quadArrays[i]);
    glBindBuffer(GL_ARRAY_BUFFER, r.quadBuffers[i]);
    glBufferData(GL_ARRAY_BUFFER, 6 * 5 * sizeof(float), nullptr, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Stride is five floats: position at offset 0, texture coordinate at offset three floats.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  }
  // Unbinding keeps later vertex setup from landing in the last quad's array.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Sets the context's clear colour to opaque black for later clears that do not set their own.
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  // The glow targets are made last, and their success decides the result.
  return EnsureGlowTargets(true);
}

bool VectorDisplay::BuildPrograms() {
  // The set of another context is left to it: its names mean nothing in this one.
  ProgramSet r;
  // Deletes the programs built so far (non-zero ids) and yields false, so each failure below
  // returns false from BuildPrograms.
  auto dropBuilt = [&r] {
    for (VectorProgram* p : {&r.screen, &r.composite, &r.blur, &r.blurPaired, &r.triangle, &r.line, &r.dot, &r.lineFogless, &r.dotFogless}) {
      if (p->id != 0) glDeleteProgram(p->id);
    }
    return false;
  };
  // Each full-screen program pairs the one vertex stage with its own fragment stage; the names
  // appear in error reports.
  const StageSource screen[] = {{GL_VERTEX_SHADER, kNoColorVertex, "nocolor_vertex"},
                                {GL_FRAGMENT_SHADER, kBlitFragment, "blit_fragment"}};
  if (!BuildProgram(r.screen, "screen_program", screen, 2, false)) return dropBuilt();
  const StageSource composite[] = {{GL_VERTEX_SHADER, kNoColorVertex, "nocolor_vertex"},
                                   {GL_FRAGMENT_SHADER, kCompositeFragment, "composite_fragment"}};
  if (!BuildProgram(r.composite, "composite_program", composite, 2, false)) return dropBuilt();
  const StageSource blur[] = {{GL_VERTEX_SHADER, kNoColorVertex, "nocolor_vertex"},
                              {GL_FRAGMENT_SHADER, kBlurFragment, "blur_fragment"}};
  if (!BuildProgram(r.blur, "blur_program", blur, 2, false)) return dropBuilt();
  const StageSource blurPaired[] = {{GL_VERTEX_SHADER, kNoColorVertex, "nocolor_vertex"},
                                    {GL_FRAGMENT_SHADER, kBlurPairedFragment, "blur_paired_fragment"}};
  if (!BuildProgram(r.blurPaired, "blur_paired_program", blurPaired, 2, false)) return dropBuilt();
  const StageSource triangle[] = {{GL_VERTEX_SHADER, kTriangleVertex, "triangle_vertex"},
                                  {GL_GEOMETRY_SHADER, kTriangleGeometry, "triangle_geometry"},
                                  {GL_FRAGMENT_SHADER, kTriangleFragment, "triangle_fragment"}};
  if (!BuildProgram(r.triangle, "triangle_program", triangle, 3, true)) return dropBuilt();
  // Line and dot programs share the pass-through vertex stage and the fragment stage; they differ
  // in the geometry stage (four-vertex windows versus single points).
  const StageSource line[] = {{GL_VERTEX_SHADER, kLineVertex, "line_vertex"},
                              {GL_GEOMETRY_SHADER, kLineGeometry, "line_geometry"},
                              {GL_FRAGMENT_SHADER, kStrokeFragment, "line_fragment"}};
  if (!BuildProgram(r.line, "line_program", line, 3, true)) return dropBuilt();
  const StageSource dot[] = {{GL_VERTEX_SHADER, kLineVertex, "dot_vertex"},
                             {GL_GEOMETRY_SHADER, kDotGeometry, "dot_geometry"},
                             {GL_FRAGMENT_SHADER, kStrokeFragment, "dot_fragment"}};
  if (!BuildProgram(r.dot, "dot_program", dot, 3, true)) return dropBuilt();
  // The fogless variants differ from line and dot only in the fragment stage, which skips the fog
  // term.
  const StageSource lineFogless[] = {{GL_VERTEX_SHADER, kLineVertex, "line_vertex"},
                                     {GL_GEOMETRY_SHADER, kLineGeometry, "line_geometry"},
                                     {GL_FRAGMENT_SHADER, kStrokeFoglessFragment, "line_fogless_fragment"}};
  if (!BuildProgram(r.lineFogless, "line_fogless_program", lineFogless, 3, true)) return dropBuilt();
  const StageSource dotFogless[] = {{GL_VERTEX_SHADER, kLineVertex, "dot_vertex"},
                                    {GL_GEOMETRY_SHADER, kDotGeometry, "dot_geometry"},
                                    {GL_FRAGMENT_SHADER, kStrokeFoglessFragment, "dot_fogless_fragment"}};
  if (!BuildProgram(r.dotFogless, "dot_fogless_program", dotFogless, 3, true)) return dropBuilt();

  // Fixed sampler units and the miter limit.
  glUseProgram(r.screen.id);
  // Uniform values live in the program object, so the sampler units and miter limit set once here
  // hold for every layer that shares the set.
  glUniform1i(r.screen.locations[kSTex0], 0);
  glUseProgram(r.composite.id);
  glUniform1i(r.composite.locations[kSTex0], 0);
  // The composite reads the picture from unit 0 and the glow from unit 1.
  glUniform1i(r.composite.locations[kSTex1], 1);
  glUseProgram(r.blur.id);
  glUniform1i(r.blur.locations[kSTex0], 0);
  glUseProgram(r.blurPaired.id);
  glUniform1i(r.blurPaired.locations[kSTex0], 0);
  glUseProgram(r.triangle.id);
  // Triangle units: 0 for the colour or packed map, 1 for the NAOR map, 2 for the shadow depth.
  glUniform1i(r.triangle.locations[kTTextureRgbh], 0);
  glUniform1i(r.triangle.locations[kTTextureNaor], 1);
  glUniform1i(r.triangle.locations[kTTextureShadow], 2);
  glUseProgram(r.line.id);
  // 0.75 makes the line stage drop the miter for turns sharper than about 138.6°, where the cosine
  // between directions falls below −0.75.
  glUniform1f(r.line.locations[kTMiterLimit], 0.75f);
  glUniform1i(r.line.locations[kTProfile], 0);
  glUseProgram(r.dot.id);
  glUniform1i(r.dot.locations[kTProfile], 0);
  glUseProgram(r.lineFogless.id);
  glUniform1f(r.lineFogless.locations[kTMiterLimit], 0.75f);
  glUniform1i(r.lineFogless.locations[kTProfile], 0);
  glUseProgram(r.dotFogless.id);
  glUniform1i(r.dotFogless.locations[kTProfile], 0);
  // Leaves no program bound.
  glUseProgram(0);

  // The label is attached only after everything succeeded, so a partly built set is never taken as
  // current.
  r.label = "VectorPrograms#" + std::to_string(++programSetSerial);
  for (const VectorProgram* p : {&r.screen, &r.composite, &r.blur, &r.blurPaired, &r.triangle, &r.line, &r.dot, &r.lineFogless, &r.dotFogless})
    glObjectLabel(GL_PROGRAM, p->id, static_cast<GLsizei>(r.label.size()), r.label.c_str());
  // The previous set's ids are overwritten without deletion, so programs made in another context
  // stay with that context.
  sharedPrograms = r;
  return true;
}

uint32_t VectorLineProfileTexture() {
  // Reused only when the current context holds it under our label.
  if (HasLabel(GL_TEXTURE, lineProfileTexture, lineProfileLabel)) return lineProfileTexture;
  // 16 KiB of pixels on the stack, white with the profile in alpha, so strokes take their colour
  // from the vertices.
  uint8_t pixels[64 * 64 * 4];
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      uint8_t* p = pixels + 4 * (y * 64 + x);
      p[0] = p[1] = p[2] = 255;
      p[3] = VectorLineProfileAlpha(x, y);
    }
  }
  // Saves the active unit's 2D binding and restores it afterwards, so creating the texture on
  // first use leaves a caller's binding untouched.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // Overwrites any old name without deleting it, since a name from another context means nothing
  // here.
  glGenTextures(1, &lineProfileTexture);
  glBindTexture(GL_TEXTURE_2D, lineProfileTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // A failed upload is only logged; the texture is still labelled and returned.
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    LogPrintf(GetLog(), "[VectorDisplay] opengl error in %s: %d\n", "glTexImage2D", static_cast<int>(error));
  }
  // Linear filtering with clamped edges, so coordinates 0 and 1 read the edge texels instead of
  // wrapping to the opposite side of the profile.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Uses the same serial as the program sets, so the label differs from every earlier one.
  lineProfileLabel = "VectorLineProfile#" + std::to_string(++programSetSerial);
  glObjectLabel(GL_TEXTURE, lineProfileTexture, static_cast<GLsizei>(lineProfileLabel.size()),
                lineProfileLabel.c_str());
  // Restores the binding saved above.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return lineProfileTexture;
}

void ReleaseVectorLineProfileTexture() {
  // Only where the name is ours: in another context it may stand for someone else's texture.
  if (IsGlContextAlive() && HasLabel(GL_TEXTURE, lineProfileTexture, lineProfileLabel))
    glDeleteTextures(1, &lineProfileTexture);
  // The name and label are forgotten even when nothing was deleted, so the next
  // VectorLineProfileTexture call makes a new texture.
  lineProfileTexture = 0;
  lineProfileLabel.clear();
}
