/*
 * Checks the SVG parser by feeding it small documents and reading back the shape and path lists it
 * builds. Every test goes through Parse, which owns the result in a unique_ptr whose deleter calls
 * SvgDelete, so images are freed even when an ASSERT returns early. Doc wraps a body in an svg
 * root sized 100 by 100 with no view box, so coordinates come back unscaled unless a test passes
 * other root attributes. Shapes and sub-paths are singly linked lists walked through next. Points
 * are flat x,y pairs, and the counts below follow one start point plus three points per segment.
 */
#include "assets/SvgParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct ImageDeleter {
  void operator()(SvgImage* image) const { SvgDelete(image); }
};
using ImagePtr = std::unique_ptr<SvgImage, ImageDeleter>;

// dpi defaults to 96, which the unit table relies on: at 96 dpi, 72pt, 1in, 2.54cm, 25.4mm and 6pc
// all come to 96 pixels.
ImagePtr Parse(const std::string& text, float dpi = 96.0f) { return ImagePtr(SvgParseText(text, dpi)); }

std::string Doc(const std::string& body, const std::string& svgAttrs = "width=\"100\" height=\"100\"") {
  return "<?xml version=\"1.0\"?><svg " + svgAttrs + ">" + body + "</svg>";
}

// Copies the sub-path list in list order so tests can index it; shape must not be null.
std::vector<const SvgPath*> Paths(const SvgShape* shape) {
  std::vector<const SvgPath*> out;
  for (const SvgPath* p = shape->paths; p != nullptr; p = p->next) out.push_back(p);
  return out;
}

}  // namespace

TEST(SvgParser, SubPathsIdsAndPointCounts) {
  // A single move with an id keeps its one point; without an id it makes nothing.
  ImagePtr pivot = Parse(Doc("<path id=\"PIVOT\" d=\"M10 20\"/>"));
  ASSERT_NE(pivot, nullptr);
  ASSERT_EQ(SvgShapeCount(pivot.get()), 1);
  const SvgPath* p = pivot->shapes->paths;
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->id, "PIVOT");
  ASSERT_EQ(p->npts, 1);
  EXPECT_FLOAT_EQ(p->pts[0], 10.0f);
  EXPECT_FLOAT_EQ(p->pts[1], 20.0f);
  // A lone point gets no extent: the right bound stays 0 rather than 10.
  EXPECT_EQ(p->bounds[2], 0.0f);
  // Without an id the move-only path yields no shape at all, so the count is 0.
  EXPECT_EQ(SvgShapeCount(Parse(Doc("<path d=\"M10 20\"/>")).get()), 0);

  // Closing leaves a one-point sub-path at the start, listed first.
  ImagePtr closed = Parse(Doc("<path id=\"a\" d=\"M0 0 L10 0 L10 10 Z\"/>"));
  ASSERT_EQ(SvgShapeCount(closed.get()), 1);
  const auto paths = Paths(closed->shapes);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0]->npts, 1);
  // One start point plus three segments (two lines and the closing line) at three points each
  // gives 10; the last point, pts[18..19], is back at the origin.
  EXPECT_EQ(paths[1]->npts, 10);
  EXPECT_EQ(paths[1]->closed, 1);
  EXPECT_FLOAT_EQ(paths[1]->pts[18], 0.0f);
  EXPECT_FLOAT_EQ(paths[1]->bounds[2], 10.0f);
  EXPECT_FLOAT_EQ(paths[1]->bounds[3], 10.0f);
}

// Path commands: the end point of the last segment and the point count for each form.
TEST(SvgParser, PathCommandsTable) {
  // Each row gives the d attribute, the expected point count and where the final point lands.
  struct Case {
    const char* d;
    int npts;
    float endX, endY;
  };
  // Counts follow 1 + 3 per segment: 'M0 0 h30 v40 h-10' has three relative segments, so 10
  // points, ending at (30 - 10, 40) = (20, 40).
  const Case cases[] = {
      {"M0 0 L10 10", 4, 10, 10},
      {"M0 0 10 10 20 0", 7, 20, 0},  // pairs after a move are lines
      {"m5 5 l10 0 l0 10", 7, 15, 15},
      {"M0 0 H30 V40", 7, 30, 40},
      {"M0 0 h30 v40 h-10", 10, 20, 40},
      {"M0 0 C0 10 10 10 10 0", 4, 10, 0},
      {"M0 0 c0 10 10 10 10 0 s10 -10 10 0", 7, 20, 0},
      {"M0 0 Q5 10 10 0 T20 0", 7, 20, 0},
      {"M0,0L1e1,2E1", 4, 10, 20},
      {"M-5-5L.5.5", 4, 0.5f, 0.5f},
      {"M0 0 A10 10 0 0 1 20 0", 10, 20, 0},    // half circle: three pieces (sweep / quarter + 1)
      {"M0 0 A0 10 0 0 1 20 0", 4, 20, 0},      // zero radius: a line
      {"M0 0 A10 10 0 1 1 0 0", 1, 0, 0},       // zero chord: a line of zero length
      {"M0 0 L10 10 X 5 5 L20 20", 7, 20, 20},  // an unknown letter drops its numbers
  };
  for (const Case& c : cases) {
    ImagePtr img = Parse(Doc(std::string("<path id=\"p\" d=\"") + c.d + "\"/>", "width=\"100\" height=\"100\""));
    ASSERT_EQ(SvgShapeCount(img.get()), 1) << c.d;
    const SvgPath* p = img->shapes->paths;
    // An npts of 1 in the table marks the zero-chord arc, whose real count is checked separately.
    if (c.npts == 1) {
      // zero-chord arc degenerates into a line of zero length (4 points)
      EXPECT_EQ(p->npts, 4) << c.d;
      continue;
    }
    ASSERT_EQ(p->npts, c.npts) << c.d;
    // The last point's x sits at index (npts - 1) * 2, e.g. 18 for 10 points.
    EXPECT_NEAR(p->pts[(c.npts - 1) * 2], c.endX, 1e-4) << c.d;
    EXPECT_NEAR(p->pts[(c.npts - 1) * 2 + 1], c.endY, 1e-4) << c.d;
  }
  // The half-circle arc bulges to y = -10 or +10 (sweep 1 goes through positive angles: y up to 10).
  ImagePtr arc = Parse(Doc("<path id=\"p\" d=\"M0 0 A10 10 0 0 1 20 0\"/>", "width=\"100\" height=\"100\""));
  const SvgPath* a = arc->shapes->paths;
  // The height, 10, is the radius on one side of the chord only; the width, 20, is the chord
  // itself.
  EXPECT_NEAR(a->bounds[3] - a->bounds[1], 10.0f, 1e-3);
  EXPECT_NEAR(a->bounds[2] - a->bounds[0], 20.0f, 1e-3);
}

TEST(SvgParser, ColoursTable) {
  struct Case {
    const char* fill;
    uint32_t color;
  };
  // Colours pack as 0xAABBGGRR with red in the lowest byte, so rgb(10,20,30) reads 0xFF1E140A.
  // Percentages scale 255 and truncate: 50% gives 127 (0x7F), and 200% clamps to 255.
  const Case cases[] = {
      {"#f00", 0xFF0000FFu},
      {"#ff0000", 0xFF0000FFu},
      {"#00ff0", 0xFF000000u},  // five digits: black
      {"chartreuse", 0xFF808080u},
      {"green", 0xFF008000u},
      {"rgb(100%, 0%, 0%)", 0xFF0000FFu},
      {"rgb(10,20,30)", 0xFF1E140Au},
      {"rgb(300,20,30)", 0xFF1E14FFu},  // clamped: no spill into green
      {"rgb(10,-5,999)", 0xFFFF000Au},  // each clamped to 0..255
      {"rgb(200%,50%,0%)", 0xFF007FFFu},
      {"  white", 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    ImagePtr img = Parse(Doc(std::string("<rect width=\"10\" height=\"10\" fill=\"") + c.fill + "\"/>"));
    ASSERT_EQ(SvgShapeCount(img.get()), 1) << c.fill;
    EXPECT_EQ(img->shapes->fill.type, SVG_PAINT_COLOR) << c.fill;
    EXPECT_EQ(img->shapes->fill.color, c.color) << c.fill;
  }
  // Style declarations tolerate spaces around the colon and semicolon. fill-opacity 0.5 becomes
  // alpha 0x7F (127.5 truncated), while stroke-opacity 7 clamps to 1, leaving alpha 0xFF.
  ImagePtr op =
      Parse(Doc("<rect width=\"10\" height=\"10\" style=\" fill : #00f ; fill-opacity:0.5; stroke:red;"
                "stroke-opacity:7\"/>"));
  EXPECT_EQ(op->shapes->fill.color, 0x7FFF0000u);
  EXPECT_EQ(op->shapes->stroke.type, SVG_PAINT_COLOR);
  EXPECT_EQ(op->shapes->stroke.color, 0xFF0000FFu);
  ImagePtr none = Parse(Doc("<rect width=\"10\" height=\"10\" fill=\"none\"/>"));
  EXPECT_EQ(none->shapes->fill.type, SVG_PAINT_NONE);
  EXPECT_EQ(none->shapes->stroke.type, SVG_PAINT_NONE);  // no stroke by default
}

TEST(SvgParser, GroupsPassIdClassAndTransform) {
  // The first shape takes id and class from its enclosing group, and its sub-path takes the group
  // id too; the second shape, after the group closes, inherits neither.
  ImagePtr img =
      Parse(Doc("<g id=\"wing\" class=\"cls-3\" transform=\"translate(10) scale(2)\">"
                "<path d=\"M1 1 L2 2\"/></g>"
                "<path class=\"a-very-long-class-name-indeed\" d=\"M0 0 L1 1\"/>"));
  ASSERT_EQ(SvgShapeCount(img.get()), 2);
  const SvgShape* s = img->shapes;
  EXPECT_STREQ(s->id, "wing");
  EXPECT_STREQ(s->paths->id, "wing");
  EXPECT_STREQ(s->className, "cls-3");
  // translate then scale: (1,1) -> (12, 2).
  EXPECT_FLOAT_EQ(s->paths->pts[0], 12.0f);
  EXPECT_FLOAT_EQ(s->paths->pts[1], 2.0f);
  EXPECT_FLOAT_EQ(s->strokeWidth, 2.0f);
  // Class names are cut to 19 characters.
  EXPECT_STREQ(s->next->className, "a-very-long-class-n");
  EXPECT_STREQ(s->next->id, "");  // the group ended: nothing inherited

  // Transform forms.
  struct Case {
    const char* transform;
    float x, y;  // where (1, 0) goes
  };
  // Worked: rotate(90 1 1) turns (1,0), which lies at (0,-1) from the centre, to (1,0) from it, so
  // (2,1); skewY(45) adds x times tan 45 to y, giving (1,1); the 13-argument translate uses only
  // its first two values.
  const Case cases[] = {
      {"rotate(90)", 0, 1},
      {"rotate(90 1 1)", 2, 1},
      {"matrix(1 0 0 1 5 6)", 6, 6},
      {"matrix(1 0 0 1 5)", 1, 0},  // wrong count: identity
      {"scale(3)", 3, 0},
      {"skewY(45)", 1, 1},
      {"translate(1,2) ,rotate(", 2, 2},  // an unterminated component is skipped
      {"translate(1 2 3 4 5 6 7 8 9 10 11 12 13)", 2, 2},
  };
  for (const Case& c : cases) {
    ImagePtr t = Parse(Doc(std::string("<path id=\"q\" transform=\"") + c.transform + "\" d=\"M1 0\"/>",
                           "width=\"100\" height=\"100\""));
    ASSERT_EQ(SvgShapeCount(t.get()), 1) << c.transform;
    EXPECT_NEAR(t->shapes->paths->pts[0], c.x, 1e-5) << c.transform;
    EXPECT_NEAR(t->shapes->paths->pts[1], c.y, 1e-5) << c.transform;
  }
}

TEST(SvgParser, UnitsAndBasicShapes) {
  struct Case {
    const char* width;
    float pixels;
  };
  // 50% is half the 100-wide view box. em has no size here, so 2em gives zero width and the rect
  // is dropped, which the table marks with pixels 0.
  const Case units[] = {{"10", 10},     {"10px", 10}, {"72pt", 96}, {"1in", 96}, {"2.54cm", 96},
                        {"25.4mm", 96}, {"6pc", 96},  {"50%", 50},  {"2em", 0},  {"1e1", 10}};
  for (const Case& c : units) {
    ImagePtr img = Parse(Doc(std::string("<rect width=\"") + c.width + "\" height=\"5\"/>",
                             "width=\"100\" height=\"100\" viewBox=\"0 0 100 100\""));
    if (c.pixels == 0) {
      EXPECT_EQ(SvgShapeCount(img.get()), 0) << c.width;
      continue;
    }
    ASSERT_EQ(SvgShapeCount(img.get()), 1) << c.width;
    // x is 0, so the right bound equals the width.
    EXPECT_NEAR(img->shapes->bounds[2], c.pixels, 1e-3) << c.width;
  }
  ImagePtr shapes =
      Parse(Doc("<circle cx=\"50\" cy=\"50\" r=\"10\"/><ellipse cx=\"0\" cy=\"0\" rx=\"5\" ry=\"0\"/>"
                "<line x1=\"0\" y1=\"0\" x2=\"5\" y2=\"5\"/><polygon points=\"\"/>"
                "<polygon id=\"e\" points=\"\"/><polyline points=\"0,0 10,0 10,10\"/>"
                "<rect x=\"10\" y=\"10\" width=\"20\" height=\"20\" rx=\"50\"/>"));
  // Seven elements give five shapes: the ellipse with ry 0 and the id-less empty polygon are
  // dropped, while the empty polygon with an id is kept with no points.
  ASSERT_EQ(SvgShapeCount(shapes.get()), 5);
  const SvgShape* s = shapes->shapes;
  // 16 points is 1 + 4 × 3 + 3; the bounds run from 50 - 10 to 50 + 10.
  EXPECT_EQ(s->paths->npts, 16);  // circle: 4 cubics and the closing line
  EXPECT_NEAR(s->bounds[0], 40.0f, 1e-3);
  EXPECT_NEAR(s->bounds[3], 60.0f, 1e-3);
  s = s->next;
  EXPECT_EQ(s->paths->npts, 4);  // line
  s = s->next;
  EXPECT_STREQ(s->id, "e");
  EXPECT_EQ(s->paths->npts, 0);
  s = s->next;
  // Three points, two segments: 1 + 2 × 3 = 7, and a polyline stays open.
  EXPECT_EQ(s->paths->npts, 7);
  EXPECT_EQ(s->paths->closed, 0);
  s = s->next;
  EXPECT_NEAR(s->bounds[0], 10.0f, 1e-3);  // radii limited to half the size: a circle
  EXPECT_NEAR(s->bounds[2], 30.0f, 1e-3);
}

TEST(SvgParser, ViewBoxFitting) {
  // No size and no view box: content moved to the origin, image sized by it.
  ImagePtr bare = Parse("<svg><path d=\"M10 20 L30 60\"/></svg>");
  EXPECT_FLOAT_EQ(bare->width, 20.0f);
  EXPECT_FLOAT_EQ(bare->height, 40.0f);
  EXPECT_FLOAT_EQ(bare->shapes->paths->pts[0], 0.0f);
  EXPECT_FLOAT_EQ(bare->shapes->paths->pts[1], 0.0f);

  // Without preserveAspectRatio each axis scales on its own: x by 200/100 = 2, y by 200/50 = 4, so
  // (10,10) lands at (20,40).
  ImagePtr stretch = Parse(Doc("<path d=\"M10 10 L20 20\"/>", "width=\"200\" height=\"200\" viewBox=\"0 0 100 50\""));
  EXPECT_FLOAT_EQ(stretch->shapes->paths->pts[0], 20.0f);
  EXPECT_FLOAT_EQ(stretch->shapes->paths->pts[1], 40.0f);
  // meet uses the smaller factor, 2, on both axes; the 100-high content is centred in 200 with 50
  // above it, so y is 10 × 2 + 50 = 70.
  ImagePtr meet =
      Parse(Doc("<path d=\"M10 10 L20 20\"/>",
                "width=\"200\" height=\"200\" viewBox=\"0,0,100,50\" preserveAspectRatio=\"xMidYMid meet\""));
  EXPECT_FLOAT_EQ(meet->shapes->paths->pts[0], 20.0f);
  EXPECT_FLOAT_EQ(meet->shapes->paths->pts[1], 70.0f);
  // A short view box keeps what it read.
  ImagePtr shortBox = Parse(Doc("<path d=\"M10 10 L20 20\"/>", "viewBox=\"5 5\" width=\"40\""));
  ASSERT_NE(shortBox, nullptr);
  EXPECT_EQ(SvgShapeCount(shortBox.get()), 1);
}

TEST(SvgParser, DefinitionsAndGradients) {
  const std::string defs =
      "<defs><g id=\"ignored\"><path d=\"M0 0 L5 5\"/></g>"
      "<linearGradient id=\"base\"><stop offset=\"1\" stop-color=\"#00f\"/><stop offset=\"0\" "
      "style=\"stop-color:red\"/>"
      "</linearGradient>"
      "<linearGradient id=\"ref\" xlink:href=\"#base\" x1=\"0\" x2=\"1\"/>"
      "<linearGradient id=\"loopA\" xlink:href=\"#loopB\"/><linearGradient id=\"loopB\" xlink:href=\"#loopA\"/>"
      "<linearGradient id=\"self\" xlink:href=\"#self\"/>"
      "<radialGradient id=\"dup\"><stop offset=\"0\" stop-color=\"white\"/></radialGradient>"
      "<radialGradient id=\"dup\"><stop offset=\"0\" stop-color=\"black\"/></radialGradient>"
      "</defs>";
  // The group inside defs draws nothing, so only the five rects count as shapes.
  ImagePtr img = Parse(Doc(defs + "<rect width=\"10\" height=\"10\" fill=\"url(#ref)\"/>"
                                  "<rect width=\"10\" height=\"10\" fill=\"url(#loopA)\"/>"
                                  "<rect width=\"10\" height=\"10\" fill=\"url(#self)\"/>"
                                  "<rect width=\"10\" height=\"10\" fill=\"url(#missing)\"/>"
                                  "<rect width=\"10\" height=\"10\" fill=\"url(#dup)\"/>"));
  ASSERT_EQ(SvgShapeCount(img.get()), 5);
  const SvgShape* s = img->shapes;
  // ref has no stops of its own and takes base's through xlink:href.
  ASSERT_EQ(s->fill.type, SVG_PAINT_LINEAR_GRADIENT);
  ASSERT_EQ(s->fill.gradient->nstops, 2);
  EXPECT_EQ(s->fill.gradient->stops[0].color, 0xFF0000FFu);  // sorted by offset
  EXPECT_EQ(s->fill.gradient->stops[1].color, 0xFFFF0000u);
  // References that loop back, through another gradient or to themselves, end with no paint.
  EXPECT_EQ(s->next->fill.type, SVG_PAINT_NONE);              // loop: no gradient
  EXPECT_EQ(s->next->next->fill.type, SVG_PAINT_NONE);        // self reference
  EXPECT_EQ(s->next->next->next->fill.type, SVG_PAINT_NONE);  // missing
  const SvgShape* dup = s->next->next->next->next;
  ASSERT_EQ(dup->fill.type, SVG_PAINT_RADIAL_GRADIENT);
  EXPECT_EQ(dup->fill.gradient->stops[0].color, 0xFF000000u);  // the later definition
}

TEST(SvgParser, LongIdsAndDeepNestingAreCut) {
  // Ids longer than 63 characters are cut to that length on both the shape and its path.
  const std::string longId(300, 'x');
  ImagePtr img = Parse(Doc("<path id=\"" + longId + "\" d=\"M0 0 L1 1\"/>"));
  ASSERT_EQ(SvgShapeCount(img.get()), 1);
  EXPECT_EQ(std::string(img->shapes->id), std::string(63, 'x'));
  EXPECT_EQ(std::string(img->shapes->paths->id), std::string(63, 'x'));

  std::string deep;
  // Of the 300 nested translate(1) groups only 127 take effect, so the inner path starts at x =
  // 127; the later sibling must still parse after all the closing tags.
  for (int i = 0; i < 300; ++i) deep += "<g transform=\"translate(1)\">";
  deep += "<path d=\"M0 0 L1 1\"/>";
  for (int i = 0; i < 300; ++i) deep += "</g>";
  ImagePtr nested = Parse(Doc(deep + "<path d=\"M0 0 L1 1\"/>", "width=\"1000\" height=\"1000\""));
  ASSERT_EQ(SvgShapeCount(nested.get()), 2);
  EXPECT_FLOAT_EQ(nested->shapes->paths->pts[0], 127.0f);  // pushes beyond the stack are ignored
}

// Truncated and malformed texts load what they can and never read past the buffer (the sanitizers
// watch every cut of a document).
TEST(SvgParser, MalformedAndTruncatedInputs) {
  const std::string doc =
      Doc("<g id=\"a\" style=\"fill:#123456;stroke:rgb(1,2,3)\"><path d=\"M0 0 C1 2 3 4 5 6 A5 5 0 1 0 9 9 Z\"/></g>"
          "<linearGradient id=\"g\" gradientTransform=\"rotate(3)\"><stop offset=\"50%\"/></linearGradient>"
          "<polygon points=\"1,2 3,4 5\" class=\"c\"/><rect x=\"1\" y=\"2\" width=\"3\" height=\"4\" rx=\"1\"/>");
  // Every prefix of the document, from empty to whole, must still give an image.
  for (size_t cut = 0; cut <= doc.size(); ++cut) {
    ImagePtr img = Parse(doc.substr(0, cut));
    ASSERT_NE(img, nullptr) << cut;
  }
  const char* broken[] = {
      "<svg width=\"10 height=10><path d=\"M0 0 L1 1\"/></svg>",
      "<path id='x d=\"M0 0 L1 1\">",
      "<path d=\"M0 0 L1 1\" id=\"a\"",
      "<<<>>></></ / <! <? <path/",
      "<path d=\"M 1e99999 1e-99999 L 1 1 A 1e30 1e30 0 1 1 0 0 Q\"/>",
      "<path id=\"a\" d=\"Z Z M L 1 2 3 A 1 2\"/>",
      "<rect width=\"-5\" height=\"1e40\" rx=\"-3\"/>",
      "<svg viewBox=\"0 0 0 0\" width=\"0\"><path d=\"M5 5 L5 5\"/></svg>",
      "<path stroke-dasharray=\"1,2,3,4,5,6,7,8,9,10,11\" d=\"M0 0 L1 1\"/>",
      "<path style=\";;:;a:;:b\" d=\"M0 0 L1 1\"/>",
      "<path fill=\"url(#\" stroke=\"url(\" d=\"M0 0 L1 1\"/>",
      "",
  };
  for (const char* text : broken) {
    ImagePtr img = Parse(text);
    EXPECT_NE(img, nullptr) << text;
  }
  // The second path's tag never closes, so only "ok" is kept.
  ImagePtr partial = Parse("<svg width=\"9\" height=\"9\"><path id=\"ok\" d=\"M0 0 L1 1\"/><path id=\"cut\" d=\"M0 0 L1");
  ASSERT_EQ(SvgShapeCount(partial.get()), 1);  // the cut-off tag is not read
  EXPECT_STREQ(partial->shapes->id, "ok");
  // Deleting null must be a no-op.
  SvgDelete(nullptr);
}
