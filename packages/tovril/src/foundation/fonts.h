#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>

namespace tovril {

// Family names as the kit's text styles and the application's themes write them.
namespace FontFamilies {
inline const QString inter = QStringLiteral("packages/tovril/Inter");
inline const QString geistMono = QStringLiteral("packages/tovril/GeistMono");
inline const QString lucide = QStringLiteral("Lucide");
// The application's own text theme names the platform UI font and a monospaced one.
inline const QString systemUi = QStringLiteral(".AppleSystemUIFont");
inline const QString menlo = QStringLiteral("Menlo");
} // namespace FontFamilies

// The platform UI font is a variable font whose weight axis runs flatter than CSS weights: the
// axis value 400 + (w - 400) x this ratio looks like weight w. Inter stands in for it with one
// static face per weight, which an axis value cannot reach.
inline constexpr double kSystemUiWeightAxisRatio = 165.0 / 317.0;

// Registers the fonts compiled into the library (Inter, Geist Mono, Lucide) with Qt and maps
// every name above onto them, once per process; later calls only return the first result.
// Returns the problems met (empty when every font loaded). Needs a QGuiApplication.
// Inter's italics and its faces lighter than Regular are left for ensureKitFontFace().
const QStringList& ensureKitFonts();
// Registers the faces ensureKitFonts() left out, on the calling thread (the one that lays text
// out), the first time a font of that weight or slant is asked for; anything that builds a QFont
// of the kit's families from a weight and a slant calls it first (kitFont, TextStyle::toQFont).
// Problems met then go to the debug log.
void ensureKitFontFace(int weight, bool italic);
// Starts registering the fonts on a thread of its own, so that the caller's next work overlaps
// with it; ensureKitFonts() then waits for it. Font matching on the calling thread must wait for
// ensureKitFonts(), or it may run before the kit's fonts are in. `first` runs on that thread
// before anything touches Qt's font database (a wait for work that prepares it). `loaded` runs
// on that thread once the fonts are registered, so that the caller can wait for them without
// blocking (ensureKitFonts() then returns without a wait once it has run). When loading had
// begun before this call, `loaded` runs at once on the calling thread.
void beginLoadingKitFonts(std::function<void()> first = {}, std::function<void()> loaded = {});

// The family that is really installed for a kit or application family name ("Inter",
// "Geist Mono", "lucide"); other names are returned unchanged.
[[nodiscard]] QString resolveFontFamily(const QString& family);

// A font of a resolved family at a pixel size. Pixel sizes keep text independent of the
// screen's DPI; weights map 1:1 onto Qt's (100…900).
[[nodiscard]] QFont kitFont(const QString& family, double pixelSize, int weight = 400, bool italic = false);

// Font files in the library's resources, registered in two parts: the faces text at start may
// use, and the rest when first asked for. The kit keeps one for the files compiled into it.
class BundledFontFaces {
public:
    explicit BundledFontFaces(QStringList files);

    // Registers every face but the ones left for later; returns the problems met. Runs before
    // anything matches a font, on any one thread.
    [[nodiscard]] QStringList registerAtStart();
    // Registers the faces left for later, once, on the calling thread; problems go to the debug
    // log. Call after registerAtStart() has returned.
    void registerTheRest();
    [[nodiscard]] bool restRegistered() const { return m_restRegistered.load(std::memory_order_acquire); }
    // Whether a font of this weight (100…900) and slant may match a face left for later.
    [[nodiscard]] static bool needsTheRest(int weight, bool italic) { return italic || weight < 400; }

private:
    const QStringList m_files;
    std::mutex m_mutex;
    QStringList m_rest;
    std::atomic<bool> m_restRegistered = false;
};

} // namespace tovril
