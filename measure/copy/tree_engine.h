#pragma once
// The walk every whole-tree job shares: the source's folders opened by handles, one level at a
// time from the top, each folder's entries in on-disk order; files handed to those in flight,
// folders and links made in the hidden tree as they come, FIFOs, sockets, devices and folders
// on another mount counted and left.
#include "measure/copy/source.h"
#include "measure/copy/tree_work.h"

namespace measure {

// Walks `top` into the open folder `copyTop` (-1 where nothing is made). Every file is done
// once this returns, and every folder's bits and times are set; how it ended is in `work`.
void walkTree(TreeWork& work, const Source& top, int copyTop, unsigned inFlight);

}  // namespace measure
