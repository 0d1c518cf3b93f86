// The video atlas's decoding side: the decoder seam (BPG files by default, a fake in tests), the
// per-video slot with its decode step, and the process-wide pool of 8 decode workers that the
// video effects share. Workers touch CPU memory only (the slot's decoder and its atlas rows).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/WorkerThread.h"
#include "model/ParamDesc.h"
#include "support/bpg/BpgDecoder.h"

// What a slot needs of a decoder; mirrors the BPG reader's contract.
class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;
  // Parses the file and decodes its first frame; negative on failure. The bytes stay owned by the
  // caller and unchanged until the next Decode; calling it again restarts from frame 0.
  virtual int Decode(const uint8_t* data, size_t size) = 0;
  virtual bool HasPicture() const = 0;
  virtual bpg::ImageInfo Info() const = 0;
  // Seconds per frame as num/den; 0/1 for a still picture.
  virtual void FrameDuration(int32_t& num, int32_t& den) const = 0;
  // First call outputs frame 0, later calls the next frame; negative after the last.
  virtual int StartFrame() = 0;
  // The next row of the current frame (width x 4 bytes RGBA); negative after the last row.
  virtual int GetLine(uint8_t* dst) = 0;
};

// Where the video effect gets its file bytes and decoders; tests install a fake.
struct VideoSource {
  // The whole file; empty when it is missing.
  std::vector<uint8_t> (*readFile)(const std::string& path) = nullptr;
  std::unique_ptr<VideoDecoder> (*makeDecoder)() = nullptr;
};
// Null members fall back to the data archive and the BPG reader.
void SetVideoSource(const VideoSource& source);
const VideoSource& GetVideoSource();

// The decoding state of one video.
struct VideoSlot {
  VideoParam* entry = nullptr;
  std::vector<uint8_t> fileBytes;
  std::unique_ptr<VideoDecoder> decoder;  // null: the video is off
  bpg::ImageInfo info;
  uint8_t* firstRow = nullptr;  // atlas address of the picture's top row
  uint8_t* cell = nullptr;      // atlas address of the cell's first pixel in row 0
  float frameDuration = 0.0f;   // seconds; 0 for a still picture
  float timer = 0.0f;           // seconds until the next picture is due
  int32_t stepCounter = 0;
  int32_t index = 0;
  int32_t rowStride = 0;
  int32_t cellWidth = 0;
  int32_t cellHeight = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool frameDone = true;
  // Entry's Enabled as the main thread last saw it: the entry itself is never read by a worker.
  std::atomic<bool> enabled{true};
  std::atomic<int32_t> pendingSteps{0};
  // Set by the poster and cleared by the worker, both under that worker's lock: a slot is in at
  // most one job list, and a post of a slot that is still linked is refused.
  std::atomic<bool> inList{false};
  bool scheduledEnabled = true;  // Enabled when the schedule last looked (main thread only)
  int32_t worker = -1;           // the worker whose list holds or last held the slot
  VideoSlot* next = nullptr;
};

// One decode step of a slot (start a frame, or write its rows into the atlas).
void DecodeVideoRows(VideoSlot& slot);

constexpr int32_t kVideoWorkerCount = 8;

struct VideoDecodeWorker {
  std::unique_ptr<WorkerThread> thread;  // null while the worker has no thread
  std::mutex lock;                       // guards the list, the links and the flags below
  std::condition_variable wake;          // list non-empty or stop
  std::condition_variable idle;          // a slot left the list
  std::atomic<bool> stop{false};
  VideoSlot* head = nullptr;
  VideoSlot* tail = nullptr;
  int32_t index = 0;

  // Appends the slot with the given number of steps and wakes the worker. False (nothing posted)
  // for a null slot, steps <= 0, a stopped or thread-less worker, or a slot already in a list.
  bool PostJob(VideoSlot* slot, int32_t steps);
};

// The thread body of a worker.
void VideoWorkerLoop(VideoDecodeWorker& worker);

// The process-wide pool: 8 workers, started by the first user and stopped when the last user
// leaves (a video effect that ends does not stop the pool under another one still playing).
namespace VideoPool {
VideoDecodeWorker& Worker(int32_t index);
// Adds a user; the first one starts the threads. Returns false when a thread failed to start.
bool Acquire();
// Removes a user; the last one stops every worker (their lists are drained) and joins them.
void Release();
int32_t UserCount();
// At exit: stops and joins every worker whatever users are left (their lists are drained); the pool
// can be acquired again afterwards. A second call finds nothing to stop.
void Shutdown();
bool IsRunning();
// Waits until every worker's list is empty.
void WaitForAll();
// Waits until none of the given slots is in a list.
void WaitForSlots(VideoSlot* const* slots, int32_t count);
}  // namespace VideoPool
