// The timeline: a Sequence of tracks, each a row of items, each item an effect active over an
// inclusive range of frames; and the time base globals. The application plays the root sequence,
// nested-sequence effects play their own; effects find one another here by name.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/SequenceFx.h"

// Frames per second of every timeline: FramerateBPM * FramerateSubdiv / 60. Initially 60.
extern float FramesPerSecond;
// Set by seed and variable changes; forces one driver pass in every active effect this frame.
// The frame loop clears it after each frame.
extern bool ParamsChanged;
// The timeline file the application plays (its descriptor's sequence path); effects that look
// into the main timeline from a scene played by itself start from it.
extern std::string ApplicationTimelinePath;

// One item of a track. Owns its effect; moving an item moves the effect with it (its item pointer
// follows) and leaves the moved-from item empty with frames -1.
struct SequenceItem {
  SequenceItem() = default;
  SequenceItem(int32_t frameStart, int32_t frameEnd, SequenceFx* fx, bool isEnabled);
  SequenceItem(SequenceItem&& other) noexcept;
  SequenceItem& operator=(SequenceItem&& other) noexcept;
  SequenceItem(const SequenceItem&) = delete;
  SequenceItem& operator=(const SequenceItem&) = delete;
  // Takes the effect to state 0 and deletes it.
  ~SequenceItem();

  // Reads "FrameStart", "FrameEnd" and "FX"; false when "FX" is missing or not an object.
  // A class the registry does not know leaves the item without an effect (and returns true).
  static bool LoadJson(SequenceItem& item, const Json::Value& itemObject, Sequence* sequence);

  int32_t FrameStart = 0;
  int32_t FrameEnd = 0;  // inclusive
  SequenceFx* effect = nullptr;
  bool enabled = true;  // a disabled item is entered and left but never updated or drawn
};

struct SequenceTrack {
  // Places an effect at frame 0: on an empty track an item of 10 seconds, in front of a first item
  // that starts later an item ending before it. Returns the item index, or -1 when frame 0 is taken.
  int32_t InsertFx(SequenceFx* fx, Sequence* sequence);
  // Reads "Name", "Color", "Items" and "Enabled"; items without a known effect are dropped.
  void LoadJson(const Json::Value& trackObject, Sequence* sequence);

  std::vector<SequenceItem> items;  // in file order, not sorted by frame
  std::optional<std::string> Name;  // none when the file gives none
  int32_t Color = 0;
};

class Sequence {
 public:
  explicit Sequence(int32_t sequenceId) : id(sequenceId) {}
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  // Owners call Clear first (effects release GL objects on the way to state 0); whatever is left
  // is deleted here the same way rather than leaked.
  ~Sequence() = default;

  // Reads a ".seq" file from the data archive and builds the timeline (Sequence::LoadJson).
  // False, leaving the sequence untouched, when the file is missing, empty, not valid JSON or
  // not a JSON object (each logged with the file's name).
  bool LoadSequence(const std::string& filePath, bool loadFx, bool setFramerate);
  void LoadJson(const Json::Value& root, bool loadFx, bool setFramerate);

  // Every effect to state 0 (in track and item order), then effects, items and tracks deleted.
  // The end frame, loop range and time stay as they are.
  void Clear();
  // Advances the time by dt when playing, enters and leaves items by their frame ranges, updates
  // every enabled active item, and stops (or loops) once the time passes the end.
  void Update(float dt);
  // Playing on from the loop start (or 0); every effect to state 2.
  void Start();
  // Playing off; every effect to state 1.
  void Stop();
  void SetVolume(float value);
  void ComputeDuration();

  void AddTrack();
  // A new track holding the effect at frame 0; returns (track index, item index).
  std::pair<int32_t, int32_t> AddFx(SequenceFx* fx);

  // The first effect, tracks then items in order, whose instance name equals the name exactly.
  SequenceFx* FindFx(const std::string& name) const;
  // The first effect meeting every criterion given (null = not tested): the instance name, and
  // the class name matched against the effect's class and its ancestors.
  SequenceFx* FindFxWithAttribute(const char* name, const char* className) const;

  template <typename Fn>
  void ForEachItem(Fn&& fn) {
    for (auto& track : tracks) {
      for (SequenceItem& item : track->items) fn(*track, item);
    }
  }

  int32_t id = 0;
  std::vector<std::unique_ptr<SequenceTrack>> tracks;
  std::vector<int32_t> trackIndices;  // track indices kept by editors
  SequenceFx* ownerEffect = nullptr;  // the nested-sequence effect that plays this one, or null
  int32_t FramerateBPM = 120;
  int32_t FramerateSubdiv = 30;
  int32_t endFrame = 0;  // the largest FrameEnd of all items
  int32_t loopStart = 0;
  int32_t loopEnd = 0;  // 0 until a load or a track addition sets it to the end frame
  float time = 0.0f;
  float previousTime = 0.0f;
  float volume = 100.0f;
  bool playing = false;
  bool loop = false;
  std::string path = "seq";
  // Editor selection: low 32 bits the track index, high 32 bits the item index. Empty in the player.
  std::vector<uint64_t> selection;

 private:
  // The effects to a state, tracks then items in order.
  void SetAllStates(int32_t target);
};

// 10 seconds in frames at the current frame rate, rounded: the default length of a new item.
int32_t DefaultItemFrames();
// The frame rate from a timeline's beat rate: BPM * Subdiv / 60, or 60 (with a log line naming the
// file) when that is not a positive number.
float FrameRateFromBeats(int32_t bpm, int32_t subdiv, const std::string& source);
