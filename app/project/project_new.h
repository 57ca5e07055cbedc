// NEW(PROJECT): an empty untitled scene with default settings (snap and grid kept), playing, and
// the sample library read afresh from the resource folder.
#pragma once

// Takes the scene lock itself, only for the exchange; the caller must not hold it.
void new_project();
