#pragma once
// The open document as undo keeps it: serialized as a save would write it (the sheet values and the
// document's lists written back first), and put back with its lists, tree and lines recomputed.
#include "core/app/CoEditWorkspace.h"

#include <string>

namespace kivora {

std::string DocumentSnapshot(TCoEditWorkspace& ws);
// The view mode stays; a change count that the state no longer reaches takes the view back to
// the current order schedule.
void RestoreSnapshot(TCoEditWorkspace& ws, const std::string& state);

} // namespace kivora
