// Prints the kit's resolved light or dark theme as text, one value per line, for review and for
// comparison with the checked-in expectation.

#include "packages/tovril/src/theme/data_dump.h"

#include <cstdio>
#include <cstring>

namespace {

int usage()
{
    std::fputs("usage: tovril_theme_dump --light|--dark [--no-secondary-border]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<tovril::Brightness> brightness;
    bool noSecondaryBorder = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--light") == 0 && !brightness)
            brightness = tovril::Brightness::light;
        else if (std::strcmp(argv[i], "--dark") == 0 && !brightness)
            brightness = tovril::Brightness::dark;
        else if (std::strcmp(argv[i], "--no-secondary-border") == 0)
            noSecondaryBorder = true;
        else
            return usage();
    }
    if (!brightness)
        return usage();
    const QByteArray text
        = tovril::dumpThemeData(tovril::referenceThemeData(*brightness, noSecondaryBorder)).toUtf8();
    if (std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout) != std::size_t(text.size()))
        return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}
