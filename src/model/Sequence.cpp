// Timeline time base and play-head logic.
#include "model/Sequence.h"

#include "core/LogConsole.h"

float FramesPerSecond = 60.0f;
bool ParamsChanged = false;

bool Sequence::LoadSequence(const std::string& filePath, bool /*loadEffects*/, bool /*setFrameRate*/) {
  path = filePath;
  // Timeline files are not read yet: the sequence stays empty and ends after its first frame.
  LogPrintf(GetLog(), "[Sequence] %s: timeline files are not read yet, playing an empty timeline\n",
            filePath.c_str());
  return false;
}

void Sequence::Start() {
  playing = true;
  time = previousTime = loop ? static_cast<float>(loopStart) / FramesPerSecond : 0.0f;
}

void Sequence::Stop() { playing = false; }

void Sequence::Update(float dt) {
  previousTime = time;
  if (playing) time += dt;
  const int32_t last = loop ? loopEnd : endFrame;
  if (playing && time > static_cast<float>(last) / FramesPerSecond) {
    Stop();
    time = static_cast<float>(last) / FramesPerSecond;
    if (loop) Start();
  }
}
