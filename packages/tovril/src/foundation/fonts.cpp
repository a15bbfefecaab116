#include "packages/tovril/src/foundation/fonts.h"

#include <QDir>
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

QStringList loadFontFiles()
{
    QStringList problems;
    const QDir folder(QStringLiteral(":/tovril/fonts"));
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        problems << QStringLiteral("No fonts are compiled into the kit (%1 is empty).").arg(folder.path());
    QStringList families;
    for (const QString& file : files) {
        const QString path = folder.filePath(file);
        // Registered from the bytes where the library holds them: by path, Qt would copy each
        // file (7 MB in all) now, and again whenever a face is first drawn.
        const QByteArray data = QResource(path).uncompressedData();
        const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
        if (id < 0) {
            problems << QStringLiteral("Could not load the font %1.").arg(path);
            continue;
        }
        families << QFontDatabase::applicationFontFamilies(id);
    }
    for (const QString& family : { kInter, kGeistMono, kLucide }) {
        if (!families.contains(family))
            problems << QStringLiteral("The font family \"%1\" was not among the bundled fonts.").arg(family);
    }
    return problems;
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
            problems = loadFontFiles();
        }
    }
    // Fonts built elsewhere with the kit's names (a plain QFont in a screen) find them too.
    for (auto it = aliases().cbegin(); it != aliases().cend(); ++it)
        QFont::insertSubstitution(it.key(), it.value());
    return problems;
}

} // namespace

void beginLoadingKitFonts(std::function<void()> first)
{
    Loading& state = loading();
    const std::lock_guard lock(state.mutex);
    if (state.started)
        return;
    state.started = true;
    std::packaged_task<QStringList()> task([first = std::move(first)] {
        if (first)
            first();
        return loadFontFiles();
    });
    state.result = task.get_future();
    state.worker = std::thread(std::move(task));
}

const QStringList& ensureKitFonts()
{
    static const QStringList problems = loadFonts();
    return problems;
}

QString resolveFontFamily(const QString& family) { return aliases().value(family, family); }

QFont kitFont(const QString& family, double pixelSize, int weight, bool italic)
{
    ensureKitFonts();
    QFont font(resolveFontFamily(family));
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    font.setItalic(italic);
    // Hinting moves glyphs to the pixel grid and changes advances with the size; measured text
    // must match what the layout computed, so keep outlines as designed.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace tovril
