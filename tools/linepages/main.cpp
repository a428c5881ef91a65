// Writes one generated line page as a PNG, and its lines as JSON beside it (same name, .json).
//   make_line_pages <variation> <seed> <width> <height> [--no-descenders] <out.png>
#include "linepages.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char *argv[]) {
    // It draws into pictures only: no display needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool descenders = !args.removeAll(QStringLiteral("--no-descenders"));
    linepages::PageSpec spec;
    bool ok = args.size() == 5 && linepages::variationFromName(args[0], &spec.variation);
    bool seedOk = false, widthOk = false, heightOk = false;
    if (ok) {
        spec.seed = args[1].toUInt(&seedOk);
        spec.width = args[2].toInt(&widthOk);
        spec.height = args[3].toInt(&heightOk);
    }
    if (!ok || !seedOk || !widthOk || !heightOk || spec.width < 200 || spec.height < 200) {
        QStringList names;
        for (linepages::Variation v : linepages::allVariations())
            names << linepages::variationName(v);
        QTextStream(stderr) << "usage: make_line_pages " << names.join('|')
                            << " <seed> <width> <height> [--no-descenders] <out.png>\n";
        return 2;
    }
    spec.descenders = descenders;
    const linepages::Page page = linepages::makePage(spec);
    const QString out = args[4];
    if (!page.image.save(out, "PNG")) {
        QTextStream(stderr) << "cannot write " << out << "\n";
        return 1;
    }
    QFile json(out.left(out.lastIndexOf('.')) + QStringLiteral(".json"));
    if (!json.open(QIODevice::WriteOnly) || json.write(linepages::linesJson(page)) < 0) {
        QTextStream(stderr) << "cannot write " << json.fileName() << "\n";
        return 1;
    }
    return 0;
}
