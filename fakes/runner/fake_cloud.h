#pragma once

namespace fake {

// `vellmarch cloud launch` in the current folder (the server package). Environment:
// FAKE_CLOUD_EXIT (exit code after the build, 0), FAKE_CLOUD_IGNORE_INT=1 (ignores the
// interrupt key), FAKE_CLOUD_HOLD=1 (waits forever after the project is chosen),
// FAKE_CLOUD_ASK_CURSOR=1 (asks the terminal for the cursor position and prints the answer),
// FAKE_CLOUD_WRITE_ID=0 (leaves no nimbrel.yaml), FAKE_CLOUD_TRAILING_BYTES=1 (ends inside a
// character), FAKE_CLOUD_STEP_MS (pause between progress steps, 10), FAKE_CLOUD_DOMAIN,
// FAKE_CLOUD_DETACHED_HELPER=<file> (leaves a helper in a session of its own; its pid goes there).
int runCloudLaunch();

} // namespace fake
