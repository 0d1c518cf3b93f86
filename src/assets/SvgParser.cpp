// The SVG reader. Every geometry becomes cubic segments at load time; the attribute stack carries
// inherited paint, transform, id and class down the element tree.
#include "assets/SvgParser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/DataArchive.h"

namespace {

// Distance of a quarter-circle cubic's control points from their end points, as a fraction of the
// radius; ParseRect places its rounded-corner controls with it.
constexpr int kMaxAttr = 128;
constexpr float kPi = 3.14159265358979f;
constexpr float kKappa90 = 0.5522847493f;

enum Units { kUser = 0, kPx, kPt, kPc, kMm, kCm, kIn, kPercent, kEm, kEx };

// A length kept together with its unit, so that gradient coordinates can be resolved later against
// a shape's box or the view; kUser and kPx both count as plain pixels.
struct Coordinate {
  float value = 0.0f;
  int32_t units = kUser;
};

// One level of the inherited-state stack. PushAttr copies the parent record, so every field starts
// as the parent's value and an element's attributes overwrite only what they name; xform maps the
// element's own coordinates into document space.
struct Attrib {
  char id[64];
  char className[20];
  float xform[6];
  // Colours are packed with red in the low byte (see Rgb); the alpha byte is added only when a
  // paint is resolved.
  uint32_t fillColor;
  uint32_t strokeColor;
  float opacity;
  float fillOpacity;
  float strokeOpacity;
  char fillGradient[64];
  char strokeGradient[64];
  float strokeWidth;
  float strokeDashOffset;
  float strokeDashArray[8];
  int32_t strokeDashCount;
  int8_t strokeLineJoin;
  int8_t strokeLineCap;
  float miterLimit;
  int8_t fillRule;
  float fontSize;
  uint32_t stopColor;
  float stopOpacity;
  float stopOffset;
  int8_t hasFill;  // 0 none, 1 colour, 2 gradient
  int8_t hasStroke;
  int8_t visible;
};

// A gradient definition as read, before any shape uses it. Coordinates stay unresolved because
// objectBoundingBox units need the box of the shape that refers to it; definitions form a singly
// linked list with the newest first.
struct GradientData {
  char id[64] = {};
  // The id after the "#" of xlink:href; CreateGradient follows it to borrow stops from another
  // definition.
  char ref[64] = {};
  int8_t type = SVG_PAINT_LINEAR_GRADIENT;
  Coordinate c[5];  // linear x1 y1 x2 y2; radial cx cy r fx fy
  int8_t spread = 0;
  int8_t units = 1;  // 1 object bounding box, 0 user space
  float xform[6] = {1, 0, 0, 1, 0, 0};
  std::vector<SvgGradientStop> stops;
  GradientData* next = nullptr;
};

// All state of one parse. attrHead indexes the top of the attribute stack, pts and npts hold the
// sub-path being built, plist the finished paths of the current element until AddShape hands them
// to a shape, and shapesTail lets shapes be appended in document order.
struct Parser {
  Attrib attr[kMaxAttr];
  int attrHead = 0;
  // The vector only grows (see AddPoint) and is reused between paths; npts, not the vector size,
  // is the number of valid points.
  std::vector<float> pts;  // x, y pairs of the sub-path being built
  int npts = 0;
  SvgPath* plist = nullptr;
  SvgImage* image = nullptr;
  SvgShape* shapesTail = nullptr;
  GradientData* gradients = nullptr;
  // The viewBox; all zero until an svg element sets it, and ScaleToViewbox fills zero extents from
  // width and height or from the drawn content.
  float viewMinx = 0, viewMiny = 0, viewWidth = 0, viewHeight = 0;
  // alignX and alignY: 0 min, 1 mid, 2 max; alignType: 0 scales each axis on its own, 1 meet
  // (smaller scale), 2 slice (larger scale), as ScaleToViewbox uses them.
  int alignX = 0, alignY = 0, alignType = 0;
  float dpi = 96.0f;
  bool defsFlag = false;
  int overflow = 0;  // groups opened beyond the stack: their attributes are ignored, their ends too
};

// ---- small helpers ----

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies at most size - 1 characters and terminates.
void CopyCut(char* dst, const char* src, size_t size) {
  size_t n = 0;
  while (n + 1 < size && src[n] != '\0') {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = '\0';
}

// Transforms are six floats [a b c d e f] with x' = a x + c y + e and y' = b x + d y + f, as
// XformPoint applies them.
void XformIdentity(float* t) {
  t[0] = 1;
  t[1] = 0;
  t[2] = 0;
  t[3] = 1;
  t[4] = 0;
  t[5] = 0;
}
void XformTranslation(float* t, float tx, float ty) {
  XformIdentity(t);
  t[4] = tx;
  t[5] = ty;
}
void XformScale(float* t, float sx, float sy) {
  XformIdentity(t);
  t[0] = sx;
  t[3] = sy;
}
// t = t then s (a point goes through t first).
void XformMultiply(float* t, const float* s) {
  // Temporaries hold the new a, c and e because t[0], t[2] and t[4] are still read for t[1], t[3]
  // and t[5]. Example: translate(10,0) then scale(2) gives e = 10 * 2 = 20, so the point (1,0)
  // lands at (22,0).
  const float t0 = t[0] * s[0] + t[1] * s[2];
  const float t2 = t[2] * s[0] + t[3] * s[2];
  const float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
  t[1] = t[0] * s[1] + t[1] * s[3];
  t[3] = t[2] * s[1] + t[3] * s[3];
  t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
  t[0] = t0;
  t[2] = t2;
  t[4] = t4;
}
void XformInverse(float* inv, const float* t) {
  // The determinant is taken in double; within 1e-6 of zero the transform counts as singular and
  // the identity is returned in place of an inverse, so callers get an unchanged mapping rather
  // than a division by zero.
  const double det = static_cast<double>(t[0]) * t[3] - static_cast<double>(t[2]) * t[1];
  if (det > -1e-6 && det < 1e-6) {
    XformIdentity(inv);
    return;
  }
  const double invdet = 1.0 / det;
  inv[0] = static_cast<float>(t[3] * invdet);
  inv[2] = static_cast<float>(-t[2] * invdet);
  inv[4] = static_cast<float>((static_cast<double>(t[2]) * t[5] - static_cast<double>(t[3]) * t[4]) * invdet);
  inv[1] = static_cast<float>(-t[1] * invdet);
  inv[3] = static_cast<float>(t[0] * invdet);
  inv[5] = static_cast<float>((static_cast<double>(t[1]) * t[4] - static_cast<double>(t[0]) * t[5]) * invdet);
}
// t = s then t.
void XformPremultiply(float* t, const float* s) {
  // Works on a copy of s because XformMultiply writes into its first argument; the product then
  // replaces t. Example: t = translate(10,0) and s = scale(2) send (1,0) first to (2,0), then to
  // (12,0).
  float s2[6];
  std::memcpy(s2, s, sizeof(s2));
  XformMultiply(s2, t);
  std::memcpy(t, s2, sizeof(s2));
}
void XformPoint(float* dx, float* dy, float x, float y, const float* t) {
  *dx = x * t[0] + y * t[2] + t[4];
  *dy = x * t[1] + y * t[3] + t[5];
}
void XformVec(float* dx, float* dy, float x, float y, const float* t) {
  *dx = x * t[0] + y * t[2];
  *dy = x * t[1] + y * t[3];
}

Attrib* GetAttr(Parser* p) { return &p->attr[p->attrHead]; }

bool PushAttr(Parser* p) {
  // The top record is copied, so a child inherits paint, transform, id and class; false when the
  // stack is full, which leaves the top where it is for the caller to handle.
  if (p->attrHead >= kMaxAttr - 1) return false;
  p->attrHead++;
  std::memcpy(&p->attr[p->attrHead], &p->attr[p->attrHead - 1], sizeof(Attrib));
  return true;
}
void PopAttr(Parser* p) {
  // The root record is never popped, so an unmatched closing tag cannot move the head below zero.
  if (p->attrHead > 0) p->attrHead--;
}

void InitRootAttr(Attrib* a) {
  // Zeroing gives the remaining defaults: black fill colour, no stroke, no dashes, no gradient
  // ids, empty id and class, butt caps, miter joins, nonzero fill rule and a font size of 0, so em
  // and ex lengths resolve to 0 until font-size is set.
  std::memset(a, 0, sizeof(Attrib));
  XformIdentity(a->xform);
  a->opacity = 1;
  a->fillOpacity = 1;
  a->strokeOpacity = 1;
  a->stopOpacity = 1;
  a->strokeWidth = 1;
  a->miterLimit = 4;
  a->hasFill = 1;
  a->visible = 1;
}

// ---- numbers, coordinates ----

// Copies a number's characters (at most size - 1) from s; returns the position after them.
const char* ParseNumber(const char* s, char* it, int size) {
  // put drops characters once size - 1 are stored while s still advances over them, so an
  // over-long number is read past as one item with its text cut.
  const int last = size - 1;
  int i = 0;
  auto put = [&](char c) {
    if (i < last) it[i++] = c;
  };
  if (*s == '-' || *s == '+') put(*s++);
  while (IsDigit(*s)) put(*s++);
  if (*s == '.') {
    put(*s++);
    while (IsDigit(*s)) put(*s++);
  }
  // An exponent, unless the "e" begins a unit ("em", "ex").
  if ((*s == 'e' || *s == 'E') && (s[1] != 'm' && s[1] != 'x')) {
    const char* e = s + 1;
    if (*e == '-' || *e == '+') ++e;
    // The e is taken only when a digit follows it, after an optional sign, so "2e" or "3e-" ends
    // the number before the e. Example: "1.5e-3px" copies "1.5e-3" and returns at "px".
    if (IsDigit(*e)) {
      put(*s++);
      if (*s == '-' || *s == '+') put(*s++);
      while (IsDigit(*s)) put(*s++);
    }
  }
  it[i] = '\0';
  return s;
}

// The value of a number text: integer + fraction, times 10^exponent, with the sign. Bounded so that
// absurd exponents give infinities rather than undefined behaviour.
double NumberValue(const char* s) {
  double sign = 1.0;
  if (*s == '+') {
    ++s;
  } else if (*s == '-') {
    sign = -1.0;
    ++s;
  }
  double intPart = 0.0, fracPart = 0.0;
  bool hasInt = false, hasFrac = false;
  while (IsDigit(*s)) {
    intPart = intPart * 10.0 + (*s - '0');
    hasInt = true;
    ++s;
  }
  if (*s == '.') {
    ++s;
    double scale = 1.0;
    while (IsDigit(*s)) {
      // Fraction digits past about 300 no longer change fracPart or scale, so scale stays finite
      // and the division below stays defined.
      if (scale < 1e300) {
        fracPart = fracPart * 10.0 + (*s - '0');
        scale *= 10.0;
      }
      hasFrac = true;
      ++s;
    }
    fracPart /= scale;
  }
  // A text with no digits, such as "-" or ".", reads as 0.
  if (!hasInt && !hasFrac) return 0.0;
  double res = intPart + fracPart;
  if (*s == 'e' || *s == 'E') {
    ++s;
    int esign = 1;
    if (*s == '+') {
      ++s;
    } else if (*s == '-') {
      esign = -1;
      ++s;
    }
    int exp = 0;
    while (IsDigit(*s)) {
      // The exponent stops growing past 10000, so the int cannot overflow and pow gives infinity
      // or 0 instead. Example: "1e400" yields infinity, which Atof keeps as a float infinity.
      if (exp < 10000) exp = exp * 10 + (*s - '0');
      ++s;
    }
    res *= std::pow(10.0, static_cast<double>(esign * exp));
  }
  return res * sign;
}

float Atof(const char* s) { return static_cast<float>(NumberValue(s)); }

// Only the first two characters are looked at, so "pxx" still counts as px; any other text, an
// empty one included, means user units.
int ParseUnits(const char* u) {
  if (u[0] == 'p' && u[1] == 'x') return kPx;
  if (u[0] == 'p' && u[1] == 't') return kPt;
  if (u[0] == 'p' && u[1] == 'c') return kPc;
  if (u[0] == 'm' && u[1] == 'm') return kMm;
  if (u[0] == 'c' && u[1] == 'm') return kCm;
  if (u[0] == 'i' && u[1] == 'n') return kIn;
  if (u[0] == '%') return kPercent;
  if (u[0] == 'e' && u[1] == 'm') return kEm;
  if (u[0] == 'e' && u[1] == 'x') return kEx;
  return kUser;
}

// Skips leading space, reads the number and takes the characters right after it as the unit: "
// 12.5mm" gives 12.5 with kMm.
Coordinate ParseCoordinateRaw(const char* str) {
  Coordinate c;
  char buf[64];
  while (IsSpace(*str)) ++str;
  const char* after = ParseNumber(str, buf, 64);
  c.value = Atof(buf);
  c.units = ParseUnits(after);
  return c;
}

// Absolute units go through the dots per inch given to SvgParse: at 96 dpi, 72pt and 25.4mm both
// give 96 pixels. A percentage is orig plus that share of length, so "50%" with orig 10 and length
// 200 gives 110; em uses the current font size, ex 0.52 of it.
float ConvertToPixels(Parser* p, Coordinate c, float orig, float length) {
  const Attrib* attr = GetAttr(p);
  switch (c.units) {
    case kUser:
    case kPx:
      return c.value;
    case kPt:
      return c.value / 72.0f * p->dpi;
    case kPc:
      return c.value / 6.0f * p->dpi;
    case kMm:
      return c.value / 25.4f * p->dpi;
    case kCm:
      return c.value / 2.54f * p->dpi;
    case kIn:
      return c.value * p->dpi;
    case kEm:
      return c.value * attr->fontSize;
    case kEx:
      return c.value * attr->fontSize * 0.52f;
    case kPercent:
      return orig + c.value / 100.0f * length;
    default:
      return c.value;
  }
}

float ActualOrigX(Parser* p) { return p->viewMinx; }
float ActualOrigY(Parser* p) { return p->viewMiny; }
float ActualWidth(Parser* p) { return p->viewWidth; }
float ActualHeight(Parser* p) { return p->viewHeight; }
// The reference for percentages that are neither horizontal nor vertical: the view's diagonal
// divided by the square root of two. Example: a 300 by 400 view gives 500 / 1.414, about 353.6.
float ActualLength(Parser* p) {
  const float w = ActualWidth(p), h = ActualHeight(p);
  return std::sqrt(w * w + h * h) / 1.4142135f;
}

float ParseCoordinate(Parser* p, const char* str, float orig, float length) {
  return ConvertToPixels(p, ParseCoordinateRaw(str), orig, length);
}

// ---- colours ----

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// -1 marks a character that is not a hex digit; ParseColorHex turns it into 0.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint32_t ParseColorHex(const char* str) {
  ++str;  // '#'
  // The digits run to the first space or the end; only runs of exactly 3 or 6 give a colour, any
  // other length gives 0, black. The short form repeats each digit: "#f80" gives components 255,
  // 136 and 0.
  int n = 0;
  while (str[n] != '\0' && !IsSpace(str[n])) ++n;
  int v[6];
  if (n != 6 && n != 3) return 0;
  for (int i = 0; i < n; ++i) {
    v[i] = HexValue(str[i]);
    if (v[i] < 0) v[i] = 0;
  }
  if (n == 6) return Rgb(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
  return Rgb(v[0] * 17, v[1] * 17, v[2] * 17);
}

// An integer with an optional sign; clamped while reading so that long digit runs cannot overflow.
const char* ParseInt(const char* s, long* out) {
  long sign = 1;
  if (*s == '-') {
    sign = -1;
    ++s;
  } else if (*s == '+') {
    ++s;
  }
  long v = 0;
  while (IsDigit(*s)) {
    // Once the value reaches 100000 further digits are skipped, so the result stays below one
    // million and the multiplication by 255 in ParseColorRgb fits in a long.
    if (v < 100000) v = v * 10 + (*s - '0');
    ++s;
  }
  *out = v * sign;
  return s;
}

bool IsRgbSeparator(char c) { return c == '%' || c == ',' || c == ' ' || c == '\t'; }

uint32_t ParseColorRgb(const char* str) {
  // ParseColor has already checked the "rgb(" prefix; reading starts at the first component.
  const char* s = str + 4;  // "rgb("
  long c[3] = {0, 0, 0};
  // Percent mode is decided only by a "%" among the characters after the first component and then
  // applies to all three: "rgb(50%,0%,100%)" gives 127, 0 and 255.
  bool percent = false;
  for (int i = 0; i < 3; ++i) {
    s = ParseInt(s, &c[i]);
    if (i < 2) {
      const char* sep = s;
      while (IsRgbSeparator(*s)) ++s;
      if (i == 0) {
        for (const char* q = sep; q < s; ++q)
          if (*q == '%') percent = true;
      }
    }
  }
  uint32_t out[3];
  for (int i = 0; i < 3; ++i) {
    long v = percent ? c[i] * 255 / 100 : c[i];
    // Components stay in their own byte.
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    out[i] = static_cast<uint32_t>(v);
  }
  return Rgb(out[0], out[1], out[2]);
}

uint32_t ParseColorName(const char* str) {
  struct Named {
    const char* name;
    uint32_t color;
  };
  // Ten fixed names, compared exactly, case included.
  static const Named kColors[] = {
      {"red", Rgb(255, 0, 0)},       {"green", Rgb(0, 128, 0)},    {"blue", Rgb(0, 0, 255)},
      {"yellow", Rgb(255, 255, 0)},  {"cyan", Rgb(0, 255, 255)},   {"magenta", Rgb(255, 0, 255)},
      {"black", Rgb(0, 0, 0)},       {"grey", Rgb(128, 128, 128)}, {"gray", Rgb(128, 128, 128)},
      {"white", Rgb(255, 255, 255)},
  };
  for (const Named& c : kColors)
    if (std::strcmp(c.name, str) == 0) return c.color;
  // Any name outside the table, such as "orange" or "Red", gives mid grey.
  return Rgb(128, 128, 128);
}

uint32_t ParseColor(const char* str) {
  while (*str == ' ') ++str;
  if (*str == '#') return ParseColorHex(str);
  if (std::strncmp(str, "rgb(", 4) == 0) return ParseColorRgb(str);
  return ParseColorName(str);
}

float ParseOpacity(const char* str) {
  // Example: "1.5" gives 1, "-0.2" gives 0, and a text with no digits gives 0.
  float v = Atof(str);
  if (!(v >= 0.0f)) v = 0.0f;  // also NaN
  if (v > 1.0f) v = 1.0f;
  return v;
}

float ParseMiterLimit(const char* str) {
  const float v = Atof(str);
  return v < 0.0f ? 0.0f : v;
}

// Unknown values give 0, the same result as "butt" for caps and "miter" for joins.
int8_t ParseLineCap(const char* s) {
  if (std::strcmp(s, "round") == 0) return 1;
  if (std::strcmp(s, "square") == 0) return 2;
  return 0;
}
int8_t ParseLineJoin(const char* s) {
  if (std::strcmp(s, "round") == 0) return 1;
  if (std::strcmp(s, "bevel") == 0) return 2;
  return 0;
}
int8_t ParseFillRule(const char* s) { return std::strcmp(s, "evenodd") == 0 ? 1 : 0; }

// The id of a "url(#id)" value, at most 63 characters.
void ParseUrl(char* id, const char* str) {
  // Example: "url(#grad1)" gives "grad1"; without a "#" the name is taken as written, and without
  // a ")" the id runs to the end of the value.
  int i = 0;
  str += 4;  // "url("
  if (*str == '#') ++str;
  while (i < 63 && *str != '\0' && *str != ')') id[i++] = *str++;
  id[i] = '\0';
}

// ---- transforms ----

// Reads up to maxNa numbers between "(" and ")"; returns the characters used (at least 1) and the
// count in *na, or -1 when the component has no such bracket pair.
int ParseTransformArgs(const char* str, float* args, int maxNa, int* na) {
  *na = 0;
  const char* ptr = str;
  while (*ptr != '\0' && *ptr != '(') ++ptr;
  // Without a complete bracket pair the result is 1, so ParseTransform moves on by a single
  // character and keeps scanning.
  if (*ptr == '\0') return 1;
  const char* end = ptr;
  while (*end != '\0' && *end != ')') ++end;
  if (*end == '\0') return 1;
  while (ptr < end) {
    if (*ptr == '-' || *ptr == '+' || *ptr == '.' || IsDigit(*ptr)) {
      char it[64];
      const char* after = ParseNumber(ptr, it, 64);
      if (after == ptr) after = ptr + 1;
      // Extra numbers are read past (not stored) so the component never stalls the list.
      if (*na < maxNa) args[*na] = Atof(it);
      (*na)++;
      ptr = after;
    } else {
      ++ptr;
    }
  }
  // The count runs through the ")" so ParseTransform resumes just after it. Example: for "scale(2)
  // rotate(45)" the scale component uses 8 characters.
  return static_cast<int>(end - str) + 1;
}

int ParseMatrix(float* xform, const char* str) {
  float t[6];
  int na = 0;
  const int len = ParseTransformArgs(str, t, 6, &na);
  // A matrix needs exactly six numbers; with fewer or more it contributes the identity, though its
  // characters are still consumed.
  if (na != 6) {
    XformIdentity(xform);
    return len;
  }
  std::memcpy(xform, t, sizeof(t));
  return len;
}

int ParseTranslate(float* xform, const char* str) {
  float args[2] = {0, 0};
  int na = 0;
  const int len = ParseTransformArgs(str, args, 2, &na);
  // translate(tx) moves 0 vertically; translate() with no number is the identity.
  if (na == 1) args[1] = 0.0f;
  if (na == 0) {
    XformIdentity(xform);
    return len;
  }
  XformTranslation(xform, args[0], args[1]);
  return len;
}

int ParseScale(float* xform, const char* str) {
  float args[2] = {1, 1};
  int na = 0;
  const int len = ParseTransformArgs(str, args, 2, &na);
  if (na == 0) {
    XformIdentity(xform);
    return len;
  }
  // scale(s) scales both axes by s.
  if (na == 1) args[1] = args[0];
  XformScale(xform, args[0], args[1]);
  return len;
}

int ParseSkew(float* xform, const char* str, bool x) {
  float args[1] = {0};
  int na = 0;
  const int len = ParseTransformArgs(str, args, 1, &na);
  XformIdentity(xform);
  if (na == 0) return len;
  // The angle is in degrees; skewX puts its tangent into c, so x' = x + tan * y, and skewY into b.
  // Example: skewX(45) maps (0,1) to about (1,1).
  const float t = std::tan(args[0] / 180.0f * 3.1415927f);
  if (x)
    xform[2] = t;
  else
    xform[1] = t;
  return len;
}

int ParseRotate(float* xform, const char* str) {
  float args[3] = {0, 0, 0};
  int na = 0;
  const int len = ParseTransformArgs(str, args, 3, &na);
  XformIdentity(xform);
  if (na == 0) return len;
  float m[6], t[6];
  XformIdentity(m);
  // rotate(a, cx, cy) turns about (cx, cy): the point is moved by (-cx, -cy), rotated, and moved
  // back. With only two numbers the third stays 0, so the centre is (cx, 0).
  if (na > 1) {
    XformTranslation(t, -args[1], -args[2]);
    XformMultiply(m, t);
  }
  const float a = args[0] / 180.0f * 3.1415927f;
  t[0] = std::cos(a);
  t[1] = std::sin(a);
  t[2] = -std::sin(a);
  t[3] = std::cos(a);
  t[4] = 0;
  t[5] = 0;
  XformMultiply(m, t);
  if (na > 1) {
    XformTranslation(t, args[1], args[2]);
    XformMultiply(m, t);
  }
  std::memcpy(xform, m, sizeof(m));
  return len;
}

void ParseTransform(float* xform, const char* str) {
  float t[6];
  XformIdentity(xform);
  while (*str != '\0') {
    int len;
    // Keywords are matched as prefixes at the current position; any other character, such as a
    // space or comma between components, is stepped over one at a time.
    if (std::strncmp(str, "matrix", 6) == 0)
      len = ParseMatrix(t, str);
    else if (std::strncmp(str, "translate", 9) == 0)
      len = ParseTranslate(t, str);
    else if (std::strncmp(str, "scale", 5) == 0)
      len = ParseScale(t, str);
    else if (std::strncmp(str, "rotate", 6) == 0)
      len = ParseRotate(t, str);
    else if (std::strncmp(str, "skewX", 5) == 0)
      len = ParseSkew(t, str, true);
    else if (std::strncmp(str, "skewY", 5) == 0)
      len = ParseSkew(t, str, false);
    else {
      ++str;
      continue;
    }
    str += len;
    // Each later component is premultiplied, so it acts on points before the earlier ones, which
    // reads the list right to left as SVG does: "translate(10) scale(2)" sends (1,0) to (2,0) and
    // then to (12,0).
    XformPremultiply(xform, t);
  }
}

// ---- attributes ----

bool ParseAttr(Parser* p, const char* name, const char* value);

void ParseStyle(Parser* p, const char* str) {
  while (*str != '\0') {
    while (IsSpace(*str)) ++str;
    const char* start = str;
    while (*str != '\0' && *str != ';') ++str;
    const char* end = str;
    if (*str == ';') ++str;
    // Trim the declaration's tail.
    while (end > start && IsSpace(end[-1])) --end;
    // Split at the first ':'.
    const char* colon = start;
    while (colon < end && *colon != ':') ++colon;
    const char* nameEnd = colon;
    while (nameEnd > start && IsSpace(nameEnd[-1])) --nameEnd;
    const char* valStart = colon < end ? colon + 1 : end;
    while (valStart < end && IsSpace(*valStart)) ++valStart;
    char name[512], value[512];
    size_t n = static_cast<size_t>(nameEnd - start);
    if (n > 511) n = 511;
    std::memcpy(name, start, n);
    name[n] = '\0';
    n = static_cast<size_t>(end - valStart);
    if (n > 511) n = 511;
    std::memcpy(value, valStart, n);
    value[n] = '\0';
    // Declarations go through ParseAttr exactly like XML attributes, so a style can set anything
    // an attribute can, transform, id and class included.
    if (name[0] != '\0') ParseAttr(p, name, value);
  }
}

void ParseDashArray(Parser* p, const char* str, Attrib* attr) {
  // Any value starting with "n" counts as none.
  if (*str == 'n') {
    attr->strokeDashCount = 0;
    return;
  }
  int count = 0;
  float sum = 0.0f;
  while (*str != '\0') {
    while (*str != '\0' && (IsSpace(*str) || *str == ',')) ++str;
    if (*str == '\0') break;
    char item[64];
    int n = 0;
    while (*str != '\0' && !IsSpace(*str) && *str != ',') {
      if (n < 63) item[n++] = *str;
      ++str;
    }
    item[n] = '\0';
    // Only the first eight lengths are stored; later ones are read past. Negative lengths become
    // positive.
    if (count < 8) {
      const float v = std::fabs(ParseCoordinate(p, item, 0.0f, ActualLength(p)));
      attr->strokeDashArray[count++] = v;
      sum += v;
    }
  }
  // A list whose lengths add up to zero, such as "0 0", turns dashing off. Example: "5, 3 2"
  // stores 5, 3 and 2 with a count of 3.
  attr->strokeDashCount = sum <= 1e-6f ? 0 : count;
}

bool ParseAttr(Parser* p, const char* name, const char* value) {
  Attrib* attr = GetAttr(p);
  if (std::strcmp(name, "style") == 0) {
    ParseStyle(p, value);
  } else if (std::strcmp(name, "display") == 0) {
    // Any value other than "none" sets the element visible, even under a parent that had display
    // none.
    attr->visible = std::strcmp(value, "none") == 0 ? 0 : 1;
  } else if (std::strcmp(name, "fill") == 0) {
    if (std::strcmp(value, "none") == 0) {
      // hasFill holds the kind, 0 none, 1 colour, 2 gradient; the colour and gradient id fields
      // keep their old values and only the one the kind names is used later.
      attr->hasFill = 0;
    } else if (std::strncmp(value, "url(", 4) == 0) {
      attr->hasFill = 2;
      ParseUrl(attr->fillGradient, value);
    } else {
      attr->hasFill = 1;
      attr->fillColor = ParseColor(value);
    }
  } else if (std::strcmp(name, "opacity") == 0) {
    attr->opacity = ParseOpacity(value);
  } else if (std::strcmp(name, "fill-opacity") == 0) {
    attr->fillOpacity = ParseOpacity(value);
  } else if (std::strcmp(name, "stroke") == 0) {
    if (std::strcmp(value, "none") == 0) {
      attr->hasStroke = 0;
    } else if (std::strncmp(value, "url(", 4) == 0) {
      attr->hasStroke = 2;
      ParseUrl(attr->strokeGradient, value);
    } else {
      attr->hasStroke = 1;
      attr->strokeColor = ParseColor(value);
    }
  } else if (std::strcmp(name, "stroke-width") == 0) {
    attr->strokeWidth = ParseCoordinate(p, value, 0.0f, ActualLength(p));
  } else if (std::strcmp(name, "stroke-dasharray") == 0) {
    ParseDashArray(p, value, attr);
  } else if (std::strcmp(name, "stroke-dashoffset") == 0) {
    attr->strokeDashOffset = ParseCoordinate(p, value, 0.0f, ActualLength(p));
  } else if (std::strcmp(name, "stroke-opacity") == 0) {
    attr->strokeOpacity = ParseOpacity(value);
  } else if (std::strcmp(name, "stroke-linecap") == 0) {
    attr->strokeLineCap = ParseLineCap(value);
  } else if (std::strcmp(name, "stroke-linejoin") == 0) {
    attr->strokeLineJoin = ParseLineJoin(value);
  } else if (std::strcmp(name, "stroke-miterlimit") == 0) {
    attr->miterLimit = ParseMiterLimit(value);
  } else if (std::strcmp(name, "fill-rule") == 0) {
    attr->fillRule = ParseFillRule(value);
  } else if (std::strcmp(name, "font-size") == 0) {
    attr->fontSize = ParseCoordinate(p, value, 0.0f, ActualLength(p));
  } else if (std::strcmp(name, "transform") == 0) {
    // The element's own transform is premultiplied into the inherited one, so its points go
    // through it first and then through every ancestor's transform.
    float xform[6];
    ParseTransform(xform, value);
    XformPremultiply(attr->xform, xform);
  } else if (std::strcmp(name, "stop-color") == 0) {
    attr->stopColor = ParseColor(value);
  } else if (std::strcmp(name, "stop-opacity") == 0) {
    attr->stopOpacity = ParseOpacity(value);
  } else if (std::strcmp(name, "offset") == 0) {
    // offset accepts a plain fraction or a percentage of 1, so "50%" and "0.5" both give 0.5.
    attr->stopOffset = ParseCoordinate(p, value, 0.0f, 1.0f);
  } else if (std::strcmp(name, "class") == 0) {
    // class keeps at most 19 characters and id at most 63; longer values are cut.
    CopyCut(attr->className, value, sizeof(attr->className));
  } else if (std::strcmp(name, "id") == 0) {
    CopyCut(attr->id, value, sizeof(attr->id));
  } else {
    // false lets the element parsers try the name as one of their own geometry attributes.
    return false;
  }
  return true;
}

// ---- paths ----

void ResetPath(Parser* p) { p->npts = 0; }

void AddPoint(Parser* p, float x, float y) {
  // need counts floats, two per point. Capacity starts at 16 floats and doubles, so a ninth point
  // (18 floats) grows it to 32.
  const size_t need = static_cast<size_t>(p->npts + 1) * 2;
  if (p->pts.size() < need) {
    size_t cap = p->pts.empty() ? 16 : p->pts.size();
    while (cap < need) cap *= 2;
    p->pts.resize(cap);
  }
  p->pts[static_cast<size_t>(p->npts) * 2] = x;
  p->pts[static_cast<size_t>(p->npts) * 2 + 1] = y;
  p->npts++;
}

void MoveTo(Parser* p, float x, float y) {
  // With points present the last one is replaced, so a move right after another move, or after a
  // lone start point, leaves one point rather than two.
  if (p->npts > 0) {
    p->pts[static_cast<size_t>(p->npts - 1) * 2] = x;
    p->pts[static_cast<size_t>(p->npts - 1) * 2 + 1] = y;
  } else {
    AddPoint(p, x, y);
  }
}

void LineTo(Parser* p, float x, float y) {
  // A line is stored as a cubic with controls at one and two thirds of the way, so every path is a
  // start point followed by groups of three. Example: (0,0) to (3,6) adds (1,2), (2,4) and (3,6).
  // Without a current point nothing is added.
  if (p->npts > 0) {
    const float px = p->pts[static_cast<size_t>(p->npts - 1) * 2];
    const float py = p->pts[static_cast<size_t>(p->npts - 1) * 2 + 1];
    const float dx = x - px, dy = y - py;
    AddPoint(p, px + dx / 3.0f, py + dy / 3.0f);
    AddPoint(p, x - dx / 3.0f, y - dy / 3.0f);
    AddPoint(p, x, y);
  }
}

void CubicBezTo(Parser* p, float cpx1, float cpy1, float cpx2, float cpy2, float x, float y) {
  // As with LineTo, a curve with no current point is dropped.
  if (p->npts > 0) {
    AddPoint(p, cpx1, cpy1);
    AddPoint(p, cpx2, cpy2);
    AddPoint(p, x, y);
  }
}

// One coordinate of the cubic at parameter t, in Bernstein form.
double EvalBezier(double t, double p0, double p1, double p2, double p3) {
  const double it = 1.0 - t;
  return it * it * it * p0 + 3.0 * it * it * t * p1 + 3.0 * it * t * t * p2 + t * t * t * p3;
}

// Exact bounds of one cubic: end points plus the extrema strictly inside the segment.
void CurveBounds(float* bounds, const float* curve) {
  const float* v0 = &curve[0];
  const float* v1 = &curve[2];
  const float* v2 = &curve[4];
  const float* v3 = &curve[6];
  bounds[0] = std::fmin(v0[0], v3[0]);
  bounds[1] = std::fmin(v0[1], v3[1]);
  bounds[2] = std::fmax(v0[0], v3[0]);
  bounds[3] = std::fmax(v0[1], v3[1]);
  // Control points inside the end points' box cannot widen it.
  if (v1[0] >= bounds[0] && v1[0] <= bounds[2] && v1[1] >= bounds[1] && v1[1] <= bounds[3] && v2[0] >= bounds[0] &&
      v2[0] <= bounds[2] && v2[1] >= bounds[1] && v2[1] <= bounds[3])
    return;
  // The derivative of the cubic is a t^2 + b t + c with these coefficients; its roots strictly
  // inside (0,1) are where the coordinate turns, and the curve's value there widens the box. A
  // near-zero a leaves the linear case; a double or missing root adds nothing.
  for (int i = 0; i < 2; ++i) {
    const double a = -3.0 * v0[i] + 9.0 * v1[i] - 9.0 * v2[i] + 3.0 * v3[i];
    const double b = 6.0 * v0[i] - 12.0 * v1[i] + 6.0 * v2[i];
    const double c = 3.0 * v1[i] - 3.0 * v0[i];
    double roots[2];
    int count = 0;
    if (std::fabs(a) < 1e-12) {
      if (std::fabs(b) > 1e-12) {
        const double t = -c / b;
        if (t > 1e-12 && t < 1.0 - 1e-12) roots[count++] = t;
      }
    } else {
      const double b2ac = b * b - 4.0 * c * a;
      if (b2ac > 1e-12) {
        const double t1 = (-b + std::sqrt(b2ac)) / (2.0 * a);
        const double t2 = (-b - std::sqrt(b2ac)) / (2.0 * a);
        if (t1 > 1e-12 && t1 < 1.0 - 1e-12) roots[count++] = t1;
        if (t2 > 1e-12 && t2 < 1.0 - 1e-12) roots[count++] = t2;
      }
    }
    for (int j = 0; j < count; ++j) {
      const float v = static_cast<float>(EvalBezier(roots[j], v0[i], v1[i], v2[i], v3[i]));
      bounds[0 + i] = std::fmin(bounds[0 + i], v);
      bounds[2 + i] = std::fmax(bounds[2 + i], v);
    }
  }
}

void PathBounds(SvgPath* path) {
  // Paths with fewer than two points get an all-zero box rather than one around their point.
  if (path->npts < 2) {
    path->bounds[0] = path->bounds[1] = path->bounds[2] = path->bounds[3] = 0.0f;
    return;
  }
  path->bounds[0] = path->bounds[2] = path->pts[0];
  path->bounds[1] = path->bounds[3] = path->pts[1];
  // Cubics start at point indices 0, 3, 6 and so on, each sharing its first point with the
  // previous one's last; trailing points that do not make a full cubic are left out of the box.
  for (int i = 0; i + 3 < path->npts; i += 3) {
    float b[4];
    CurveBounds(b, &path->pts[i * 2]);
    path->bounds[0] = std::fmin(path->bounds[0], b[0]);
    path->bounds[1] = std::fmin(path->bounds[1], b[1]);
    path->bounds[2] = std::fmax(path->bounds[2], b[2]);
    path->bounds[3] = std::fmax(path->bounds[3], b[3]);
  }
}

void AddPath(Parser* p, bool closed) {
  const Attrib* attr = GetAttr(p);
  // Sub-paths with no segment are dropped unless the element has an id, possibly inherited from a
  // group, in which case even a lone point is kept as a path.
  if (p->npts < 4 && attr->id[0] == '\0') return;
  // Closing appends a straight cubic back to the first point before the copy, so a closed path's
  // last point equals its first.
  if (closed && p->npts > 0) LineTo(p, p->pts[0], p->pts[1]);
  SvgPath* path = new (std::nothrow) SvgPath();
  if (path == nullptr) return;
  // A path with no points, possible only for an element with an id, keeps a null point array.
  if (p->npts > 0) {
    path->pts = static_cast<float*>(std::malloc(static_cast<size_t>(p->npts) * 2 * sizeof(float)));
    if (path->pts == nullptr) {
      delete path;
      return;
    }
  }
  CopyCut(path->id, attr->id, sizeof(path->id));
  path->closed = closed ? 1 : 0;
  path->npts = p->npts;
  // Points are stored already in document space: the current record's transform is applied here,
  // and the bounds come from the transformed points.
  for (int i = 0; i < p->npts; ++i)
    XformPoint(&path->pts[i * 2], &path->pts[i * 2 + 1], p->pts[i * 2], p->pts[i * 2 + 1], attr->xform);
  PathBounds(path);
  // Paths are pushed on the front, so a shape's path list runs in the reverse order of its
  // sub-paths.
  path->next = p->plist;
  p->plist = path;
}

// ---- gradients ----

GradientData* FindGradientData(Parser* p, const char* id) {
  for (GradientData* g = p->gradients; g != nullptr; g = g->next)
    if (std::strcmp(g->id, id) == 0) return g;
  return nullptr;
}

// Counts the definitions, which bounds every href walk.
int GradientCount(Parser* p) {
  int n = 0;
  for (GradientData* g = p->gradients; g != nullptr; g = g->next) ++n;
  return n;
}

SvgGradient* CreateGradient(Parser* p, const char* id, const float* localBounds, int8_t* paintType) {
  GradientData* data = FindGradientData(p, id);
  if (data == nullptr) return nullptr;
  // The stops: the first definition along the href chain that has some. A chain can be no longer
  // than the number of definitions; a longer walk has looped.
  GradientData* ref = data;
  // Example: A refers to B and B back to A, neither with stops; with two definitions the walk
  // visits A, B, A, takes hops below zero on the third step and gives up.
  int hops = GradientCount(p);
  const std::vector<SvgGradientStop>* stops = nullptr;
  while (ref != nullptr) {
    if (!ref->stops.empty()) {
      stops = &ref->stops;
      break;
    }
    if (--hops < 0) return nullptr;
    // A ref naming no definition ends the walk with null, which then means no gradient.
    ref = FindGradientData(p, ref->ref);
  }
  if (stops == nullptr) return nullptr;

  SvgGradient* grad = new (std::nothrow) SvgGradient();
  if (grad == nullptr) return nullptr;
  // The stops are copied into a new array owned by the gradient and released by FreePaint; type,
  // geometry, units, transform and spread always come from the requested definition, not from the
  // one that lent the stops.
  grad->stops = new (std::nothrow) SvgGradientStop[stops->size()];
  if (grad->stops == nullptr) {
    delete grad;
    return nullptr;
  }

  const Attrib* attr = GetAttr(p);
  float ox, oy, sw, sh;
  // objectBoundingBox resolves coordinates against the shape's box in its own frame,
  // userSpaceOnUse against the viewBox. The default percentages land on box edges: over a box from
  // (10,20) to (110,70) a default linear gradient runs from (10,20) to (110,20).
  if (data->units == 1) {
    ox = localBounds[0];
    oy = localBounds[1];
    sw = localBounds[2] - localBounds[0];
    sh = localBounds[3] - localBounds[1];
  } else {
    ox = ActualOrigX(p);
    oy = ActualOrigY(p);
    sw = ActualWidth(p);
    sh = ActualHeight(p);
  }
  const float sl = std::sqrt(sw * sw + sh * sh) / 1.4142135f;

  if (data->type == SVG_PAINT_LINEAR_GRADIENT) {
    const float x1 = ConvertToPixels(p, data->c[0], ox, sw);
    const float y1 = ConvertToPixels(p, data->c[1], oy, sh);
    const float x2 = ConvertToPixels(p, data->c[2], ox, sw);
    const float y2 = ConvertToPixels(p, data->c[3], oy, sh);
    const float dx = x2 - x1, dy = y2 - y1;
    // The columns are the perpendicular (dy, -dx) and the axis (dx, dy), so gradient-space (0,0)
    // maps to the start point and (0,1) to the end point; after ScaleGradient inverts the matrix,
    // the y of a mapped point is its position along the gradient. Example: start (0,0) and end
    // (100,0) send (0,1) to (100,0).
    grad->xform[0] = dy;
    grad->xform[1] = -dx;
    grad->xform[2] = dx;
    grad->xform[3] = dy;
    grad->xform[4] = x1;
    grad->xform[5] = y1;
  } else {
    const float cx = ConvertToPixels(p, data->c[0], ox, sw);
    const float cy = ConvertToPixels(p, data->c[1], oy, sh);
    // A circle of radius r around the centre becomes the unit circle; the focus is stored divided
    // by r, without subtracting the centre.
    const float fx = ConvertToPixels(p, data->c[3], ox, sw);
    const float fy = ConvertToPixels(p, data->c[4], oy, sh);
    // Radius percentages use the chosen box's diagonal over the square root of two, like
    // ActualLength.
    const float r = ConvertToPixels(p, data->c[2], 0, sl);
    grad->xform[0] = r;
    grad->xform[1] = 0;
    grad->xform[2] = 0;
    grad->xform[3] = r;
    grad->xform[4] = cx;
    grad->xform[5] = cy;
    grad->fx = r != 0.0f ? fx / r : 0.0f;
    grad->fy = r != 0.0f ? fy / r : 0.0f;
  }
  // Then the gradientTransform and the element's transform, in that order, so the gradient follows
  // the shape into document space.
  XformMultiply(grad->xform, data->xform);
  XformMultiply(grad->xform, attr->xform);
  grad->spread = data->spread;
  grad->nstops = static_cast<int32_t>(stops->size());
  for (size_t i = 0; i < stops->size(); ++i) grad->stops[i] = (*stops)[i];
  *paintType = data->type;
  return grad;
}

// The shape's bounds in the element's own frame (points through the inverse transform).
void GetLocalBounds(float* bounds, SvgShape* shape, const float* xform) {
  float inv[6];
  // Going back through the inverse undoes the transform AddPath applied, giving the box in the
  // element's own frame that objectBoundingBox gradients need; each cubic's exact bounds are taken
  // in that frame. A shape with no full cubic keeps an all-zero box.
  XformInverse(inv, xform);
  bool first = true;
  bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0.0f;
  for (SvgPath* path = shape->paths; path != nullptr; path = path->next) {
    if (path->npts < 1) continue;
    float curve[8];
    XformPoint(&curve[0], &curve[1], path->pts[0], path->pts[1], inv);
    for (int i = 0; i + 3 < path->npts; i += 3) {
      XformPoint(&curve[2], &curve[3], path->pts[(i + 1) * 2], path->pts[(i + 1) * 2 + 1], inv);
      XformPoint(&curve[4], &curve[5], path->pts[(i + 2) * 2], path->pts[(i + 2) * 2 + 1], inv);
      XformPoint(&curve[6], &curve[7], path->pts[(i + 3) * 2], path->pts[(i + 3) * 2 + 1], inv);
      float b[4];
      CurveBounds(b, curve);
      if (first) {
        std::memcpy(bounds, b, sizeof(b));
        first = false;
      } else {
        bounds[0] = std::fmin(bounds[0], b[0]);
        bounds[1] = std::fmin(bounds[1], b[1]);
        bounds[2] = std::fmax(bounds[2], b[2]);
        bounds[3] = std::fmax(bounds[3], b[3]);
      }
      curve[0] = curve[6];
      curve[1] = curve[7];
    }
  }
}

void FreePaint(SvgPaint* paint) {
  // Only gradient paints own memory; colour and none paints are just reset.
  if (paint->type == SVG_PAINT_LINEAR_GRADIENT || paint->type == SVG_PAINT_RADIAL_GRADIENT) {
    if (paint->gradient != nullptr) {
      delete[] paint->gradient->stops;
      delete paint->gradient;
    }
  }
  paint->type = SVG_PAINT_NONE;
  paint->color = 0;
}

// Each path's point array is released with free because AddPath allocated it with malloc.
void FreePaths(SvgPath* path) {
  while (path != nullptr) {
    SvgPath* next = path->next;
    std::free(path->pts);
    delete path;
    path = next;
  }
}

float AverageScale(const float* t) {
  // Mean length of the transform's two axis columns. Example: scale(2,4) gives (2 + 4) / 2 = 3, so
  // a stroke width of 1 becomes 3; any pure rotation gives 1.
  const float sx = std::sqrt(t[0] * t[0] + t[2] * t[2]);
  const float sy = std::sqrt(t[1] * t[1] + t[3] * t[3]);
  return (sx + sy) * 0.5f;
}

void ResolvePaint(Parser* p, SvgShape* shape, SvgPaint* paint, int8_t kind, uint32_t color, float opacity,
                  const char* gradientId) {
  // kind follows hasFill and hasStroke: 0 none, 1 colour, 2 gradient.
  if (kind == 0) {
    paint->type = SVG_PAINT_NONE;
  } else if (kind == 1) {
    paint->type = SVG_PAINT_COLOR;
    // Alpha goes into the top byte: opacity 0.5 gives 127. The element's general opacity stays
    // separate, in the shape's opacity field.
    paint->color = color | (static_cast<uint32_t>(opacity * 255.0f) << 24);
  } else {
    float bounds[4];
    // A gradient id with no definition, or whose chain has no stops, leaves the paint as none.
    GetLocalBounds(bounds, shape, GetAttr(p)->xform);
    int8_t type = SVG_PAINT_NONE;
    SvgGradient* g = CreateGradient(p, gradientId, bounds, &type);
    if (g == nullptr) {
      paint->type = SVG_PAINT_NONE;
    } else {
      paint->type = type;
      paint->gradient = g;
    }
  }
}

void AddShape(Parser* p) {
  // An element that produced no path yields no shape.
  if (p->plist == nullptr) return;
  const Attrib* attr = GetAttr(p);
  SvgShape* shape = new (std::nothrow) SvgShape();
  if (shape == nullptr) {
    FreePaths(p->plist);
    p->plist = nullptr;
    return;
  }
  CopyCut(shape->id, attr->id, sizeof(shape->id));
  CopyCut(shape->className, attr->className, sizeof(shape->className));
  // Stroke lengths are scaled here by the transform's mean scale because the points were already
  // transformed; ScaleToViewbox scales them again for the view.
  const float scale = AverageScale(attr->xform);
  shape->strokeWidth = attr->strokeWidth * scale;
  shape->strokeDashOffset = attr->strokeDashOffset * scale;
  shape->strokeDashCount = static_cast<int8_t>(attr->strokeDashCount);
  for (int i = 0; i < 8; ++i) shape->strokeDashArray[i] = attr->strokeDashArray[i] * scale;
  shape->strokeLineJoin = attr->strokeLineJoin;
  shape->strokeLineCap = attr->strokeLineCap;
  shape->miterLimit = attr->miterLimit;
  shape->fillRule = attr->fillRule;
  shape->opacity = attr->opacity;
  shape->paths = p->plist;
  p->plist = nullptr;
  // The shape's box starts from the first path's box and takes in each further path.
  shape->bounds[0] = shape->paths->bounds[0];
  shape->bounds[1] = shape->paths->bounds[1];
  shape->bounds[2] = shape->paths->bounds[2];
  shape->bounds[3] = shape->paths->bounds[3];
  for (SvgPath* path = shape->paths->next; path != nullptr; path = path->next) {
    shape->bounds[0] = std::fmin(shape->bounds[0], path->bounds[0]);
    shape->bounds[1] = std::fmin(shape->bounds[1], path->bounds[1]);
    shape->bounds[2] = std::fmax(shape->bounds[2], path->bounds[2]);
    shape->bounds[3] = std::fmax(shape->bounds[3], path->bounds[3]);
  }
  // Paint is resolved after the path list is attached because a bounding-box gradient needs the
  // shape's paths.
  ResolvePaint(p, shape, &shape->fill, attr->hasFill, attr->fillColor, attr->fillOpacity, attr->fillGradient);
  ResolvePaint(p, shape, &shape->stroke, attr->hasStroke, attr->strokeColor, attr->strokeOpacity, attr->strokeGradient);
  shape->flags = attr->visible ? SVG_FLAGS_VISIBLE : 0;
  // Shapes are appended at the tail, so the image lists them in document order.
  if (p->image->shapes == nullptr)
    p->image->shapes = shape;
  else
    p->shapesTail->next = shape;
  p->shapesTail = shape;
}

// ---- path data ----

// One item of path data: a number (copied into it) or a one-letter command; returns the position
// after it.
const char* GetNextPathItem(const char* s, char* it) {
  it[0] = '\0';
  while (*s != '\0' && (IsSpace(*s) || *s == ',')) ++s;
  if (*s == '\0') return s;
  // A "." starts a number too, so ".5.5" reads as two numbers, .5 and .5.
  if (*s == '-' || *s == '+' || *s == '.' || IsDigit(*s)) {
    const char* after = ParseNumber(s, it, 64);
    if (after == s) {  // a lone sign or point
      it[0] = '\0';
      return s + 1;
    }
    return after;
  }
  it[0] = *s++;
  it[1] = '\0';
  return s;
}

// Numbers consumed by one repetition of each command; -1 for letters that are not path commands, 0
// for close.
int CommandArgCount(char cmd) {
  switch (cmd) {
    case 'v':
    case 'V':
    case 'h':
    case 'H':
      return 1;
    case 'm':
    case 'M':
    case 'l':
    case 'L':
    case 't':
    case 'T':
      return 2;
    case 'q':
    case 'Q':
    case 's':
    case 'S':
      return 4;
    case 'c':
    case 'C':
      return 6;
    case 'a':
    case 'A':
      return 7;
    case 'z':
    case 'Z':
      return 0;
    default:
      return -1;
  }
}

void PathMoveTo(Parser* p, float* cpx, float* cpy, const float* args, bool rel) {
  if (rel) {
    *cpx += args[0];
    *cpy += args[1];
  } else {
    *cpx = args[0];
    *cpy = args[1];
  }
  MoveTo(p, *cpx, *cpy);
}

void PathLineTo(Parser* p, float* cpx, float* cpy, const float* args, bool rel) {
  if (rel) {
    *cpx += args[0];
    *cpy += args[1];
  } else {
    *cpx = args[0];
    *cpy = args[1];
  }
  LineTo(p, *cpx, *cpy);
}

void PathHLineTo(Parser* p, float* cpx, float* cpy, const float* args, bool rel) {
  *cpx = rel ? *cpx + args[0] : args[0];
  LineTo(p, *cpx, *cpy);
}

void PathVLineTo(Parser* p, float* cpx, float* cpy, const float* args, bool rel) {
  *cpy = rel ? *cpy + args[0] : args[0];
  LineTo(p, *cpx, *cpy);
}

void PathCubicTo(Parser* p, float* cpx, float* cpy, float* cpx2, float* cpy2, const float* args, bool rel) {
  float x2, y2, cx1, cy1, cx2, cy2;
  if (rel) {
    cx1 = *cpx + args[0];
    cy1 = *cpy + args[1];
    cx2 = *cpx + args[2];
    cy2 = *cpy + args[3];
    x2 = *cpx + args[4];
    y2 = *cpy + args[5];
  } else {
    cx1 = args[0];
    cy1 = args[1];
    cx2 = args[2];
    cy2 = args[3];
    x2 = args[4];
    y2 = args[5];
  }
  CubicBezTo(p, cx1, cy1, cx2, cy2, x2, y2);
  *cpx2 = cx2;
  *cpy2 = cy2;
  *cpx = x2;
  *cpy = y2;
}

void PathCubicShortTo(Parser* p, float* cpx, float* cpy, float* cpx2, float* cpy2, const float* args, bool rel) {
  const float x1 = *cpx, y1 = *cpy;
  float cx2, cy2, x2, y2;
  if (rel) {
    cx2 = *cpx + args[0];
    cy2 = *cpy + args[1];
    x2 = *cpx + args[2];
    y2 = *cpy + args[3];
  } else {
    cx2 = args[0];
    cy2 = args[1];
    x2 = args[2];
    y2 = args[3];
  }
  // The first control mirrors the previous curve's second control through the current point:
  // current (10,0) and previous control (5,5) give (15,-5). After a non-curve command ParsePath
  // sets the previous control to the current point, so the mirror is the current point itself.
  const float cx1 = 2 * x1 - *cpx2;
  const float cy1 = 2 * y1 - *cpy2;
  CubicBezTo(p, cx1, cy1, cx2, cy2, x2, y2);
  *cpx2 = cx2;
  *cpy2 = cy2;
  *cpx = x2;
  *cpy = y2;
}

void QuadAsCubic(Parser* p, float x1, float y1, float cx, float cy, float x2, float y2) {
  // A quadratic equals the cubic whose controls lie two thirds of the way from each end toward the
  // quadratic control: (0,0), (3,3), (6,0) gives controls (2,2) and (4,2).
  const float cx1 = x1 + 2.0f / 3.0f * (cx - x1);
  const float cy1 = y1 + 2.0f / 3.0f * (cy - y1);
  const float cx2 = x2 + 2.0f / 3.0f * (cx - x2);
  const float cy2 = y2 + 2.0f / 3.0f * (cy - y2);
  CubicBezTo(p, cx1, cy1, cx2, cy2, x2, y2);
}

void PathQuadTo(Parser* p, float* cpx, float* cpy, float* cpx2, float* cpy2, const float* args, bool rel) {
  const float x1 = *cpx, y1 = *cpy;
  float cx, cy, x2, y2;
  if (rel) {
    cx = *cpx + args[0];
    cy = *cpy + args[1];
    x2 = *cpx + args[2];
    y2 = *cpy + args[3];
  } else {
    cx = args[0];
    cy = args[1];
    x2 = args[2];
    y2 = args[3];
  }
  QuadAsCubic(p, x1, y1, cx, cy, x2, y2);
  *cpx2 = cx;
  *cpy2 = cy;
  *cpx = x2;
  *cpy = y2;
}

void PathQuadShortTo(Parser* p, float* cpx, float* cpy, float* cpx2, float* cpy2, const float* args, bool rel) {
  const float x1 = *cpx, y1 = *cpy;
  const float x2 = rel ? *cpx + args[0] : args[0];
  const float y2 = rel ? *cpy + args[1] : args[1];
  // The same mirroring as S, applied to the quadratic control.
  const float cx = 2 * x1 - *cpx2;
  const float cy = 2 * y1 - *cpy2;
  QuadAsCubic(p, x1, y1, cx, cy, x2, y2);
  *cpx2 = cx;
  *cpy2 = cy;
  *cpx = x2;
  *cpy = y2;
}

float Sqr(float x) { return x * x; }
float VecMag(float x, float y) { return std::sqrt(x * x + y * y); }
float VecRatio(float ux, float uy, float vx, float vy) {
  return (ux * vx + uy * vy) / (VecMag(ux, uy) * VecMag(vx, vy));
}
float VecAngle(float ux, float uy, float vx, float vy) {
  float r = VecRatio(ux, uy, vx, vy);
  // Rounding can push the ratio just past plus or minus one, where acos has no value; a
  // zero-length vector gives NaN, which is also clamped, to -1, an angle of pi.
  if (!(r >= -1.0f)) r = -1.0f;  // NaN too
  if (r > 1.0f) r = 1.0f;
  // The sign comes from the cross product, so the result is the signed angle from u to v.
  return ((ux * vy < uy * vx) ? -1.0f : 1.0f) * std::acos(r);
}

// Elliptical arc by the centre parameterisation of the SVG implementation notes.
void PathArcTo(Parser* p, float* cpx, float* cpy, const float* args, bool rel) {
  float rx = std::fabs(args[0]);
  float ry = std::fabs(args[1]);
  const float rotx = args[2] / 180.0f * kPi;
  // Flags count as set when non-zero, so 1 and 1.0 both select them.
  const int fa = std::fabs(args[3]) > 1e-6f ? 1 : 0;
  const int fs = std::fabs(args[4]) > 1e-6f ? 1 : 0;
  const float x1 = *cpx, y1 = *cpy;
  float x2, y2;
  if (rel) {
    x2 = *cpx + args[5];
    y2 = *cpy + args[6];
  } else {
    x2 = args[5];
    y2 = args[6];
  }
  float dx = x1 - x2, dy = y1 - y2;
  const float d = std::sqrt(dx * dx + dy * dy);
  // Coincident end points or a zero radius turn the arc into a straight line; the negated
  // comparisons also catch NaN.
  if (!(d >= 1e-6f) || !(rx >= 1e-6f) || !(ry >= 1e-6f)) {
    LineTo(p, x2, y2);
    *cpx = x2;
    *cpy = y2;
    return;
  }
  const float sinrx = std::sin(rotx), cosrx = std::cos(rotx);
  // The start point relative to the chord's midpoint, in the ellipse's unrotated frame.
  const float x1p = cosrx * dx / 2.0f + sinrx * dy / 2.0f;
  const float y1p = -sinrx * dx / 2.0f + cosrx * dy / 2.0f;
  float dd = Sqr(x1p) / Sqr(rx) + Sqr(y1p) / Sqr(ry);
  // Radii too small to reach the end point are enlarged by the square root of the excess: radii of
  // 1 with end points 4 apart on the x axis give dd = 4, and both radii become 2.
  if (dd > 1) {
    dd = std::sqrt(dd);
    rx *= dd;
    ry *= dd;
  }
  float s = 0.0f;
  float sa = Sqr(rx) * Sqr(ry) - Sqr(rx) * Sqr(y1p) - Sqr(ry) * Sqr(x1p);
  const float sb = Sqr(rx) * Sqr(y1p) + Sqr(ry) * Sqr(x1p);
  // sa is clamped at 0 against rounding, which puts the centre on the chord's midpoint; when the
  // large-arc and sweep flags are equal the other of the two candidate centres is taken.
  if (sa < 0.0f) sa = 0.0f;
  if (sb > 0.0f) s = std::sqrt(sa / sb);
  if (fa == fs) s = -s;
  const float cxp = s * rx * y1p / ry;
  const float cyp = s * -ry * x1p / rx;
  const float cx = (x1 + x2) / 2.0f + cosrx * cxp - sinrx * cyp;
  const float cy = (y1 + y2) / 2.0f + sinrx * cxp + cosrx * cyp;
  const float ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
  const float vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
  const float a1 = VecAngle(1.0f, 0.0f, ux, uy);
  float da = VecAngle(ux, uy, vx, vy);
  // The sweep is pushed into the direction the sweep flag asks for, giving a span between minus
  // and plus two pi.
  if (fs == 0 && da > 0)
    da -= 2 * kPi;
  else if (fs == 1 && da < 0)
    da += 2 * kPi;
  if (!std::isfinite(da) || !std::isfinite(a1) || !std::isfinite(cx) || !std::isfinite(cy)) {
    LineTo(p, x2, y2);
    *cpx = x2;
    *cpy = y2;
    return;
  }
  float t[6];
  t[0] = cosrx;
  t[1] = sinrx;
  t[2] = -sinrx;
  t[3] = cosrx;
  t[4] = cx;
  t[5] = cy;
  // One cubic per started quarter turn: a half turn gives 3 pieces of 60 degrees, a full turn 5.
  const int ndivs = static_cast<int>(std::fabs(da) / (kPi * 0.5f) + 1.0f);
  const float hda = (da / static_cast<float>(ndivs)) / 2.0f;
  // Tangent length of each piece from its half angle: for 60-degree pieces hda is 30 degrees and
  // kappa is 4/3 * (1 - 0.866) / 0.5, about 0.357; it takes the sweep's sign so tangents point
  // along the direction of travel.
  float kappa = std::fabs(4.0f / 3.0f * (1.0f - std::cos(hda)) / std::sin(hda));
  if (da < 0.0f) kappa = -kappa;
  float px = 0, py = 0, ptanx = 0, ptany = 0;
  // Each point and tangent on the unit circle is scaled by the radii and mapped through the
  // rotation and centre; from the second point on, a cubic joins the previous point to this one.
  for (int i = 0; i <= ndivs; ++i) {
    const float a = a1 + da * (static_cast<float>(i) / static_cast<float>(ndivs));
    dx = std::cos(a);
    dy = std::sin(a);
    float x, y, tanx, tany;
    XformPoint(&x, &y, dx * rx, dy * ry, t);
    XformVec(&tanx, &tany, -dy * rx * kappa, dx * ry * kappa, t);
    if (i > 0) CubicBezTo(p, px + ptanx, py + ptany, x - tanx, y - tany, x, y);
    px = x;
    py = y;
    ptanx = tanx;
    ptany = tany;
  }
  *cpx = x2;
  *cpy = y2;
}

void ParsePath(Parser* p, const char** attr) {
  const char* s = nullptr;
  // All other attributes are read before the path data, so a transform or style applies wherever
  // it stands in the tag; a repeated d keeps the last.
  for (int i = 0; attr[i] != nullptr; i += 2) {
    if (std::strcmp(attr[i], "d") == 0) {
      s = attr[i + 1];
    } else {
      ParseAttr(p, attr[i], attr[i + 1]);
    }
  }
  if (s != nullptr) {
    ResetPath(p);
    float cpx = 0, cpy = 0, cpx2 = 0, cpy2 = 0;
    char cmd = '\0';
    float args[10];
    int nargs = 0, rargs = 0;
    bool closedFlag = false;
    char item[64];
    while (*s != '\0') {
      s = GetNextPathItem(s, item);
      if (item[0] == '\0') continue;
      if (item[0] == '-' || item[0] == '+' || item[0] == '.' || IsDigit(item[0])) {
        // Numbers with no command to take them are ignored.
        if (rargs <= 0) continue;
        // Arguments collect until the command's count is reached; the command then runs and stays
        // current, so further groups repeat it, as in "L 1 1 2 2".
        if (nargs < 10) args[nargs++] = Atof(item);
        if (rargs > 0 && nargs >= rargs) {
          switch (cmd) {
            case 'm':
            case 'M':
              PathMoveTo(p, &cpx, &cpy, args, cmd == 'm');
              // Following pairs are lines.
              cmd = (cmd == 'm') ? 'l' : 'L';
              rargs = CommandArgCount(cmd);
              // Lines, moves and arcs reset the reflection point to the current point, so a
              // following S or T uses the current point as its mirrored control.
              cpx2 = cpx;
              cpy2 = cpy;
              break;
            case 'l':
            case 'L':
              PathLineTo(p, &cpx, &cpy, args, cmd == 'l');
              cpx2 = cpx;
              cpy2 = cpy;
              break;
            case 'H':
            case 'h':
              PathHLineTo(p, &cpx, &cpy, args, cmd == 'h');
              cpx2 = cpx;
              cpy2 = cpy;
              break;
            case 'V':
            case 'v':
              PathVLineTo(p, &cpx, &cpy, args, cmd == 'v');
              cpx2 = cpx;
              cpy2 = cpy;
              break;
            case 'C':
            case 'c':
              PathCubicTo(p, &cpx, &cpy, &cpx2, &cpy2, args, cmd == 'c');
              break;
            case 'S':
            case 's':
              PathCubicShortTo(p, &cpx, &cpy, &cpx2, &cpy2, args, cmd == 's');
              break;
            case 'Q':
            case 'q':
              PathQuadTo(p, &cpx, &cpy, &cpx2, &cpy2, args, cmd == 'q');
              break;
            case 'T':
            case 't':
              PathQuadShortTo(p, &cpx, &cpy, &cpx2, &cpy2, args, cmd == 't');
              break;
            case 'A':
            case 'a':
              PathArcTo(p, &cpx, &cpy, args, cmd == 'a');
              cpx2 = cpx;
              cpy2 = cpy;
              break;
            default:
              if (nargs >= 2) {
                cpx = args[nargs - 2];
                cpy = args[nargs - 1];
                cpx2 = cpx;
                cpy2 = cpy;
              }
              break;
          }
          nargs = 0;
        }
      } else {
        cmd = item[0];
        rargs = CommandArgCount(cmd);
        nargs = 0;
        // A new M first sends the pending sub-path as open (a preceding Z already sent its own)
        // and starts an empty one.
        if (cmd == 'M' || cmd == 'm') {
          if (p->npts > 0) AddPath(p, closedFlag);
          ResetPath(p);
          closedFlag = false;
          nargs = 0;
        } else if (cmd == 'Z' || cmd == 'z') {
          // Z sends the sub-path as closed, returns the current point to its start, and seeds a
          // new sub-path there, so drawing commands without a fresh M continue from the start
          // point.
          closedFlag = true;
          if (p->npts > 0) {
            cpx = p->pts[0];
            cpy = p->pts[1];
            cpx2 = cpx;
            cpy2 = cpy;
            AddPath(p, closedFlag);
          }
          ResetPath(p);
          MoveTo(p, cpx, cpy);
          closedFlag = false;
          nargs = 0;
        }
        // Numbers after Z or an unknown letter are ignored.
        if (rargs <= 0) nargs = 0;
      }
    }
    // The unfinished last sub-path is kept as open.
    if (p->npts > 0) AddPath(p, closedFlag);
  }
  // Runs even without d; with no path collected AddShape does nothing.
  AddShape(p);
}

// ---- basic shapes ----

void ParseRect(Parser* p, const char** attr) {
  float x = 0, y = 0, w = 0, h = 0, rx = -1, ry = -1;
  for (int i = 0; attr[i] != nullptr; i += 2) {
    if (ParseAttr(p, attr[i], attr[i + 1])) continue;
    // x and y percentages are offset by the view origin, width and height percentages are not.
    if (std::strcmp(attr[i], "x") == 0) x = ParseCoordinate(p, attr[i + 1], ActualOrigX(p), ActualWidth(p));
    if (std::strcmp(attr[i], "y") == 0) y = ParseCoordinate(p, attr[i + 1], ActualOrigY(p), ActualHeight(p));
    if (std::strcmp(attr[i], "width") == 0) w = ParseCoordinate(p, attr[i + 1], 0.0f, ActualWidth(p));
    if (std::strcmp(attr[i], "height") == 0) h = ParseCoordinate(p, attr[i + 1], 0.0f, ActualHeight(p));
    if (std::strcmp(attr[i], "rx") == 0) rx = std::fabs(ParseCoordinate(p, attr[i + 1], 0.0f, ActualWidth(p)));
    if (std::strcmp(attr[i], "ry") == 0) ry = std::fabs(ParseCoordinate(p, attr[i + 1], 0.0f, ActualHeight(p)));
  }
  // rx and ry start at -1, meaning absent; one given radius is copied into the other, and each is
  // clamped to half its side: width 100, height 40 and rx 30 give rx 30 and ry 20.
  if (rx < 0.0f && ry > 0.0f) rx = ry;
  if (ry < 0.0f && rx > 0.0f) ry = rx;
  if (rx < 0.0f) rx = 0.0f;
  if (ry < 0.0f) ry = 0.0f;
  if (rx > w / 2.0f) rx = w / 2.0f;
  if (ry > h / 2.0f) ry = h / 2.0f;
  // A zero width or height draws nothing.
  if (w != 0.0f && h != 0.0f) {
    ResetPath(p);
    if (rx < 0.00001f || ry < 0.0001f) {
      MoveTo(p, x, y);
      LineTo(p, x + w, y);
      LineTo(p, x + w, y + h);
      LineTo(p, x, y + h);
    } else {
      // Each corner control lies kKappa90 of the radius from its tangent point toward the corner;
      // the outline runs along the top edge first, then the right, bottom and left edges.
      const float k = 1.0f - kKappa90;
      MoveTo(p, x + rx, y);
      LineTo(p, x + w - rx, y);
      CubicBezTo(p, x + w - rx * k, y, x + w, y + ry * k, x + w, y + ry);
      LineTo(p, x + w, y + h - ry);
      CubicBezTo(p, x + w, y + h - ry * k, x + w - rx * k, y + h, x + w - rx, y + h);
      LineTo(p, x + rx, y + h);
      CubicBezTo(p, x + rx * k, y + h, x, y + h - ry * k, x, y + h - ry);
      LineTo(p, x, y + ry);
      CubicBezTo(p, x, y + ry * k, x + rx * k, y, x + rx, y);
    }
    // Closing adds the segment back to the start, which lies on the top edge.
    AddPath(p, true);
    AddShape(p);
  }
}

// Four quarter cubics from the rightmost point through the largest y, the leftmost and the
// smallest y; closing then adds a zero-length line back to the start, giving 16 points.
void EllipseOutline(Parser* p, float cx, float cy, float rx, float ry) {
  const float k = 0.5522848f;
  ResetPath(p);
  MoveTo(p, cx + rx, cy);
  CubicBezTo(p, cx + rx, cy + ry * k, cx + rx * k, cy + ry, cx, cy + ry);
  CubicBezTo(p, cx - rx * k, cy + ry, cx - rx, cy + ry * k, cx - rx, cy);
  CubicBezTo(p, cx - rx, cy - ry * k, cx - rx * k, cy - ry, cx, cy - ry);
  CubicBezTo(p, cx + rx * k, cy - ry, cx + rx, cy - ry * k, cx + rx, cy);
  AddPath(p, true);
  AddShape(p);
}

void ParseCircle(Parser* p, const char** attr) {
  float cx = 0, cy = 0, r = 0;
  for (int i = 0; attr[i] != nullptr; i += 2) {
    if (ParseAttr(p, attr[i], attr[i + 1])) continue;
    if (std::strcmp(attr[i], "cx") == 0) cx = ParseCoordinate(p, attr[i + 1], ActualOrigX(p), ActualWidth(p));
    if (std::strcmp(attr[i], "cy") == 0) cy = ParseCoordinate(p, attr[i + 1], ActualOrigY(p), ActualHeight(p));
    // A radius percentage uses the view's diagonal over the square root of two; a negative radius
    // is taken by its absolute value and zero draws nothing.
    if (std::strcmp(attr[i], "r") == 0) r = std::fabs(ParseCoordinate(p, attr[i + 1], 0.0f, ActualLength(p)));
  }
  if (r > 0.0f) EllipseOutline(p, cx, cy, r, r);
}

void ParseEllipse(Parser* p, const char** attr) {
  float cx = 0, cy = 0, rx = 0, ry = 0;
  for (int i = 0; attr[i] != nullptr; i += 2) {
    if (ParseAttr(p, attr[i], attr[i + 1])) continue;
    if (std::strcmp(attr[i], "cx") == 0) cx = ParseCoordinate(p, attr[i + 1], ActualOrigX(p), ActualWidth(p));
    if (std::strcmp(attr[i], "cy") == 0) cy = ParseCoordinate(p, attr[i + 1], ActualOrigY(p), ActualHeight(p));
    if (std::strcmp(attr[i], "rx") == 0) rx = std::fabs(ParseCoordinate(p, attr[i + 1], 0.0f, ActualWidth(p)));
    if (std::strcmp(attr[i], "ry") == 0) ry = std::fabs(ParseCoordinate(p, attr[i + 1], 0.0f, ActualHeight(p)));
  }
  if (rx > 0.0f && ry > 0.0f) EllipseOutline(p, cx, cy, rx, ry);
}

void ParseLine(Parser* p, const char** attr) {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  for (int i = 0; attr[i] != nullptr; i += 2) {
    if (ParseAttr(p, attr[i], attr[i + 1])) continue;
    if (std::strcmp(attr[i], "x1") == 0) x1 = ParseCoordinate(p, attr[i + 1], ActualOrigX(p), ActualWidth(p));
    if (std::strcmp(attr[i], "y1") == 0) y1 = ParseCoordinate(p, attr[i + 1], ActualOrigY(p), ActualHeight(p));
    if (std::strcmp(attr[i], "x2") == 0) x2 = ParseCoordinate(p, attr[i + 1], ActualOrigX(p), ActualWidth(p));
    if (std::strcmp(attr[i], "y2") == 0) y2 = ParseCoordinate(p, attr[i + 1], ActualOrigY(p), ActualHeight(p));
  }
  // A line is always sent, even with zero length, because its four points pass AddPath's check.
  ResetPath(p);
  MoveTo(p, x1, y1);
  LineTo(p, x2, y2);
  AddPath(p, false);
  AddShape(p);
}

void ParsePoly(Parser* p, const char** attr, bool closeFlag) {
  ResetPath(p);
  for (int i = 0; attr[i] != nullptr; i += 2) {
    if (ParseAttr(p, attr[i], attr[i + 1])) continue;
    if (std::strcmp(attr[i], "points") == 0) {
      const char* s = attr[i + 1];
      float args[2];
      int nargs = 0, npts = 0;
      char item[64];
      while (*s != '\0') {
        s = GetNextPathItem(s, item);
        // Spaces and commas separate values, letters are skipped, and a trailing number without a
        // partner is dropped.
        if (item[0] == '\0' || !(item[0] == '-' || item[0] == '+' || item[0] == '.' || IsDigit(item[0]))) continue;
        args[nargs++] = Atof(item);
        if (nargs >= 2) {
          if (npts == 0)
            MoveTo(p, args[0], args[1]);
          else
            LineTo(p, args[0], args[1]);
          nargs = 0;
          npts++;
        }
      }
    }
  }
  // A polygon gets its closing edge from AddPath; fewer than two pairs give no segment, which is
  // dropped unless the element has an id.
  AddPath(p, closeFlag);
  AddShape(p);
}

// ---- document, gradients ----

void ParseSvg(Parser* p, const char** attr) {
  for (int i = 0; attr[i] != nullptr; i += 2) {
    if (ParseAttr(p, attr[i], attr[i + 1])) continue;
    if (std::strcmp(attr[i], "width") == 0) {
      // width and height accept units, but a percentage has no length to refer to and gives 0,
      // which ScaleToViewbox treats as unset.
      p->image->width = ParseCoordinate(p, attr[i + 1], 0.0f, 0.0f);
    } else if (std::strcmp(attr[i], "height") == 0) {
      p->image->height = ParseCoordinate(p, attr[i + 1], 0.0f, 0.0f);
    } else if (std::strcmp(attr[i], "viewBox") == 0) {
      const char* s = attr[i + 1];
      float* slots[4] = {&p->viewMinx, &p->viewMiny, &p->viewWidth, &p->viewHeight};
      bool complete = true;
      for (int k = 0; k < 4; ++k) {
        while (*s != '\0' && (IsSpace(*s) || *s == '%' || *s == ',')) ++s;
        if (*s == '\0') {
          complete = false;
          break;
        }
        char buf[64];
        const char* after = ParseNumber(s, buf, 64);
        if (after == s) after = s + 1;  // not a number: step over it
        *slots[k] = Atof(buf);
        s = after;
      }
      // With fewer than four numbers, the slots read so far keep their values and reading of this
      // element's attributes stops here.
      if (!complete) return;
    } else if (std::strcmp(attr[i], "preserveAspectRatio") == 0) {
      const char* v = attr[i + 1];
      // "none" wins wherever it appears; otherwise the x and y names are searched separately, and
      // "slice" anywhere selects slice, anything else meet. An axis whose name is not found keeps
      // its previous alignment, min by default.
      if (std::strstr(v, "none") != nullptr) {
        p->alignType = 0;
      } else {
        if (std::strstr(v, "xMin") != nullptr)
          p->alignX = 0;
        else if (std::strstr(v, "xMid") != nullptr)
          p->alignX = 1;
        else if (std::strstr(v, "xMax") != nullptr)
          p->alignX = 2;
        // The vertical names are written "YMin" after an x name ("xMidYMid"); a lone "yMin" counts too.
        if (std::strstr(v, "yMin") != nullptr || std::strstr(v, "YMin") != nullptr)
          p->alignY = 0;
        else if (std::strstr(v, "yMid") != nullptr || std::strstr(v, "YMid") != nullptr)
          p->alignY = 1;
        else if (std::strstr(v, "yMax") != nullptr || std::strstr(v, "YMax") != nullptr)
          p->alignY = 2;
        p->alignType = std::strstr(v, "slice") != nullptr ? 2 : 1;
      }
    }
  }
}

void ParseGradient(Parser* p, const char** attr, int8_t type) {
  GradientData* grad = new (std::nothrow) GradientData();
  if (grad == nullptr) return;
  grad->type = type;
  // Defaults: a linear gradient runs along the top of its box from the left edge to the right
  // edge; a radial one is centred with half the box as radius and its focus at user (0,0).
  if (type == SVG_PAINT_LINEAR_GRADIENT) {
    grad->c[0] = {0.0f, kPercent};
    grad->c[1] = {0.0f, kPercent};
    grad->c[2] = {100.0f, kPercent};
    grad->c[3] = {0.0f, kPercent};
  } else {
    grad->c[0] = {50.0f, kPercent};
    grad->c[1] = {50.0f, kPercent};
    grad->c[2] = {50.0f, kPercent};
    grad->c[3] = {0.0f, kUser};
    grad->c[4] = {0.0f, kUser};
  }
  for (int i = 0; attr[i] != nullptr; i += 2) {
    const char* n = attr[i];
    const char* v = attr[i + 1];
    // The id is taken before ParseAttr, so it names the gradient without changing the id that
    // shapes inherit.
    if (std::strcmp(n, "id") == 0) {
      CopyCut(grad->id, v, sizeof(grad->id));
    } else if (!ParseAttr(p, n, v)) {
      if (std::strcmp(n, "gradientUnits") == 0) {
        grad->units = std::strcmp(v, "objectBoundingBox") == 0 ? 1 : 0;
      } else if (std::strcmp(n, "gradientTransform") == 0) {
        ParseTransform(grad->xform, v);
      } else if (std::strcmp(n, "cx") == 0 || std::strcmp(n, "x1") == 0) {
        grad->c[0] = ParseCoordinateRaw(v);
      } else if (std::strcmp(n, "cy") == 0 || std::strcmp(n, "y1") == 0) {
        grad->c[1] = ParseCoordinateRaw(v);
      } else if (std::strcmp(n, "r") == 0 || std::strcmp(n, "x2") == 0) {
        grad->c[2] = ParseCoordinateRaw(v);
      } else if (std::strcmp(n, "fx") == 0 || std::strcmp(n, "y2") == 0) {
        grad->c[3] = ParseCoordinateRaw(v);
      } else if (std::strcmp(n, "fy") == 0) {
        grad->c[4] = ParseCoordinateRaw(v);
      } else if (std::strcmp(n, "spreadMethod") == 0) {
        if (std::strcmp(v, "pad") == 0)
          grad->spread = 0;
        else if (std::strcmp(v, "reflect") == 0)
          grad->spread = 1;
        else if (std::strcmp(v, "repeat") == 0)
          grad->spread = 2;
      } else if (std::strcmp(n, "xlink:href") == 0) {
        // The first character, the "#" of a local reference, is dropped, and at most 62 characters
        // are kept.
        if (v[0] != '\0') CopyCut(grad->ref, v + 1, 63);
      }
    }
  }
  // New definitions go to the front, so the list head is always the newest, which is where stops
  // are added.
  grad->next = p->gradients;
  p->gradients = grad;
}

void ParseGradientStop(Parser* p, const char** attr) {
  Attrib* cur = GetAttr(p);
  // Stop fields are reset first so a stop does not inherit the previous stop's colour, opacity or
  // offset.
  cur->stopColor = 0;
  cur->stopOpacity = 1.0f;
  cur->stopOffset = 0.0f;
  for (int i = 0; attr[i] != nullptr; i += 2) ParseAttr(p, attr[i], attr[i + 1]);
  GradientData* grad = p->gradients;
  // A stop before any gradient definition is ignored.
  if (grad == nullptr) return;
  SvgGradientStop stop;
  stop.color = cur->stopColor | (static_cast<uint32_t>(cur->stopOpacity * 255.0f) << 24);
  stop.offset = cur->stopOffset;
  // Insertion keeps stops sorted by offset, and a stop equal to an earlier one goes after it, so
  // document order breaks ties: offsets 0.5, 0.2, 0.5 end as 0.2, the first 0.5, the second 0.5.
  auto it = grad->stops.begin();
  while (it != grad->stops.end() && it->offset <= stop.offset) ++it;
  grad->stops.insert(it, stop);
}

// Runs an element's reading on a pushed record; on a full stack, on a copy of the top that is put
// back afterwards, so the element cannot change what its parent passes on.
template <typename F>
void WithPushedAttr(Parser* p, F read) {
  if (PushAttr(p)) {
    read();
    PopAttr(p);
    return;
  }
  Attrib saved;
  std::memcpy(&saved, GetAttr(p), sizeof(Attrib));
  read();
  std::memcpy(GetAttr(p), &saved, sizeof(Attrib));
}

void StartElement(Parser* p, const char* el, const char** attr) {
  // Inside defs only gradients and stops are read; shapes there produce nothing and groups are not
  // pushed.
  if (p->defsFlag) {
    if (std::strcmp(el, "linearGradient") == 0)
      ParseGradient(p, attr, SVG_PAINT_LINEAR_GRADIENT);
    else if (std::strcmp(el, "radialGradient") == 0)
      ParseGradient(p, attr, SVG_PAINT_RADIAL_GRADIENT);
    else if (std::strcmp(el, "stop") == 0)
      ParseGradientStop(p, attr);
    return;
  }
  if (std::strcmp(el, "g") == 0) {
    // A group's push pairs with the pop in EndElement. Past the stack limit only the overflow
    // count grows and the group's attributes are not read, so its children inherit the enclosing
    // state.
    if (PushAttr(p)) {
      for (int i = 0; attr[i] != nullptr; i += 2) ParseAttr(p, attr[i], attr[i + 1]);
    } else {
      p->overflow++;
    }
  } else if (std::strcmp(el, "path") == 0) {
    WithPushedAttr(p, [&] { ParsePath(p, attr); });
  } else if (std::strcmp(el, "rect") == 0) {
    WithPushedAttr(p, [&] { ParseRect(p, attr); });
  } else if (std::strcmp(el, "circle") == 0) {
    WithPushedAttr(p, [&] { ParseCircle(p, attr); });
  } else if (std::strcmp(el, "ellipse") == 0) {
    WithPushedAttr(p, [&] { ParseEllipse(p, attr); });
  } else if (std::strcmp(el, "line") == 0) {
    WithPushedAttr(p, [&] { ParseLine(p, attr); });
  } else if (std::strcmp(el, "polyline") == 0) {
    WithPushedAttr(p, [&] { ParsePoly(p, attr, false); });
  } else if (std::strcmp(el, "polygon") == 0) {
    WithPushedAttr(p, [&] { ParsePoly(p, attr, true); });
  } else if (std::strcmp(el, "linearGradient") == 0) {
    ParseGradient(p, attr, SVG_PAINT_LINEAR_GRADIENT);
  } else if (std::strcmp(el, "radialGradient") == 0) {
    ParseGradient(p, attr, SVG_PAINT_RADIAL_GRADIENT);
  } else if (std::strcmp(el, "stop") == 0) {
    ParseGradientStop(p, attr);
  } else if (std::strcmp(el, "defs") == 0) {
    // defs is a flag rather than a counter: the first closing defs ends defs mode.
    p->defsFlag = true;
  } else if (std::strcmp(el, "svg") == 0) {
    ParseSvg(p, attr);
  }
}

void EndElement(Parser* p, const char* el) {
  if (std::strcmp(el, "g") == 0) {
    // Groups inside defs were never pushed, so their ends must not pop.
    if (p->defsFlag) return;
    if (p->overflow > 0)
      p->overflow--;
    else
      PopAttr(p);
  } else if (std::strcmp(el, "defs") == 0) {
    p->defsFlag = false;
  }
}

// ---- tokenizer ----

// Reads one tag held in s (already cut at its ">"), writing terminators into it.
void ParseElement(Parser* p, char* s) {
  // Room for 128 name/value pairs; reading stops at 127 so the two terminating nulls always fit.
  const char* attr[128 * 2 + 2];
  int nattr = 0;
  bool start = false, end = false;
  while (IsSpace(*s)) ++s;
  // A leading "/" makes a closing tag; a "/" where the next attribute would start makes the tag
  // both open and close, so a self-closing group pushes and pops at once.
  if (*s == '/') {
    ++s;
    end = true;
  } else {
    start = true;
  }
  // Processing instructions, declarations and comments start with "?" or "!" and are skipped.
  if (*s == '\0' || *s == '?' || *s == '!') return;
  const char* name = s;
  while (*s != '\0' && !IsSpace(*s)) ++s;
  if (*s != '\0') *s++ = '\0';
  while (!end && *s != '\0' && nattr < 127 * 2) {
    while (IsSpace(*s)) ++s;
    if (*s == '\0') break;
    if (*s == '/') {
      end = true;
      break;
    }
    char* an = s;
    while (*s != '\0' && !IsSpace(*s) && *s != '=') ++s;
    char* anEnd = s;
    while (*s != '\0' && *s != '"' && *s != '\'') ++s;
    if (*s == '\0') break;
    const char quote = *s;
    *anEnd = '\0';  // anEnd < s: the name ends before the quote
    ++s;
    char* av = s;
    while (*s != '\0' && *s != quote) ++s;
    if (*s != '\0') *s++ = '\0';  // an unterminated value runs to the tag's end
    attr[nattr++] = an;
    attr[nattr++] = av;
  }
  attr[nattr++] = nullptr;
  attr[nattr++] = nullptr;
  // Start handling runs before end handling, as a self-closing tag needs both in that order.
  if (start) StartElement(p, name, attr);
  if (end) EndElement(p, name);
}

void ParseXml(Parser* p, char* input) {
  char* s = input;
  char* mark = s;
  bool inTag = false;
  while (*s != '\0') {
    // Text between tags is skipped; each tag runs from "<" to the next ">", where the buffer is
    // cut in place before the tag is read.
    if (!inTag && *s == '<') {
      ++s;
      mark = s;
      inTag = true;
    } else if (inTag && *s == '>') {
      *s++ = '\0';
      ParseElement(p, mark);
      mark = s;
      inTag = false;
    } else {
      ++s;
    }
  }
  // A tag cut off by the end of the file is not read.
}

// ---- fitting ----

void ImageBounds(Parser* p, float* bounds) {
  SvgShape* shape = p->image->shapes;
  if (shape == nullptr) {
    bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0.0f;
    return;
  }
  // The image box is the union of all shape boxes; with no shapes it is all zeros.
  std::memcpy(bounds, shape->bounds, sizeof(float) * 4);
  for (shape = shape->next; shape != nullptr; shape = shape->next) {
    bounds[0] = std::fmin(bounds[0], shape->bounds[0]);
    bounds[1] = std::fmin(bounds[1], shape->bounds[1]);
    bounds[2] = std::fmax(bounds[2], shape->bounds[2]);
    bounds[3] = std::fmax(bounds[3], shape->bounds[3]);
  }
}

// align 0 adds nothing, 1 centres and 2 pushes to the far end: container 200 and content 100 give
// 0, 50 or 100.
float AlignOffset(int align, float container, float content) {
  if (align == 1) return (container - content) * 0.5f;
  if (align == 2) return container - content;
  return 0.0f;
}

void ScaleGradient(SvgGradient* grad, float tx, float ty, float sx, float sy) {
  float t[6];
  // The gradient's document-space matrix gets the same view translation and scale as the points;
  // inverting it then gives a map from final image coordinates to gradient space.
  XformTranslation(t, tx, ty);
  XformMultiply(grad->xform, t);
  XformScale(t, sx, sy);
  XformMultiply(grad->xform, t);
  float inv[6];
  XformInverse(inv, grad->xform);
  std::memcpy(grad->xform, inv, sizeof(inv));
}

void ScaleToViewbox(Parser* p) {
  float bounds[4];
  ImageBounds(p, bounds);
  // Without a viewBox width the svg width is used, and failing that the drawn content's horizontal
  // extent with its left edge as origin; height is handled the same way.
  if (p->viewWidth == 0.0f) {
    if (p->image->width > 0.0f) {
      p->viewWidth = p->image->width;
    } else {
      p->viewMinx = bounds[0];
      p->viewWidth = bounds[2] - bounds[0];
    }
  }
  if (p->viewHeight == 0.0f) {
    if (p->image->height > 0.0f) {
      p->viewHeight = p->image->height;
    } else {
      p->viewMiny = bounds[1];
      p->viewHeight = bounds[3] - bounds[1];
    }
  }
  // A missing width or height takes the view size, giving a scale of 1 on that axis.
  if (p->image->width == 0.0f) p->image->width = p->viewWidth;
  if (p->image->height == 0.0f) p->image->height = p->viewHeight;

  float tx = -p->viewMinx, ty = -p->viewMiny;
  // Per-axis scale from view units to image units; a zero view extent gives 0, collapsing that
  // axis.
  float sx = p->viewWidth > 0.0f ? p->image->width / p->viewWidth : 0.0f;
  float sy = p->viewHeight > 0.0f ? p->image->height / p->viewHeight : 0.0f;
  // meet takes the smaller scale, slice the larger; the alignment offset is in image units, so it
  // is divided by s to be added before scaling. Example: image 200 by 100, viewBox 0 0 100 100,
  // xMidYMid meet: sx 2, sy 1, s 1, tx 50, so x becomes x + 50.
  if (p->alignType == 1 || p->alignType == 2) {
    const float s = p->alignType == 1 ? std::fmin(sx, sy) : std::fmax(sx, sy);
    sx = sy = s;
    if (s != 0.0f) {
      tx += AlignOffset(p->alignX, p->image->width, p->viewWidth * s) / s;
      ty += AlignOffset(p->alignY, p->image->height, p->viewHeight * s) / s;
    }
  }
  // Stroke widths and dashes have no direction, so they use the mean of the two scales.
  const float avgs = (sx + sy) / 2.0f;
  // Every stored coordinate, boxes included, goes through (v + t) * s.
  for (SvgShape* shape = p->image->shapes; shape != nullptr; shape = shape->next) {
    shape->bounds[0] = (shape->bounds[0] + tx) * sx;
    shape->bounds[1] = (shape->bounds[1] + ty) * sy;
    shape->bounds[2] = (shape->bounds[2] + tx) * sx;
    shape->bounds[3] = (shape->bounds[3] + ty) * sy;
    for (SvgPath* path = shape->paths; path != nullptr; path = path->next) {
      path->bounds[0] = (path->bounds[0] + tx) * sx;
      path->bounds[1] = (path->bounds[1] + ty) * sy;
      path->bounds[2] = (path->bounds[2] + tx) * sx;
      path->bounds[3] = (path->bounds[3] + ty) * sy;
      for (int i = 0; i < path->npts; ++i) {
        path->pts[i * 2] = (path->pts[i * 2] + tx) * sx;
        path->pts[i * 2 + 1] = (path->pts[i * 2 + 1] + ty) * sy;
      }
    }
    if (shape->fill.type == SVG_PAINT_LINEAR_GRADIENT || shape->fill.type == SVG_PAINT_RADIAL_GRADIENT)
      ScaleGradient(shape->fill.gradient, tx, ty, sx, sy);
    if (shape->stroke.type == SVG_PAINT_LINEAR_GRADIENT || shape->stroke.type == SVG_PAINT_RADIAL_GRADIENT)
      ScaleGradient(shape->stroke.gradient, tx, ty, sx, sy);
    shape->strokeWidth *= avgs;
    shape->strokeDashOffset *= avgs;
    for (int i = 0; i < 8; ++i) shape->strokeDashArray[i] *= avgs;
  }
}

void DeleteParser(Parser* p) {
  // Frees what the parse leaves behind: paths not yet handed to a shape and all gradient
  // definitions; shapes hold their own gradient copies.
  FreePaths(p->plist);
  while (p->gradients != nullptr) {
    GradientData* next = p->gradients->next;
    delete p->gradients;
    p->gradients = next;
  }
  delete p;
}

}  // namespace

SvgImage* SvgParse(char* text, float dpi) {
  // The text is changed in place, as tag and attribute ends are overwritten with terminators. A
  // null text or a failed allocation gives null, otherwise an image that may hold no shapes.
  if (text == nullptr) return nullptr;
  Parser* p = new (std::nothrow) Parser();
  if (p == nullptr) return nullptr;
  p->image = new (std::nothrow) SvgImage();
  if (p->image == nullptr) {
    delete p;
    return nullptr;
  }
  InitRootAttr(&p->attr[0]);
  p->dpi = dpi;
  // All shapes must exist before ScaleToViewbox measures and rescales them.
  ParseXml(p, text);
  ScaleToViewbox(p);
  // The image is detached before DeleteParser so it outlives the parser.
  SvgImage* image = p->image;
  p->image = nullptr;
  DeleteParser(p);
  return image;
}

SvgImage* SvgParseText(const std::string& text, float dpi) {
  // A mutable, terminated copy, because SvgParse writes into its input.
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  return SvgParse(copy.data(), dpi);
}

SvgImage* SvgParseFromFile(const std::string& path, float dpi) {
  int32_t size = 0;
  char* bytes = GetDataArchive().ReadFile(path, size);
  // A missing or empty file gives null; otherwise the buffer is released with free once parsing
  // ends.
  if (bytes == nullptr) return nullptr;
  if (size <= 0) {
    std::free(bytes);
    return nullptr;
  }
  SvgImage* image = SvgParse(bytes, dpi);
  std::free(bytes);
  return image;
}

void SvgDelete(SvgImage* image) {
  // Null is accepted; each shape's paths and gradient paints are freed with it.
  if (image == nullptr) return;
  SvgShape* shape = image->shapes;
  while (shape != nullptr) {
    SvgShape* next = shape->next;
    FreePaths(shape->paths);
    FreePaint(&shape->fill);
    FreePaint(&shape->stroke);
    delete shape;
    shape = next;
  }
  delete image;
}

int32_t SvgShapeCount(const SvgImage* image) {
  // Counts the shape list; 0 for null.
  int32_t n = 0;
  if (image == nullptr) return 0;
  for (const SvgShape* s = image->shapes; s != nullptr; s = s->next) ++n;
  return n;
}
