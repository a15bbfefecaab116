#include "packages/tovril/src/foundation/fonts.h"

#include "embedder/debug_log.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QResource>

#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>

namespace tovril {
namespace {

// The families of the bundled files, as their name tables give them.
const QString kInter = QStringLiteral("Inter");
const QString kGeistMono = QStringLiteral("Geist Mono");
const QString kLucide = QStringLiteral("lucide");

const QHash<QString, QString>& aliases()
{
    static const QHash<QString, QString> table {
        { FontFamilies::inter, kInter },
        { FontFamilies::systemUi, kInter },
        { FontFamilies::geistMono, kGeistMono },
        { FontFamilies::menlo, kGeistMono },
        { FontFamilies::lucide, kLucide },
    };
    return table;
}

QString couldNotLoad(const QString& path) { return QStringLiteral("Could not load the font %1.").arg(path); }

// Registers the face at `path`, from the bytes where the library holds them: by path, Qt would
// copy each file (7 MB in all) now, and again whenever a face is first drawn.
bool registerFace(const QString& path, QStringList* families)
{
    const QByteArray data = QResource(path).uncompressedData();
    const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
    if (id < 0)
        return false;
    if (families)
        *families << QFontDatabase::applicationFontFamilies(id);
    return true;
}

// Inter's italics and its faces lighter than Regular: nothing on the first screens uses them,
// and each face costs a query of its whole character map to register. Leaving them for later
// changes no other text: they add no family and no character that Regular lacks (so no fallback
// choice moves), and Qt picks a face by slant first and then by the nearest weight, so an
// upright request of Regular or heavier never lands on one of them. Geist Mono stays in the
// first part: it has characters Inter has not, so Qt's fallback choices for Inter text would
// otherwise depend on whether a monospaced font had been asked for yet.
bool registeredLater(const QString& file)
{
    if (!file.startsWith(QLatin1String("Inter-")))
        return false;
    const QString style = file.mid(6).section(QLatin1Char('.'), 0, 0);
    return style.endsWith(QLatin1String("Italic")) || style == QLatin1String("Thin")
        || style == QLatin1String("ExtraLight") || style == QLatin1String("Light");
}

// The font database is shared between threads and guards itself; the first registration also
// starts the platform's font configuration, which is most of the cost.
struct Loading {
    std::mutex mutex;
    std::thread worker;
    std::future<QStringList> result;
    bool started = false;
};

Loading& loading()
{
    static Loading state;
    return state;
}

BundledFontFaces& kitFaces()
{
    static BundledFontFaces faces([] {
        const QDir folder(QStringLiteral(":/tovril/fonts"));
        QStringList files;
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
            files << folder.filePath(name);
        return files;
    }());
    return faces;
}

QStringList loadFonts()
{
    QStringList problems;
    {
        Loading& state = loading();
        const std::lock_guard lock(state.mutex);
        state.started = true;
        if (state.worker.joinable()) {
            problems = state.result.get();
            state.worker.join();
        } else {
            problems = kitFaces().registerAtStart();
        }
    }
    // Fonts built elsewhere with the kit's names (a plain QFont in a screen) find them too.
    for (auto it = aliases().cbegin(); it != aliases().cend(); ++it)
        QFont::insertSubstitution(it.key(), it.value());
    return problems;
}

} // namespace

void beginLoadingKitFonts(std::function<void()> first, std::function<void()> loaded)
{
    Loading& state = loading();
    {
        const std::lock_guard lock(state.mutex);
        if (!state.started) {
            state.started = true;
            std::packaged_task<QStringList()> task([first = std::move(first)] {
                if (first)
                    first();
                QStringList problems = kitFaces().registerAtStart();
                // Qt lists the system's fonts the first time any font is matched: here, once the
                // kit's faces are in, it makes the same list the window's first text would, while
                // the caller's thread is still busy with the rest of start-up. Faces registered
                // later join the list as before.
                (void)QFontDatabase::families();
                return problems;
            });
            state.result = task.get_future();
            state.worker = std::thread([task = std::move(task), loaded = std::move(loaded)]() mutable {
                task();
                if (loaded)
                    loaded();
            });
            return;
        }
    }
    if (loaded)
        loaded();
}

const QStringList& ensureKitFonts()
{
    static const QStringList problems = loadFonts();
    return problems;
}

void ensureKitFontFace(int weight, bool italic)
{
    if (!BundledFontFaces::needsTheRest(weight, italic) || kitFaces().restRegistered())
        return;
    ensureKitFonts();
    kitFaces().registerTheRest();
}

QString resolveFontFamily(const QString& family) { return aliases().value(family, family); }

QFont kitFont(const QString& family, double pixelSize, int weight, bool italic)
{
    ensureKitFonts();
    weight = std::clamp(weight, 100, 900);
    ensureKitFontFace(weight, italic);
    QFont font(resolveFontFamily(family));
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    // Hinting moves glyphs to the pixel grid and changes advances with the size; measured text
    // must match what the layout computed, so keep outlines as designed.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

BundledFontFaces::BundledFontFaces(QStringList files)
    : m_files(std::move(files))
{
}

QStringList BundledFontFaces::registerAtStart()
{
    QStringList problems;
    if (m_files.isEmpty())
        problems << QStringLiteral("No fonts are compiled into the kit.");
    QStringList families;
    QStringList rest;
    for (const QString& path : m_files) {
        if (registeredLater(QFileInfo(path).fileName())) {
            // Missing bytes show now, with the other problems; a face Qt refuses shows when it
            // is first asked for.
            const QResource resource(path);
            if (!resource.isValid() || resource.uncompressedSize() <= 0)
                problems << couldNotLoad(path);
            else
                rest << path;
        } else if (!registerFace(path, &families)) {
            problems << couldNotLoad(path);
        }
    }
    for (const QString& family : { kInter, kGeistMono, kLucide }) {
        if (!families.contains(family))
            problems << QStringLiteral("The font family \"%1\" was not among the bundled fonts.").arg(family);
    }
    const std::lock_guard lock(m_mutex);
    m_rest = rest;
    return problems;
}

void BundledFontFaces::registerTheRest()
{
    const std::lock_guard lock(m_mutex);
    if (m_restRegistered.load(std::memory_order_relaxed))
        return;
    for (const QString& path : std::as_const(m_rest)) {
        if (!registerFace(path, nullptr))
            embedder::debugLog(QStringLiteral("Tovril: ") + couldNotLoad(path));
    }
    m_rest.clear();
    m_restRegistered.store(true, std::memory_order_release);
}

} // namespace tovril
