// Renders the program's own picture into an icon theme's size folders:
//   linamp_render_icons OUTDIR NAME SIZE...  ->  OUTDIR/<n>x<n>/apps/NAME.png
// Painting into a QImage needs no display and no platform plugin.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "ui/qt/AppArt.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: linamp_render_icons OUTDIR NAME SIZE...\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 1) {
            std::fprintf(stderr, "linamp_render_icons: bad size %s\n", argv[i]);
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        const QString file = dir + '/' + name + QStringLiteral(".png");
        if (!QDir().mkpath(dir) || !linamp::PanelImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "linamp_render_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
