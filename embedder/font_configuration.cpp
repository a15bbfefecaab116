#include "embedder/font_configuration.h"

#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(Q_OS_LINUX)
#include <fontconfig/fontconfig.h>

#include <locale.h>
#endif

namespace embedder {
namespace {

struct SetUp {
    std::mutex mutex;
    std::condition_variable finished;
    bool begun = false;
    bool running = false;
};

// Never destroyed: the thread may still be finishing when static objects go at exit.
SetUp& setUp()
{
    static auto* state = new SetUp;
    return *state;
}

#if defined(Q_OS_LINUX)
void configureFonts()
{
    // Numbers in the configuration files are read through the locale, which the application
    // object sets for the process while this runs; a locale of this thread's own keeps the two
    // apart (the files are written with a decimal point, as the "C" locale reads them).
    const locale_t ownLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const locale_t previous = ownLocale ? uselocale(ownLocale) : locale_t(nullptr);
    FcInit();
    if (ownLocale) {
        uselocale(previous);
        freelocale(ownLocale);
    }
}
#endif

} // namespace

void beginFontConfiguration()
{
#if defined(Q_OS_LINUX)
    SetUp& state = setUp();
    const std::lock_guard lock(state.mutex);
    if (state.begun)
        return;
    state.begun = true;
    state.running = true;
    std::thread([] {
        configureFonts();
        SetUp& state = setUp();
        const std::lock_guard lock(state.mutex);
        state.running = false;
        state.finished.notify_all();
    }).detach();
#endif
}

void awaitFontConfiguration()
{
    SetUp& state = setUp();
    std::unique_lock lock(state.mutex);
    state.finished.wait(lock, [&state] { return !state.running; });
}

} // namespace embedder
