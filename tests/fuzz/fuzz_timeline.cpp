// The timeline file: parsed and loaded into a sequence (effects created with their properties and
// drivers, none started), then every effect's fade at a few times.
#include "FuzzTarget.h"
#include "core/LogConsole.h"
#include "effects/FxClassRegistry.h"
#include "effects/fxBase.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"

NOCTURN_FUZZ_TARGET(timeline) {
  ClearLog();
  FxClassRegistry::Get();
  Json::Value root;
  JsonParse(FuzzText(data, size), root);
  FramesPerSecond = 60.0f;
  Sequence sequence(1);
  sequence.path = "fuzz.seq";
  sequence.LoadJson(root, false, true);
  for (const auto& track : sequence.tracks) {
    for (const SequenceItem& item : track->items) {
      auto* fx = dynamic_cast<fxBase*>(item.effect);
      if (!fx) continue;
      for (float time : {0.0f, 0.5f, 1e6f}) {
        fx->localTime = time;
        const volatile float fade = fx->GetFade();
        (void)fade;
      }
    }
  }
  sequence.Clear();
  return 0;
}
