#include "platform/os/PlatformOs.h"
