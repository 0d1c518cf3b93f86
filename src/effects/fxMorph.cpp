// Morph between two edge drawings.
#include "effects/fxMorph.h"

#include <algorithm>
#include <cmath>

#include "assets/SvgDrawing.h"
#include "core/LogConsole.h"
#include "display/VectorShape.h"
#include "gpu/RenderBuffer.h"
#include "model/Sequence.h"

void CollectMorphEdges(const VectorShape& node, MorphEdgeSet& out) {
  // Children are visited before the node's own strokes, so their points come first.
  for (const auto& child : node.children) CollectMorphEdges(*child, out);
  const rvTransform* t = node.EffectiveTransform();
  for (const auto& stroke : node.strokes) {
    const int32_t n = static_cast<int32_t>(stroke->points.size());
    // A one-point stroke adds its point and a flag but no edge.
    if (n < 1) continue;
    // Edges refer to points by their index in out, so they are offset past the points already
    // there.
    const int32_t base = static_cast<int32_t>(out.points.size());
    for (int32_t i = 0; i + 1 < n; ++i) out.edges.emplace_back(base + i, base + i + 1);
    for (int32_t i = 0; i < n; ++i) {
      out.points.emplace_back(TransformPoint(t, stroke->points[i]));
      // The flag marks each stroke's last point.
      out.flags.push_back(i == n - 1 ? 1 : 0);
    }
  }
}

// Every point is added, even one that no kept edge uses.
void LoadMorphEdges(const SvgEdgeDrawing& drawing, MorphEdgeSet& out) {
  const int32_t base = static_cast<int32_t>(out.points.size());
  for (const EdgePoint& p : drawing.points) {
    out.points.emplace_back(p.x, p.y);
    out.flags.push_back(p.end);
  }
  const int32_t count = static_cast<int32_t>(drawing.points.size());
  // Edges are limited both by edgeCount and by the records actually held.
  const int32_t n = std::min<int32_t>(drawing.edgeCount, static_cast<int32_t>(drawing.edges.size()));
  for (int32_t i = 0; i < n; ++i) {
    const EdgeRecord& e = drawing.edges[static_cast<size_t>(i)];
    // The ends are stored as floats. They are tested as floats below because a value like −0.5
    // would truncate to index 0.
    const int32_t a = static_cast<int32_t>(e.start), b = static_cast<int32_t>(e.end);
    // An unset end (-1) or an index past the points makes no edge.
    if (e.start < 0.0f || e.end < 0.0f || a >= count || b >= count) continue;
    out.edges.emplace_back(base + a, base + b);
  }
}

namespace {

glm::vec2 Centroid(const MorphEdgeSet& s) {
  glm::vec2 sum(0.0f);
  for (const auto& p : s.points) sum += p;
  // An empty set gives the zero vector rather than dividing by zero.
  return s.points.empty() ? sum : sum / static_cast<float>(s.points.size());
}

void Move(MorphEdgeSet& s, const glm::vec2& by) {
  for (auto& p : s.points) p += by;
}

// Lengths are compared squared, and the first of equal lengths wins. The set must have at least
// one edge, since edges[0] is read otherwise.
void SplitLongest(MorphEdgeSet& s) {
  size_t longest = 0;
  float best = -1.0f;
  for (size_t e = 0; e < s.edges.size(); ++e) {
    const glm::vec2 d = s.points[s.edges[e].y] - s.points[s.edges[e].x];
    const float l = glm::dot(d, d);
    if (l > best) {
      best = l;
      longest = e;
    }
  }
  const int32_t mid = static_cast<int32_t>(s.points.size());
  // The new midpoint is flagged 1, like a stroke end.
  s.points.push_back(s.Midpoint(longest));
  s.flags.push_back(1);
  const int32_t end = s.edges[longest].y;
  // The edge now ends at the midpoint, and the second half is inserted right after it, so edge
  // order still follows the stroke. For example, edge 2 from (0,0) to (4,0) becomes (0,0)–(2,0),
  // and edge 3 is (2,0)–(4,0); later edges move up by one.
  s.edges[longest].y = mid;
  s.edges.insert(s.edges.begin() + static_cast<std::ptrdiff_t>(longest) + 1, glm::ivec2(mid, end));
}

bool Close(const glm::vec2& a, const glm::vec2& b) {
  // Points count as equal within 0.000001 on each axis.
  return std::fabs(a.x - b.x) <= 0.000001f && std::fabs(a.y - b.y) <= 0.000001f;
}

// Compares end positions, not indices, so edges of different strokes that touch also count as
// connected.
bool ShareEnd(const MorphEdgeSet& s, int32_t e, int32_t f) {
  const glm::vec2 a0 = s.points[s.edges[e].x], a1 = s.points[s.edges[e].y];
  const glm::vec2 b0 = s.points[s.edges[f].x], b1 = s.points[s.edges[f].y];
  return Close(a0, b0) || Close(a0, b1) || Close(a1, b0) || Close(a1, b1);
}

}  // namespace

std::vector<MorphPair> PairMorphSegments(MorphEdgeSet& src, MorphEdgeSet& dst) {
  std::vector<MorphPair> pairs;
  // Either set empty gives no pairs, and both sets are left untouched.
  if (src.edges.empty() || dst.edges.empty()) return pairs;
  const int32_t e = static_cast<int32_t>(std::max(src.edges.size(), dst.edges.size()));
  const glm::vec2 cs = Centroid(src), cd = Centroid(dst);
  // Both sets are centred on their centroids, so nearness compares the shapes and not where they
  // sit; they are moved back at the end.
  Move(src, -cs);
  Move(dst, -cd);
  // With equal counts this picks dst and no split happens. After the loop both sets have e edges.
  MorphEdgeSet& fewer = src.edges.size() < dst.edges.size() ? src : dst;
  while (static_cast<int32_t>(fewer.edges.size()) < e) SplitLongest(fewer);

  std::vector<int32_t> order(e);
  std::vector<float> key(e);
  // Each key is the squared distance of a source midpoint from the centre, so the outermost edges
  // are paired first.
  for (int32_t i = 0; i < e; ++i) {
    order[i] = i;
    const glm::vec2 m = src.Midpoint(i);
    key[i] = glm::dot(m, m);
  }
  // Largest key first; equal keys keep their order.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return key[a] > key[b]; });

  // Indexed by source edge. Each pair call marks one source and one destination edge together, so
  // while a source edge is unpaired a free destination edge exists. Every entry ends filled.
  pairs.assign(e, MorphPair{0, 0, 0, 0});
  std::vector<uint8_t> srcPaired(e, 0), dstPaired(e, 0);
  auto pair = [&](int32_t s, int32_t d) {
    const int32_t a = src.edges[s].x, b = src.edges[s].y;
    const int32_t c = dst.edges[d].x, dd = dst.edges[d].y;
    const glm::vec2 ab = src.points[b] - src.points[a];
    const glm::vec2 cdv = dst.points[dd] - dst.points[c];
    // Opposing directions swap the destination ends so the segment does not cross over. For
    // example, source (0,0)→(1,0) with destination (5,1)→(4,1) has dot −1, so A goes to (4,1) and
    // B to (5,1).
    pairs[s] = glm::dot(cdv, ab) < 0.0f ? MorphPair{a, dd, b, c} : MorphPair{a, c, b, dd};
    srcPaired[s] = dstPaired[d] = 1;
  };
  // Walks from a fresh pair, stepping the source index by ds and the destination index by dd. It
  // stops at a bound, an edge already paired, or an edge not connected to the previous one.
  auto grow = [&](int32_t i, int32_t k, int32_t ds, int32_t dd) {
    int32_t ps = i, pd = k;
    for (;;) {
      const int32_t s = ps + ds, d = pd + dd;
      if (s < 0 || s >= e || d < 0 || d >= e || srcPaired[s] || dstPaired[d]) return;
      if (!ShareEnd(src, s, ps) || !ShareEnd(dst, d, pd)) return;
      pair(s, d);
      ps = s;
      pd = d;
    }
  };
  // The nearest free destination is found even for an edge already paired by grow, which the next
  // test then skips.
  for (const int32_t i : order) {
    const glm::vec2 m = src.Midpoint(i);
    int32_t k = -1;
    float best = 0.0f;
    for (int32_t d = 0; d < e; ++d) {
      if (dstPaired[d]) continue;
      const glm::vec2 v = dst.Midpoint(d) - m;
      const float dist = glm::dot(v, v);
      if (k < 0 || dist < best) {
        best = dist;
        k = d;
      }
    }
    if (k < 0 || srcPaired[i]) continue;
    pair(i, k);
    // The four walks follow the chain in both directions, each with the destination running the
    // same way or reversed.
    grow(i, k, 1, 1);
    grow(i, k, 1, -1);
    grow(i, k, -1, -1);
    grow(i, k, -1, 1);
  }
  Move(src, cs);
  Move(dst, cd);
  return pairs;
}

ClassDesc* fxMorph::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxMorph", &fxMorph::Create);
  return &desc;
}

fxBase* fxMorph::Create(ClassDesc* desc) { return CreateEffect<fxMorph>(desc); }

ClassDesc* fxMorph::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "Vector";
  desc->color = 0xff5ceaf4u;
  // Parameters are added only on the first call.
  if (!desc->params.empty()) return desc;
#define MORPH_FIELD(member) NOCTURN_FIELD_OFFSET(fxMorph, member)
  desc->AddParam(ParamBool, "FadeInMorph", MORPH_FIELD(FadeInMorph));
  desc->AddParam(ParamBool, "FadeInColor", MORPH_FIELD(FadeInColor));
  desc->AddParam(ParamBool, "FadeOutMorph", MORPH_FIELD(FadeOutMorph));
  desc->AddParam(ParamBool, "FadeOutColor", MORPH_FIELD(FadeOutColor));
  desc->AddParam(ParamFloat, "UserMorph", MORPH_FIELD(UserMorph))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamString, "Source/FX", MORPH_FIELD(SourceFx));
  desc->AddParam(ParamFilePath, "Source/SVG", MORPH_FIELD(SourceSvg))->SetFileFilter(".svg")->SetFileFolder("svg");
  desc->AddParam(ParamVec2, "Source/Pos", MORPH_FIELD(SourcePos))->SetRange(-100.0f, 100.0f);
  desc->AddParam(ParamFloat, "Source/Size", MORPH_FIELD(SourceSize))->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamFloat, "Source/Rot", MORPH_FIELD(SourceRot));
  desc->AddParam(ParamBool, "Source/CenterSVG", MORPH_FIELD(SourceCenterSvg));
  desc->AddParam(ParamString, "Destination/FX", MORPH_FIELD(DestinationFx));
  desc->AddParam(ParamFilePath, "Destination/SVG", MORPH_FIELD(DestinationSvg))
      ->SetFileFilter(".svg")
      ->SetFileFolder("svg");
  desc->AddParam(ParamVec2, "Destination/Pos", MORPH_FIELD(DestinationPos))->SetRange(-100.0f, 100.0f);
  desc->AddParam(ParamFloat, "Destination/Size", MORPH_FIELD(DestinationSize))->SetRange(0.0f, 10.0f);
  desc->AddParam(ParamFloat, "Destination/Rot", MORPH_FIELD(DestinationRot));
  desc->AddParam(ParamBool, "Destination/CenterSVG", MORPH_FIELD(DestinationCenterSvg));
  desc->AddParam(ParamFloat, "Style/Thickness", MORPH_FIELD(Thickness))->SetRange(0.0f, 5.0f);
  desc->AddParam(ParamColorAlpha, "Style/Color", MORPH_FIELD(Color));
#undef MORPH_FIELD
  return desc;
}

fxMorph::~fxMorph() {
  source.Clear();
  destination.Clear();
}

bool fxMorph::BuildSide(const std::string& fxName, const std::string& svg, bool center, float size,
                        const glm::vec2& pos, MorphEdgeSet& set, glm::vec2& offset, glm::vec2& scale) {
  // A named effect is looked up in the owning sequence first.
  if (!fxName.empty() && ownerSequence) {
    auto* fx = dynamic_cast<fxBase*>(ownerSequence->FindFx(fxName));
    if (fx) {
      set.Clear();
      offset = glm::vec2(0.0f);
      // This stored scale makes DrawMorph's relative scale equal to the side's Size, and the
      // offset of 0 makes Pos a plain move.
      scale = glm::vec2(0.1f, -0.1f);
      // The shape is taken at the effect item's end time, its frame count + 1 over the frame rate,
      // or at 0 without an item.
      const float end =
          fx->item ? static_cast<float>(fx->item->FrameEnd - fx->item->FrameStart + 1) / FramesPerSecond : 0.0f;
      VectorShape* root = fx->GetTransformAtTime(end);
      if (root) CollectMorphEdges(*root, set);
      // An effect that yields no edges falls back to the drawing file.
      if (!set.edges.empty()) return true;
    }
  }
  // No effect gives the side: its drawing file, flattened into edges by the edge drawing.
  set.Clear();
  SvgEdgeDrawing drawing;
  if (drawing.Open(svg) < 0) {
    LogPrintf(GetLog(), "[fxMorph] \"%s\": no edges from effect \"%s\" nor from SVG \"%s\"\n", Name.c_str(),
              fxName.c_str(), svg.c_str());
    return false;
  }
  LoadMorphEdges(drawing, set);
  drawing.Free();
  // Centring happens before scaling, on the raw drawing coordinates.
  if (center) Move(set, -Centroid(set));
  scale = glm::vec2(0.1f * size, -0.1f * size);
  // The points are stored already scaled by 0.1 × size with y negated, and moved by pos. Storing
  // pos as the offset keeps DrawMorph's scale at 1 and its move at 0 until Size or Pos change. For
  // example, stored at Size 2, a later Size of 3 scales by 1.5.
  for (glm::vec2& p : set.points) p = p * scale + pos;
  offset = pos;
  return true;
}

void fxMorph::OnStartDemo() {
  // Clearing first means a side that fails leaves nothing to draw.
  pairs.clear();
  if (!BuildSide(SourceFx, SourceSvg, SourceCenterSvg, SourceSize, SourcePos, source, sourceOffset, sourceScale))
    return;
  if (!BuildSide(DestinationFx, DestinationSvg, DestinationCenterSvg, DestinationSize, DestinationPos, destination,
                 destinationOffset, destinationScale))
    return;
  pairs = PairMorphSegments(source, destination);
}

void fxMorph::OnEndDemo() {
  source.Clear();
  destination.Clear();
  pairs.clear();
}

void fxMorph::OnUpdate() {
  VectorDisplay* d = CurrentVectorDisplay();
  if (!d) return;
  const float fade = GetFade();
  // FadeIn and FadeOut are frame counts, turned into seconds for comparison with localTime.
  const bool inFadeIn = FadeIn != 0 && localTime < static_cast<float>(FadeIn) / FramesPerSecond;
  const bool inFadeOut =
      FadeOut != 0 &&
      localTime > static_cast<float>((item ? item->FrameEnd - item->FrameStart : 0) - FadeOut) / FramesPerSecond;
  const float c = ((inFadeIn && FadeInColor) || (inFadeOut && FadeOutColor)) ? fade : 1.0f;
  d->params.penColor = glm::vec4(glm::vec3(Color) * c, 1.0f);
  // A negative thickness draws at 0.5.
  d->params.penWidth = Thickness < 0.0f ? 0.5f : Thickness;
  // The fade is eased by smoothstep: fade 0.5 gives 0.5 and 0.25 gives 0.15625, times UserMorph.
  const float m = ((inFadeIn && FadeInMorph) || (inFadeOut && FadeOutMorph))
                      ? (3.0f - 2.0f * fade) * fade * fade * UserMorph
                      : UserMorph;
  DrawMorph(m);
}

void fxMorph::DrawMorph(float m) {
  VectorDisplay* d = CurrentVectorDisplay();
  if (!d || pairs.empty()) return;
  const float t = std::clamp(m, 0.0f, 1.0f);
  // A stored scale of 0 (a side of size 0) gives a relative scale of 0 instead of 0/0.
  auto relative = [](float size, glm::vec2 stored) {
    const glm::vec2 want(0.1f * size, -0.1f * size);
    return glm::vec2(stored.x != 0.0f ? want.x / stored.x : 0.0f, stored.y != 0.0f ? want.y / stored.y : 0.0f);
  };
  const glm::vec2 ss = relative(SourceSize, sourceScale), ds = relative(DestinationSize, destinationScale);
  const float sr = glm::radians(SourceRot), dr = glm::radians(DestinationRot);
  // The move is how far Pos has gone from where the points were stored.
  const glm::vec2 st = SourcePos - sourceOffset, dt = DestinationPos - destinationOffset;
  // Scales about the origin, rotates counter-clockwise by angle, then moves.
  auto place = [](glm::vec2 p, glm::vec2 scale, float angle, glm::vec2 move) {
    p *= scale;
    const float c = std::cos(angle), s = std::sin(angle);
    return glm::vec2(c * p.x - s * p.y, s * p.x + c * p.y) + move;
  };
  for (const MorphPair& p : pairs) {
    const glm::vec2 a = place(source.points[p.a], ss, sr, st);
    const glm::vec2 b = place(source.points[p.b], ss, sr, st);
    const glm::vec2 c = place(destination.points[p.c], ds, dr, dt);
    const glm::vec2 e = place(destination.points[p.d], ds, dr, dt);
    // Each end moves straight from its source point to its paired destination point. t = 0 gives
    // the source and 1 the destination.
    const glm::vec2 from = a + (c - a) * t, to = b + (e - b) * t;
    d->MoveTo(from.x, from.y, 0.0f);
    d->LineTo(to.x, to.y, 0.0f);
    // Every pair is its own stroke.
    d->EndStroke();
  }
}
