#pragma once

namespace embedder {

// Where fontconfig is the platform's font database (Linux), its first use reads the whole font
// configuration and the system font caches: 10-25 ms before the first font can be matched. The
// host starts that on a thread of its own before the application object exists, so it overlaps
// the host's and the library's own start; Qt's font database then finds fontconfig ready.
//
// Starts the set-up once per process; later calls do nothing. Does nothing on other platforms.
void beginFontConfiguration();

// Returns once the set-up begun above has finished, at once when it was never begun. Whatever
// may be the first to use Qt's font database waits here first: fontconfig lets two first uses
// run at once, and each then does all the work.
void awaitFontConfiguration();

} // namespace embedder
