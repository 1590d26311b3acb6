// The hook bus's side of the file layer's seams: a started background reader's poll on
// the periodic hook, and chunks of unknown tags handed to the add-on modules. The hook
// bus installs them when it starts.
#pragma once

void installFileLayerHooks();
