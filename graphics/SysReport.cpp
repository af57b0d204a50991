// The system-report text that every error report includes.
#include "graphics/DXBase.h"

DataBuffer g_SysReport;
