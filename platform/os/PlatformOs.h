// The operating-system layer: files, folders, clock. Filled in by the files work.
#pragma once
