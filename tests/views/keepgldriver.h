#pragma once
// Moved to tests/support; kept so older includes still build.
#include "tests/support/keepgldriver.h"
