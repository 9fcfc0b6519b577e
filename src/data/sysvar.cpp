#include "sysvar.h"

TSysVar SysVar;
