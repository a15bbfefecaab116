// The library's exported surface is the pty_ functions; this one lets a loader check that the
// file it opened is ours.
extern "C" __attribute__((visibility("default"))) int pty_library_revision()
{
    return 1;
}
