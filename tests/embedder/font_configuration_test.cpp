#include "embedder/font_configuration.h"

#include <QFontDatabase>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <future>

#if defined(Q_OS_LINUX)
#include <fontconfig/fontconfig.h>
#endif

namespace embedder {
namespace {

#if defined(Q_OS_LINUX)
// The families a configuration of fontconfig's own lists, set up apart from the process's one.
QSet<QString> familiesOfASeparateConfiguration()
{
    QSet<QString> families;
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
    if (FcFontSet* fonts = config ? FcFontList(config, pattern, objects) : nullptr) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                families.insert(QString::fromUtf8(reinterpret_cast<const char*>(family)));
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (config)
        FcConfigDestroy(config);
    return families;
}
#endif

// Waiting needs no set-up begun (tools and tests load fonts without the host), and the set-up the
// host begins early, begun twice and awaited from two threads, gives Qt's font database every
// family fontconfig knows: the configuration was read whole on the thread of its own.
TEST(FontConfiguration, BegunEarlyItGivesQtEveryFamily)
{
    awaitFontConfiguration();
    beginFontConfiguration();
    beginFontConfiguration();
    auto other = std::async(std::launch::async, [] { awaitFontConfiguration(); });
    awaitFontConfiguration();
    other.get();

    const QStringList qtFamilies = QFontDatabase::families();
    EXPECT_FALSE(qtFamilies.isEmpty());
#if defined(Q_OS_LINUX)
    const QSet<QString> expected = familiesOfASeparateConfiguration();
    EXPECT_FALSE(expected.isEmpty());
    for (const QString& family : expected)
        EXPECT_TRUE(qtFamilies.contains(family)) << family.toStdString();
#endif
}

} // namespace
} // namespace embedder
