// The ".seq" timeline file: tracks, items and their effects read from the data archive.
// Every key goes through the safe JSON layer, so a malformed file loses only what is malformed.
#include <algorithm>
#include <string>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"

namespace {

// An int member, or the fallback; a member of a kind that is no number says so in the log.
int32_t ReadIntKey(const Json::Value& object, const char* key, int32_t fallback, const std::string& source) {
  int32_t value = fallback;
  if (JsonHas(object, key) && !JsonReadInt(object, key, value)) {
    LogPrintf(GetLog(), "[Sequence] %s: \"%s\" is not an integer, using %d\n", source.c_str(), key, fallback);
  }
  return value;
}

const std::string& SourceName(const Sequence* sequence) {
  static const std::string unnamed = "timeline";
  return sequence ? sequence->path : unnamed;
}

}  // namespace

bool SequenceItem::LoadJson(SequenceItem& item, const Json::Value& itemObject, Sequence* sequence) {
  const std::string& source = SourceName(sequence);
  item.FrameStart = ReadIntKey(itemObject, "FrameStart", 0, source);
  item.FrameEnd = ReadIntKey(itemObject, "FrameEnd", 600, source);
  const Json::Value& fxObject = JsonMember(itemObject, "FX");
  if (!fxObject.isObject()) return false;
  SequenceFx* fx = CreateSequenceFx(fxObject, sequence);
  if (item.effect) {
    item.effect->SetState(FxStateCreated);
    delete item.effect;
  }
  item.effect = fx;
  if (fx) fx->item = &item;
  return true;
}

void SequenceTrack::LoadJson(const Json::Value& trackObject, Sequence* sequence) {
  const std::string& source = SourceName(sequence);
  if (!trackObject.isObject()) {
    LogPrintf(GetLog(), "[Sequence] %s: a track is not a JSON object; it stays empty\n", source.c_str());
  }
  if (JsonHas(trackObject, "Name")) {
    std::string text;
    if (JsonReadString(trackObject, "Name", text))
      Name = text;
    else
      LogPrintf(GetLog(), "[Sequence] %s: a track's \"Name\" is not a string\n", source.c_str());
  }
  Color = ReadIntKey(trackObject, "Color", Color, source);

  for (const Json::Value* element : JsonListElements(JsonMember(trackObject, "Items"))) {
    SequenceItem item(0, DefaultItemFrames(), nullptr, true);
    const bool hasFx = SequenceItem::LoadJson(item, *element, sequence);
    if (!hasFx || !item.effect) {
      if (!hasFx) {
        LogPrintf(GetLog(), "[Sequence] %s: item at frames %d to %d has no \"FX\" object, dropped\n", source.c_str(),
                  item.FrameStart, item.FrameEnd);
      } else {
        const std::string className = JsonGetString(JsonMember(*element, "FX"), "Class", "");
        LogPrintf(GetLog(), "[Sequence] %s: unknown effect class \"%s\" at frames %d to %d, item dropped\n",
                  source.c_str(), className.c_str(), item.FrameStart, item.FrameEnd);
      }
      continue;
    }
    if (item.FrameEnd < item.FrameStart) {
      LogPrintf(GetLog(), "[Sequence] %s: item \"%s\" ends at frame %d before it starts at frame %d; it never plays\n",
                source.c_str(), item.effect->Name.c_str(), item.FrameEnd, item.FrameStart);
    } else if (item.FrameEnd < 0) {
      LogPrintf(GetLog(), "[Sequence] %s: item \"%s\" at frames %d to %d lies wholly before frame 0; it never plays\n",
                source.c_str(), item.effect->Name.c_str(), item.FrameStart, item.FrameEnd);
    }
    items.push_back(std::move(item));
    items.back().effect->ownerSequence = sequence;
  }

  bool enabled = true;
  if (JsonHas(trackObject, "Enabled") && !JsonReadBool(trackObject, "Enabled", enabled)) {
    LogPrintf(GetLog(), "[Sequence] %s: a track's \"Enabled\" is not a bool, the track stays enabled\n",
              source.c_str());
  }
  for (SequenceItem& item : items) item.enabled = enabled;
}

void Sequence::LoadJson(const Json::Value& root, bool loadFx, bool setFramerate) {
  Clear();
  const std::string& source = path;
  FramerateBPM = ReadIntKey(root, "FramerateBPM", 120, source);
  FramerateSubdiv = ReadIntKey(root, "FramerateSubdiv", 30, source);

  // Any "Tracks" other than null or an empty list is the timeline, even one of the wrong kind
  // (which gives no track): the older "Items" form is read only in its absence.
  const Json::Value& tracksValue = JsonMember(root, "Tracks");
  const bool hasTracks =
      !tracksValue.isNull() && !((tracksValue.isArray() || tracksValue.isObject()) && tracksValue.size() == 0);
  if (hasTracks) {
    if (!tracksValue.isArray() && !tracksValue.isObject()) {
      LogPrintf(GetLog(), "[Sequence] %s: \"Tracks\" is not a list; the timeline has no track\n", source.c_str());
    }
    for (const Json::Value* element : JsonListElements(tracksValue)) {
      tracks.push_back(std::make_unique<SequenceTrack>());
      tracks.back()->LoadJson(*element, this);
    }
  } else {
    // Older files: one effect per entry, its frames inside its own properties.
    for (const Json::Value* element : JsonListElements(JsonMember(root, "Items"))) {
      SequenceFx* fx = element->isObject() ? CreateSequenceFx(*element, this) : nullptr;
      if (!fx) {
        const std::string className = JsonGetString(*element, "Class", "");
        LogPrintf(GetLog(), "[Sequence] %s: unknown effect class \"%s\", entry dropped\n", source.c_str(),
                  className.c_str());
        continue;
      }
      const auto [trackIndex, itemIndex] = AddFx(fx);
      SequenceItem& item = tracks[static_cast<size_t>(trackIndex)]->items[static_cast<size_t>(itemIndex)];
      const Json::Value& properties = JsonMember(*element, "Properties");
      item.FrameStart = ReadIntKey(properties, "FrameStart", 0, source);
      item.FrameEnd = ReadIntKey(properties, "FrameEnd", 600, source);
    }
  }

  // The default length uses the frame rate in force before this load.
  ComputeDuration();
  if (!tracks.empty() && endFrame == 0) endFrame = DefaultItemFrames();
  if (loopEnd == 0) loopEnd = endFrame;

  if (setFramerate) FramesPerSecond = FrameRateFromBeats(FramerateBPM, FramerateSubdiv, source);

  if (loadFx) {
    SetAllStates(FxStateDemoStarted);
    time = previousTime = 0.0f;
    SetVolume(volume);
  }
}

bool Sequence::LoadSequence(const std::string& filePath, bool loadFx, bool setFramerate) {
  DataArchive& archive = GetDataArchive();
  int32_t size = 0;
  char* data = archive.ReadFile(filePath, size);
  if (!data) {
    LogPrintf(GetLog(), "[Sequence] Can't read the timeline %s: %s\n", filePath.c_str(), archive.lastFailure.c_str());
    return false;
  }
  const std::string text(data, static_cast<size_t>(size));
  std::free(data);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    LogPrintf(GetLog(), "[Sequence] The timeline %s is empty\n", filePath.c_str());
    return false;
  }
  // A text that is not one whole JSON object is no timeline: loading what the reader built
  // before the error would play a show with parts silently missing. The sequence stays as it was.
  Json::Value root;
  if (!JsonParse(text, root)) {
    LogPrintf(GetLog(), "[Sequence] Can't load the timeline %s: it is not valid JSON\n", filePath.c_str());
    return false;
  }
  if (!root.isObject()) {
    LogPrintf(GetLog(), "[Sequence] Can't load the timeline %s: it is not a JSON object\n", filePath.c_str());
    return false;
  }
  path = filePath;
  LoadJson(root, loadFx, setFramerate);
  return true;
}
