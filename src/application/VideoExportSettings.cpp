// The export settings record and its store.
#include "application/VideoExportSettings.h"

#include <algorithm>

int32_t nListbox_SrcItem_current = 0;
int32_t nListbox_DestItem_current = 0;
bool bCheckBox_LockFPS = false;

rvpersist& ScreenRecorderConfig() {
  static rvpersist store("ScreenRecorderConfig");
  return store;
}

VideoExportSettings::VideoExportSettings() {
  rvpersist& store = ScreenRecorderConfig();
  // A record made earlier in the run registered fields that pointed into it: start afresh.
  store.fields.clear();
  store.AddInt("nListbox_SrcItem_current", &nListbox_SrcItem_current);
  store.AddInt("nListbox_DestItem_current", &nListbox_DestItem_current);
  store.AddField("bCheckBox_LockFPS", PersistBool, &bCheckBox_LockFPS, 0);
  store.AddInt("_ve._nBitrateMbps", &bitrateMbps);
  store.AddInt("_ve._nFps", &fps);
  store.AddString("_ve._sFfmpegBinary", &ffmpegBinary);
  store.AddString("_ve._sFilename", &filename);
  store.LoadJsonFile();
}

VideoExportSettings::~VideoExportSettings() {
  // The store must not keep pointers into a record that is gone.
  auto& fields = ScreenRecorderConfig().fields;
  fields.erase(std::remove_if(fields.begin(), fields.end(),
                              [this](const PersistField& f) {
                                const auto* p = static_cast<const char*>(f.data);
                                const auto* self = reinterpret_cast<const char*>(this);
                                return p >= self && p < self + sizeof(*this);
                              }),
               fields.end());
}
