// Decode steps and the shared decode worker pool of the video atlas.
// Each worker sleeps on its own condition variable with the predicate "list non-empty or stop",
// checked under the lock under which posters append, so no wake-up is lost; a stopping worker
// unlinks whatever is left in its list before it ends, so a later wait or restart finds it empty.
#include "effects/VideoDecodePool.h"

#include <cstring>

#include "core/DataArchive.h"

namespace {

std::vector<uint8_t> ReadArchiveFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (path.empty()) return bytes;
  int32_t size = 0;
  char* data = GetDataArchive().ReadFile(path, size);
  if (data && size > 0) bytes.assign(data, data + size);
  std::free(data);
  return bytes;
}

class BpgVideoDecoder : public VideoDecoder {
 public:
  int Decode(const uint8_t* data, size_t size) override { return decoder_.Decode(data, size); }
  bool HasPicture() const override { return decoder_.HasPicture(); }
  bpg::ImageInfo Info() const override { return decoder_.Info(); }
  void FrameDuration(int32_t& num, int32_t& den) const override { decoder_.FrameDuration(num, den); }
  int StartFrame() override { return decoder_.StartFrame(); }
  int GetLine(uint8_t* dst) override { return decoder_.GetLine(dst); }

 private:
  bpg::Decoder decoder_;
};

std::unique_ptr<VideoDecoder> MakeBpgDecoder() { return std::make_unique<BpgVideoDecoder>(); }

VideoSource& Source() {
  static VideoSource source{&ReadArchiveFile, &MakeBpgDecoder};
  return source;
}

// Takes every slot out of a worker's list; the caller holds the worker's lock.
void UnlinkAll(VideoDecodeWorker& worker) {
  while (VideoSlot* slot = worker.head) {
    worker.head = slot->next;
    slot->next = nullptr;
    slot->pendingSteps.store(0);
    slot->inList.store(false);
  }
  worker.tail = nullptr;
}

struct Pool {
  VideoDecodeWorker workers[kVideoWorkerCount];
  std::mutex lock;  // guards users and the thread blocks
  int32_t users = 0;

  Pool() {
    for (int32_t i = 0; i < kVideoWorkerCount; ++i) workers[i].index = i;
  }
  // A pool still running at exit is stopped, so no joinable thread is ever destroyed.
  ~Pool() {
    std::lock_guard<std::mutex> guard(lock);
    StopThreads();
  }
  void StopThreads() {
    for (VideoDecodeWorker& worker : workers) {
      {
        std::lock_guard<std::mutex> guard(worker.lock);
        worker.stop.store(true);
      }
      worker.wake.notify_all();
    }
    for (VideoDecodeWorker& worker : workers) {
      if (worker.thread) {
        if (worker.thread->control) JoinWorkerThread(*worker.thread);
        worker.thread.reset();
      }
      std::lock_guard<std::mutex> guard(worker.lock);
      UnlinkAll(worker);
      worker.idle.notify_all();
    }
  }
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

}  // namespace

void SetVideoSource(const VideoSource& source) {
  Source().readFile = source.readFile ? source.readFile : &ReadArchiveFile;
  Source().makeDecoder = source.makeDecoder ? source.makeDecoder : &MakeBpgDecoder;
}

const VideoSource& GetVideoSource() { return Source(); }

void DecodeVideoRows(VideoSlot& slot) {
  if (!slot.decoder || !slot.firstRow) return;
  const size_t rowBytes = size_t(slot.width) * 4;
  if (!slot.enabled.load(std::memory_order_relaxed)) {
    uint8_t* row = slot.firstRow;
    for (int32_t y = 0; y < slot.height; ++y, row -= slot.rowStride) std::memset(row, 0, rowBytes);
    return;
  }
  ++slot.stepCounter;
  if (slot.frameDone) {
    slot.stepCounter = 0;
    if (slot.decoder->HasPicture()) {
      if (slot.decoder->StartFrame() < 0) {
        // Every frame shown: start over, whatever loop count the file carries. An animation
        // spends this step on the restart; a still picture is output again at once (it is only
        // due again after its entry was switched off and on).
        slot.decoder->Decode(slot.fileBytes.data(), slot.fileBytes.size());
        if (slot.info.hasAnimation) return;
        slot.decoder->StartFrame();
      }
      slot.frameDone = false;
    }
  }
  // Rows go downward from the picture's top row: the atlas is stored bottom row first.
  uint8_t* row = slot.firstRow;
  for (int32_t y = 0; y < slot.height; ++y, row -= slot.rowStride) {
    if (slot.decoder->GetLine(row) < 0) {
      slot.frameDone = true;
      return;
    }
  }
}

bool VideoDecodeWorker::PostJob(VideoSlot* slot, int32_t steps) {
  if (!slot || steps <= 0) return false;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (stop.load() || !thread) return false;
    bool expected = false;
    if (!slot->inList.compare_exchange_strong(expected, true)) return false;
    slot->pendingSteps.store(steps);
    slot->next = nullptr;
    slot->worker = index;
    if (tail)
      tail->next = slot;
    else
      head = slot;
    tail = slot;
  }
  wake.notify_one();
  return true;
}

void VideoWorkerLoop(VideoDecodeWorker& worker) {
  std::unique_lock<std::mutex> guard(worker.lock);
  for (;;) {
    worker.wake.wait(guard, [&] { return worker.head != nullptr || worker.stop.load(); });
    if (worker.stop.load()) {
      UnlinkAll(worker);
      worker.idle.notify_all();
      return;
    }
    // The head stays linked while it is decoded, so a waiter sees the list busy until it is done.
    VideoSlot* slot = worker.head;
    guard.unlock();
    while (slot->pendingSteps.load() > 0 && !worker.stop.load()) {
      DecodeVideoRows(*slot);
      slot->pendingSteps.fetch_sub(1);
    }
    guard.lock();
    worker.head = slot->next;
    if (!worker.head) worker.tail = nullptr;
    slot->next = nullptr;
    slot->pendingSteps.store(0);
    slot->inList.store(false);
    worker.idle.notify_all();
  }
}

namespace VideoPool {

VideoDecodeWorker& Worker(int32_t index) { return ThePool().workers[index]; }

bool Acquire() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> guard(pool.lock);
  bool ok = true;
  if (pool.users == 0) {
    for (VideoDecodeWorker& worker : pool.workers) {
      {
        // Cleared before the thread exists: the first posts follow the start at once.
        std::lock_guard<std::mutex> listGuard(worker.lock);
        worker.stop.store(false);
        UnlinkAll(worker);
      }
      auto thread = std::make_unique<WorkerThread>();
      if (!StartWorkerThread(
              *thread, [](void* user) { VideoWorkerLoop(*static_cast<VideoDecodeWorker*>(user)); }, &worker)) {
        std::lock_guard<std::mutex> listGuard(worker.lock);
        worker.stop.store(true);  // posts to it are refused
        ok = false;
        continue;
      }
      std::lock_guard<std::mutex> listGuard(worker.lock);
      worker.thread = std::move(thread);
    }
  }
  ++pool.users;
  return ok;
}

void Release() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> guard(pool.lock);
  if (pool.users == 0) return;
  if (--pool.users == 0) pool.StopThreads();
}

void Shutdown() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> guard(pool.lock);
  pool.users = 0;
  pool.StopThreads();
}

int32_t UserCount() {
  std::lock_guard<std::mutex> guard(ThePool().lock);
  return ThePool().users;
}

bool IsRunning() {
  std::lock_guard<std::mutex> guard(ThePool().lock);
  return ThePool().users > 0;
}

void WaitForAll() {
  for (VideoDecodeWorker& worker : ThePool().workers) {
    std::unique_lock<std::mutex> guard(worker.lock);
    worker.idle.wait(guard, [&] { return worker.head == nullptr; });
  }
}

void WaitForSlots(VideoSlot* const* slots, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    VideoSlot* slot = slots[i];
    if (!slot || slot->worker < 0) continue;
    VideoDecodeWorker& worker = ThePool().workers[slot->worker];
    std::unique_lock<std::mutex> guard(worker.lock);
    worker.idle.wait(guard, [&] { return !slot->inList.load(); });
  }
}

}  // namespace VideoPool
