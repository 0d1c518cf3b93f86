// Ear clipping over a doubly linked vertex ring. Holes are joined to the outer ring by a bridge
// (two coincident edges) from each hole's rightmost vertex to a visible outer vertex, holes taken
// rightmost first, so the result is one simple ring that clipping can consume.
#include "support/triangulate/Triangulate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace triangulate {
namespace {

struct Node {
  uint32_t index;
  double x, y;
  Node* prev;
  Node* next;
  bool reflex;  // interior angle of 180 degrees or more: the only vertices that can spoil an ear
};

double Cross(const Node* a, const Node* b, const Node* c) {
  return (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
}

bool Equal(const Node* a, const Node* b) { return a->x == b->x && a->y == b->y; }

// Inside or on the border of the counter-clockwise triangle a, b, c.
bool InTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
  const double d1 = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  const double d2 = (cx - bx) * (py - by) - (cy - by) * (px - bx);
  const double d3 = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
  return d1 >= 0 && d2 >= 0 && d3 >= 0;
}

double SignedArea(const std::vector<Point>& ring) {
  double a = 0.0;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
    a += (ring[j].x - ring[i].x) * (ring[i].y + ring[j].y);
  return a;  // positive: counter-clockwise in a y-up frame
}

class Clipper {
 public:
  explicit Clipper(size_t reserve) { pool_.reserve(reserve * 2 + 16); }

  // A ring as a circular list, in the wanted winding; null for an empty ring.
  Node* Ring(const std::vector<Point>& ring, uint32_t first, bool counterClockwise) {
    if (ring.empty()) return nullptr;
    const bool isCcw = SignedArea(ring) > 0;
    Node* last = nullptr;
    const size_t n = ring.size();
    for (size_t k = 0; k < n; ++k) {
      const size_t i = (isCcw == counterClockwise) ? k : n - 1 - k;
      last = Insert(first + static_cast<uint32_t>(i), ring[i].x, ring[i].y, last);
    }
    return RemoveDuplicates(last);
  }

  Node* Insert(uint32_t index, double x, double y, Node* last) {
    pool_.push_back(Node{index, x, y, nullptr, nullptr, false});
    Node* p = &pool_.back();
    if (last == nullptr) {
      p->prev = p;
      p->next = p;
    } else {
      p->next = last->next;
      p->prev = last;
      last->next->prev = p;
      last->next = p;
    }
    return p;
  }

  static void Remove(Node* p) {
    p->next->prev = p->prev;
    p->prev->next = p->next;
  }

  // Drops repeated consecutive points; returns a node of the ring or null when it collapsed.
  static Node* RemoveDuplicates(Node* start) {
    if (start == nullptr) return nullptr;
    Node* p = start;
    bool again;
    do {
      again = false;
      if (p->next != p && Equal(p, p->next)) {
        Node* dead = p->next;
        Remove(dead);
        if (dead == start) start = p;
        again = true;
      } else {
        p = p->next;
      }
    } while (again || p != start);
    return start;
  }

  // Joins the hole (rightmost vertex first) into the outer ring.
  bool Bridge(Node* hole, Node* outer) {
    // The hole's rightmost vertex m.
    Node* m = hole;
    Node* p = hole;
    do {
      if (p->x > m->x || (p->x == m->x && p->y < m->y)) m = p;
      p = p->next;
    } while (p != hole);
    // Nearest outer edge hit by the ray from m towards +x.
    double qx = -std::numeric_limits<double>::infinity();
    Node* candidate = nullptr;
    p = outer;
    do {
      const Node* a = p;
      const Node* b = p->next;
      if ((m->y <= a->y && m->y >= b->y) || (m->y >= a->y && m->y <= b->y)) {
        if (a->y != b->y) {
          const double x = a->x + (m->y - a->y) * (b->x - a->x) / (b->y - a->y);
          if (x >= m->x && (candidate == nullptr || x < qx)) {
            qx = x;
            candidate = a->x > b->x ? p : p->next;
            if (x == m->x) break;
          }
        } else if (m->y == a->y && std::min(a->x, b->x) >= m->x) {
          const double x = std::min(a->x, b->x);
          if (candidate == nullptr || x < qx) {
            qx = x;
            candidate = a->x < b->x ? p : p->next;
          }
        }
      }
      p = p->next;
    } while (p != outer);
    if (candidate == nullptr) return false;
    // A reflex outer vertex inside the triangle (m, hit, candidate) may block the view; take the one
    // with the smallest angle to the ray instead.
    if (qx != m->x) {
      Node* best = candidate;
      double bestTan = std::numeric_limits<double>::infinity();
      const double hx = qx, hy = m->y;
      p = outer;
      do {
        if (p != candidate && p->x >= m->x && p->x <= candidate->x) {
          const bool inside = m->y < candidate->y
                                  ? InTriangle(m->x, m->y, hx, hy, candidate->x, candidate->y, p->x, p->y)
                                  : InTriangle(candidate->x, candidate->y, hx, hy, m->x, m->y, p->x, p->y);
          if (inside) {
            const double tanv = std::fabs(p->y - m->y) / std::max(p->x - m->x, 1e-300);
            if (tanv < bestTan || (tanv == bestTan && p->x > best->x)) {
              bestTan = tanv;
              best = p;
            }
          }
        }
        p = p->next;
      } while (p != outer);
      candidate = best;
    }
    // Splice: candidate -> m ... (hole) ... m' -> candidate' -> rest of outer.
    Node* m2 = Insert(m->index, m->x, m->y, nullptr);
    Node* c2 = Insert(candidate->index, candidate->x, candidate->y, nullptr);
    Node* cNext = candidate->next;
    Node* mPrev = m->prev;
    candidate->next = m;
    m->prev = candidate;
    c2->next = cNext;
    cNext->prev = c2;
    m2->next = c2;
    c2->prev = m2;
    mPrev->next = m2;
    m2->prev = mPrev;
    return true;
  }

  bool IsEar(Node* ear) const {
    const Node* a = ear->prev;
    const Node* b = ear;
    const Node* c = ear->next;
    if (Cross(a, b, c) <= 0) return false;  // reflex or flat
    if (reflexCount_ == 0) return true;
    for (const Node* p = c->next; p != a; p = p->next) {
      if (!p->reflex || Equal(p, a) || Equal(p, b) || Equal(p, c)) continue;
      if (InTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y)) return false;
    }
    return true;
  }

  void SetReflex(Node* p) {
    const bool r = Cross(p->prev, p, p->next) <= 0;
    if (r != p->reflex) reflexCount_ += r ? 1 : -1;
    p->reflex = r;
  }
  // Takes a vertex out and refreshes its neighbours' angles.
  void Cut(Node* p) {
    if (p->reflex) --reflexCount_;
    p->reflex = false;
    Remove(p);
    SetReflex(p->prev);
    SetReflex(p->next);
  }

  template <typename Index>
  void Clip(Node* ear, std::vector<Index>& out) {
    if (ear == nullptr) return;
    reflexCount_ = 0;
    Node* q = ear;
    do {
      q->reflex = false;
      SetReflex(q);
      q = q->next;
    } while (q != ear);
    int stage = 0;
    Node* stop = ear;
    while (ear->prev != ear->next) {
      Node* prev = ear->prev;
      Node* next = ear->next;
      bool cut = false;
      if (stage == 0) {
        cut = IsEar(ear);
      } else if (stage == 1) {
        // Flat or doubled-back vertices add no area: drop them without a triangle.
        if (Cross(prev, ear, next) == 0 || Equal(prev, next)) {
          Cut(ear);
          ear = next;
          stop = next;
          continue;
        }
      } else {
        cut = true;  // last resort on self-touching rings: clip the convex ones anyway
        if (Cross(prev, ear, next) < 0) cut = false;
        if (stage >= 3) cut = true;
      }
      if (cut) {
        out.push_back(static_cast<Index>(prev->index));
        out.push_back(static_cast<Index>(ear->index));
        out.push_back(static_cast<Index>(next->index));
        Cut(ear);
        ear = next->next;
        stop = next->next;
        stage = 0;
        continue;
      }
      ear = next;
      if (ear == stop) ++stage;
    }
  }

 private:
  std::vector<Node> pool_;  // reserved up front: nodes never move
  int64_t reflexCount_ = 0;
};

template <typename Index>
std::vector<Index> Run(const std::vector<std::vector<Point>>& rings, size_t maxVertices) {
  std::vector<Index> out;
  if (rings.empty() || rings[0].size() < 3) return out;
  size_t total = 0;
  for (const auto& r : rings) total += r.size();
  if (total > maxVertices) return out;
  for (const auto& r : rings)
    for (const Point& p : r)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return out;
  Clipper clipper(total + 2 * rings.size());
  Node* outer = clipper.Ring(rings[0], 0, true);
  if (outer == nullptr || outer->next == outer->prev) return out;
  std::vector<Node*> holes;
  uint32_t first = static_cast<uint32_t>(rings[0].size());
  for (size_t i = 1; i < rings.size(); ++i) {
    Node* h = clipper.Ring(rings[i], first, false);
    first += static_cast<uint32_t>(rings[i].size());
    if (h != nullptr && h->next != h->prev) holes.push_back(h);
  }
  // Rightmost holes first, so earlier bridges never cross later holes.
  auto rightmost = [](Node* h) {
    double x = h->x;
    for (Node* p = h->next; p != h; p = p->next) x = std::max(x, p->x);
    return x;
  };
  std::sort(holes.begin(), holes.end(), [&](Node* a, Node* b) { return rightmost(a) > rightmost(b); });
  for (Node* h : holes) clipper.Bridge(h, outer);
  out.reserve(total * 3);
  clipper.Clip(outer, out);
  return out;
}

}  // namespace

std::vector<uint16_t> Triangulate(const std::vector<std::vector<Point>>& rings) { return Run<uint16_t>(rings, 65536); }

std::vector<uint32_t> Triangulate32(const std::vector<std::vector<Point>>& rings) {
  return Run<uint32_t>(rings, std::numeric_limits<uint32_t>::max() / 2);
}

}  // namespace triangulate
