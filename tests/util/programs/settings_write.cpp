// Saves one text setting: `settings_write <file> <key> <length>` stores <length> letters under
// <key> in the settings file <file>. Run under a file size limit it dies in the middle of the
// write, as a program killed while saving would.

#include "app/util/preferences.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: settings_write <file> <key> <length>\n");
        return 2;
    }
    corvane::SettingsPreferences preferences(arguments[1]);
    preferences.setString(arguments[2], QString(arguments[3].toInt(), QLatin1Char('x')));
    return 0;
}
