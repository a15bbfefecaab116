// The channel layer grows here; the library exists from the start so that the host and the
// application library link against the same one.
namespace embedder {
int channelLayerRevision()
{
    return 1;
}
} // namespace embedder
