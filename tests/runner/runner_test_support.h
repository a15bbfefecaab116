#pragma once
// Kept for the tests that include it by this name; the helpers live in tests/support/tasks.h.
#include "tests/support/tasks.h"
