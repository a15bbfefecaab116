/*
 * Gives the hook table its single definition, in test builds only.
 */
#include "test_hooks.h"

#ifdef TERMWELL_TESTING
termwell::TestHooks pty_test_hooks;
#endif
