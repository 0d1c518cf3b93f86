// Brings an effect of the main timeline into a scene played by itself: at start of demo it finds,
// in the main timeline, the nested-timeline item that plays this scene and the effect of the
// given name overlapping it, and runs a private clone of that effect (same class, properties and
// drivers) with this item's lifecycle and time. Played nested in the main timeline, the
// referenced effect itself runs there and the reference does nothing.
#pragma once

#include <memory>
#include <string>

#include "effects/fxBase.h"

struct SequenceItem;

class fxReference : public fxBase {
 public:
  explicit fxReference(ClassDesc* desc);
  ~fxReference() override;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and the properties; declares only into an empty descriptor.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnEndDemo() override;
  void OnSequenceStart() override;
  void OnSequenceStop() override;
  void OnItemEnter() override;
  void OnItemLeave() override;
  void OnUpdate() override;
  void OnSeek(int32_t frame, float time, float framesPerSecond) override;
  void RenamePropertyKey(std::string& key) override;

  fxBase* Clone() const { return clone; }

  std::string SequenceFile;
  std::string FxName;

 private:
  void DropClone();

  fxBase* clone = nullptr;                  // owned through cloneItem
  std::unique_ptr<SequenceItem> cloneItem;  // the clone's own item; deleting it deletes the clone
};
