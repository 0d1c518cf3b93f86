// The ship editor window of the vector objects, drawn from the object's update while its editor
// flag is set (the EDITOR button). The player draws no editor frame, so this path is dormant.
#include "production/fxObjBase.h"

// The window itself (part list, connector and anchor editing, load, reset and save through
// LoadPart and SavePart) is not built yet; the object's update already hands it the frame.
void fxObjBase::DrawEditor() {}
