#include "grid/treenodeeventargs.h"
