#include "zelkon/zelkon.h"
