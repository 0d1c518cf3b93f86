// Whole-file reads from an encrypted fixture archive: the archive's own decryption (direct) against
// PhysicsFS's (the way every read went before), for a stored and a deflated entry of 2 MB.
#include <benchmark/benchmark.h>
#include <physfs.h>

#include <cstdlib>
#include <string>

#include "core/DataArchive.h"
#include "support/ArchiveFixture.h"

namespace {

// 2u << 20 is 2097152 bytes: the size of both entries and the exact size every read must return.
constexpr size_t kBytes = 2u << 20;

// Repeats numbered shader lines until there are at least `size` bytes, then cuts to exactly
// `size`, so the deflated entry is as long as the stored one.
std::string Text(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i)
    text += "vec4 colour = texture(sampler, uv) * " + std::to_string(i) + ";\n";
  text.resize(size);
  return text;
}

// One archive for the whole run: "a.raw" is stored (noise does not compress), "b.glsl" deflated.
struct Fixture {
  // Writes both files, packs them encrypted with the program's password, and enters the archive
  // scope in the scratch folder, where the archive is mounted as "./fixture.sts".
  Fixture() {
    scratch.Write("pack/DataFarvoyage/a.raw", NoiseBytes(kBytes));
    scratch.Write("pack/DataFarvoyage/b.glsl", Text(kBytes));
    PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/fixture.sts", kDataArchivePassword);
    scope.Enter("DataFarvoyage", "./fixture.sts", scratch.path());
  }
  ~Fixture() { scope.Leave(); }
  ScratchDir scratch;
  DataArchiveScope scope;
};

// Built on first use by whichever benchmark runs first and kept for the whole run, so packing is
// never inside a timed loop.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_ReadDirect(benchmark::State& state, const char* path) {
  Shared();
  DataArchive& archive = GetDataArchive();
  // Each iteration reads the whole entry through ReadFile and frees it with std::free; any size
  // other than kBytes marks the run as failed.
  for (auto _ : state) {
    int32_t size = 0;
    char* data = archive.ReadFile(path, size);
    benchmark::DoNotOptimize(data);
    if (size != static_cast<int32_t>(kBytes)) state.SkipWithError("short read");
    std::free(data);
  }
  // Bytes processed are iterations times kBytes, so the report shows throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

void BM_ReadPhysicsFs(benchmark::State& state, const char* path) {
  Shared();
  GetDataArchive();  // mounts
  // PhysicsFS takes the password after a "$" appended to the entry name.
  const std::string name = std::string("DataFarvoyage/") + path + "$" + kDataArchivePassword;
  // The destination buffer is allocated once outside the loop, whereas each direct read allocates
  // its own.
  std::string bytes(kBytes, '\0');
  for (auto _ : state) {
    PHYSFS_File* file = PHYSFS_openRead(name.c_str());
    const PHYSFS_sint64 read = file ? PHYSFS_readBytes(file, bytes.data(), bytes.size()) : -1;
    if (file) PHYSFS_close(file);
    if (read != static_cast<PHYSFS_sint64>(kBytes)) state.SkipWithError("short read");
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

// Both readers are registered for both entries and timed in milliseconds.
BENCHMARK_CAPTURE(BM_ReadDirect, stored, "a.raw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadPhysicsFs, stored, "a.raw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDirect, deflated, "b.glsl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadPhysicsFs, deflated, "b.glsl")->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs the four registered benchmarks.
BENCHMARK_MAIN();
