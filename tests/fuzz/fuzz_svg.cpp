// libFuzzer harness of the SVG reader: the input is parsed as a document (from an exact-size copy,
// so any read past the text is caught), and every path's point count must match its layout, every
// gradient's stops must be in order, and the triangulation and enclosing circle of the points must
// come back whole.
#include "FuzzTarget.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/SvgParser.h"
#include "support/enclosingcircle/EnclosingCircle.h"
#include "support/triangulate/Triangulate.h"

namespace {

void CheckPaint(const SvgPaint& paint) {
  if (paint.type != SVG_PAINT_LINEAR_GRADIENT && paint.type != SVG_PAINT_RADIAL_GRADIENT) return;
  const SvgGradient* g = paint.gradient;
  if (g == nullptr || g->nstops <= 0) std::abort();
  for (int32_t i = 1; i < g->nstops; ++i)
    if (g->stops[i].offset < g->stops[i - 1].offset) std::abort();
}

}  // namespace

NOCTURN_FUZZ_TARGET(svg) {
  char* text = static_cast<char*>(std::malloc(size + 1));
  if (text == nullptr) return 0;
  std::memcpy(text, data, size);
  text[size] = '\0';
  SvgImage* image = SvgParse(text, 96.0f);
  std::free(text);
  if (image == nullptr) std::abort();
  std::vector<double> xy;
  for (const SvgShape* s = image->shapes; s != nullptr; s = s->next) {
    if (s->id[63] != '\0' || s->className[19] != '\0') std::abort();
    CheckPaint(s->fill);
    CheckPaint(s->stroke);
    for (const SvgPath* p = s->paths; p != nullptr; p = p->next) {
      if (p->npts < 0 || (p->npts > 1 && (p->npts - 1) % 3 != 0)) std::abort();
      std::vector<triangulate::Point> ring;
      for (int32_t i = 0; i < p->npts; ++i) {
        xy.push_back(p->pts[i * 2]);
        xy.push_back(p->pts[i * 2 + 1]);
        ring.push_back({p->pts[i * 2], p->pts[i * 2 + 1]});
      }
      if (ring.size() <= 2000) {
        const std::vector<uint16_t> idx = triangulate::Triangulate({ring});
        if (idx.size() % 3 != 0) std::abort();
        for (uint16_t i : idx)
          if (i >= ring.size()) std::abort();
      }
    }
  }
  if (xy.size() <= 20000) {
    const enclosing::Circle c = enclosing::SmallestEnclosingCircle(xy.data(), xy.size() / 2);
    if (c.radius < 0.0) std::abort();
  }
  SvgDelete(image);
  return 0;
}
