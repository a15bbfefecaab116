#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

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

// Registers the fonts compiled into the library (Inter, Geist Mono, Lucide) with Qt and maps
// every name above onto them, once per process; later calls only return the first result.
// Returns the problems met (empty when every font loaded). Needs a QGuiApplication.
const QStringList& ensureKitFonts();
// Starts registering the fonts on a thread of its own, so that the caller's next work overlaps
// with it; ensureKitFonts() then waits for it. Font matching on the calling thread must wait for
// ensureKitFonts(), or it may run before the kit's fonts are in. `first` runs on that thread
// before anything touches Qt's font database (a wait for work that prepares it).
void beginLoadingKitFonts(std::function<void()> first = {});

// The family that is really installed for a kit or application family name ("Inter",
// "Geist Mono", "lucide"); other names are returned unchanged.
[[nodiscard]] QString resolveFontFamily(const QString& family);

// A font of a resolved family at a pixel size. Pixel sizes keep text independent of the
// screen's DPI; weights map 1:1 onto Qt's (100…900).
[[nodiscard]] QFont kitFont(const QString& family, double pixelSize, int weight = 400, bool italic = false);

} // namespace tovril
