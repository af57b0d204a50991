// Shared between the file-system sources only.
#pragma once

#include <mutex>

// The file-system root's lock: every pack-entry read and every change or walk
// of the mount chain holds it. Recursive: a walk may read entries.
std::recursive_mutex& FileSystem_Lock();
