// Speed of reading an SVG text (a drawing of many shapes with curves and arcs), of triangulating a
// polygon with holes, and of the smallest enclosing circle of a point cloud.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "assets/SvgParser.h"
#include "support/enclosingcircle/EnclosingCircle.h"
#include "support/triangulate/Triangulate.h"

namespace {

// Each shape is a group placed by translate and rotate, with a class from cls-1 to cls-8. It holds
// a path using cubic, smooth cubic, quadratic, arc and line commands, plus a circle and a rounded
// rectangle.
std::string Drawing(int shapes) {
  std::string s = "<svg width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\">";
  for (int i = 0; i < shapes; ++i) {
    // Multiplying by 37 and 53 modulo 900 scatters the groups. For i = 25, x = 925 % 900 = 25 and
    // y = 1325 % 900 = 425.
    const int x = (i * 37) % 900, y = (i * 53) % 900;
    s += "<g transform=\"translate(" + std::to_string(x) + " " + std::to_string(y) + ") rotate(" +
         std::to_string(i % 360) + ")\" class=\"cls-" + std::to_string(i % 8 + 1) + "\">";
    s += "<path d=\"M0 0 C10 20 30 40 50 0 S90 -40 100 0 Q120 30 140 0 A20 10 30 1 1 160 40 L0 60 Z\" "
         "stroke=\"rgb(200,100,50)\" fill=\"none\"/>";
    s += "<circle cx=\"20\" cy=\"20\" r=\"15\"/><rect x=\"0\" y=\"0\" width=\"30\" height=\"20\" rx=\"4\"/></g>";
  }
  return s + "</svg>";
}

void BM_SvgParse(benchmark::State& state) {
  const std::string text = Drawing(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Each iteration parses and frees one image, so allocation and deletion are timed too.
    SvgImage* image = SvgParseText(text, 96.0f);
    benchmark::DoNotOptimize(image);
    SvgDelete(image);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SvgParse)->Arg(100)->Arg(1000);

void BM_TriangulateWithHoles(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Ring 0 is the outline, with radius between 90 and 110. Rings 1 and 2 are holes of radius 20
  // centred at (-40, 0) and (40, 0), which stay inside because 40 + 20 < 90. Every ring has n
  // points.
  std::vector<std::vector<triangulate::Point>> rings(3);
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * i / n;
    const double r = 100.0 + 10.0 * std::sin(7.0 * a);  // a wavy, concave outline
    rings[0].push_back({r * std::cos(a), r * std::sin(a)});
    rings[1].push_back({-40.0 + 20.0 * std::cos(a), 20.0 * std::sin(a)});
    rings[2].push_back({40.0 + 20.0 * std::cos(a), 20.0 * std::sin(a)});
  }
  for (auto _ : state) benchmark::DoNotOptimize(triangulate::Triangulate(rings));
}
BENCHMARK(BM_TriangulateWithHoles)->Arg(100)->Arg(1000);

void BM_EnclosingCircle(benchmark::State& state) {
  // The fixed seed gives the same cloud on every run.
  std::mt19937 rng(3);
  std::normal_distribution<double> d(0.0, 50.0);
  std::vector<double> xy(static_cast<size_t>(state.range(0)) * 2);
  for (double& v : xy) v = d(rng);
  // Coordinates are interleaved x, y pairs, so the point count is half the array length.
  for (auto _ : state) benchmark::DoNotOptimize(enclosing::SmallestEnclosingCircle(xy.data(), xy.size() / 2));
}
BENCHMARK(BM_EnclosingCircle)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
