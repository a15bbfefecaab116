// tovril_gallery: renders one scene of the component kit to a PNG, for people to look at.
//
//     tovril_gallery --scene decorator --theme dark --out decorator-dark.png
//     tovril_gallery --list

#include "packages/tovril/src/foundation/fonts.h"
#include "tools/gallery/gallery_scene.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QImage>
#include <QTextStream>
#include <QWidget>

#include <algorithm>
#include <memory>

int main(int argc, char** argv)
{
    // A render needs no display, and pixels should not depend on the screen it would have had.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tovril_gallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a scene of the component kit to a PNG."));
    parser.addHelpOption();
    const QCommandLineOption sceneOption(
        QStringLiteral("scene"), QStringLiteral("Scene to render."), QStringLiteral("name"));
    const QCommandLineOption themeOption(QStringLiteral("theme"),
        QStringLiteral("light or dark (default light)."), QStringLiteral("theme"), QStringLiteral("light"));
    const QCommandLineOption outOption(
        QStringLiteral("out"), QStringLiteral("PNG file to write."), QStringLiteral("file"));
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("Lists the scenes."));
    parser.addOptions({ sceneOption, themeOption, outOption, listOption });
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto all = tovril::gallery::scenes();
    if (parser.isSet(listOption)) {
        for (const auto& entry : all)
            out << entry.name << "\t" << entry.description << "\n";
        return 0;
    }
    const QString name = parser.value(sceneOption);
    const auto it = std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.name == name; });
    if (name.isEmpty() || it == all.end()) {
        err << (name.isEmpty() ? QStringLiteral("No scene given.")
                               : QStringLiteral("No scene named \"%1\".").arg(name))
            << " Scenes:";
        for (const auto& entry : all)
            err << " " << entry.name;
        err << "\n";
        return 2;
    }
    const QString theme = parser.value(themeOption);
    if (theme != QStringLiteral("light") && theme != QStringLiteral("dark")) {
        err << "The theme must be light or dark, not \"" << theme << "\".\n";
        return 2;
    }
    const QString file = parser.value(outOption);
    if (file.isEmpty()) {
        err << "No output file given (--out file.png).\n";
        return 2;
    }

    const QStringList& fontProblems = tovril::ensureKitFonts();
    for (const QString& problem : fontProblems)
        err << problem << "\n";

    tovril::gallery::SceneContext context;
    context.brightness
        = theme == QStringLiteral("dark") ? tovril::Brightness::dark : tovril::Brightness::light;
    std::unique_ptr<QWidget> root(it->build(context));
    root->setAttribute(Qt::WA_DontShowOnScreen, true);
    if (root->minimumSize() != root->maximumSize())
        root->adjustSize();
    root->show();
    // Widgets that learn their style when shown change size, and each level of nesting settles
    // in a later pass of posted layout requests; a scene may also open overlays once it is on
    // screen, and they may open more of their own.
    for (int pass = 0; pass < 8; ++pass)
        QApplication::processEvents();
    const QImage image = root->grab().toImage();
    if (!image.save(file, "PNG")) {
        err << "Could not write " << file << ".\n";
        return 1;
    }
    out << "Wrote " << file << " (" << image.width() << " × " << image.height() << ")\n";
    return fontProblems.isEmpty() ? 0 : 1;
}
