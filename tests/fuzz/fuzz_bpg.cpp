// libFuzzer harness for the BPG reader: any bytes must decode or fail cleanly, and every frame a
// file yields must be fetchable row by row without reading or writing outside the picture.
#include "FuzzTarget.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/bpg/BpgDecoder.h"

NOCTURN_FUZZ_TARGET(bpg) {
  bpg::Decoder decoder;
  if (decoder.Decode(data, size) < 0) return 0;
  const bpg::ImageInfo& info = decoder.Info();
  // Keep each input cheap: the header may name a large picture that the data cannot fill.
  if (uint64_t(info.width) * info.height > 1024 * 1024) return 0;
  std::vector<uint8_t> row(size_t(info.width) * 4);
  for (int round = 0; round < 2; ++round) {
    for (int frame = 0; frame < 64 && decoder.StartFrame() == 0; ++frame) {
      while (decoder.GetLine(row.data()) == 0) {
      }
    }
    if (decoder.Restart() < 0) break;
  }
  return 0;
}
