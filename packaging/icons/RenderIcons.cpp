// Renders the program's own picture into an icon theme's size folders, or
// into one Windows icon file with an image per size:
//   linamp_render_icons OUTDIR NAME SIZE...  ->  OUTDIR/<n>x<n>/apps/NAME.png
//   linamp_render_icons --ico FILE SIZE...   ->  FILE (.ico)
// Painting into a QImage needs no display and no platform plugin.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ui/qt/AppArt.h"

namespace {

void Put16(QByteArray& out, std::uint16_t v) {
    out.append(char(v & 0xFF)).append(char(v >> 8));
}

void Put32(QByteArray& out, std::uint32_t v) {
    Put16(out, std::uint16_t(v & 0xFFFF));
    Put16(out, std::uint16_t(v >> 16));
}

// One image of an icon file: a 32-bit device-independent bitmap (height
// doubled for the mask that follows it, rows bottom up), which every
// Windows and every icon tool reads; the 256 one as PNG, as Windows keeps it.
QByteArray IconImage(int size) {
    const QImage image = linamp::PanelImage(size).convertToFormat(QImage::Format_ARGB32);
    QByteArray out;
    if (size >= 256) {
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return out;
    }
    const int maskStride = ((size + 31) / 32) * 4;
    Put32(out, 40);
    Put32(out, std::uint32_t(size));
    Put32(out, std::uint32_t(2 * size));
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits per pixel
    Put32(out, 0);   // no compression
    Put32(out, std::uint32_t(size * size * 4 + maskStride * size));
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            out.append(char(qBlue(row[x]))).append(char(qGreen(row[x])));
            out.append(char(qRed(row[x]))).append(char(qAlpha(row[x])));
        }
    }
    // The mask: set where the picture is wholly transparent.
    for (int y = size - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray bits(maskStride, '\0');
        for (int x = 0; x < size; ++x)
            if (qAlpha(row[x]) == 0) bits[x / 8] = char(bits[x / 8] | (0x80 >> (x % 8)));
        out.append(bits);
    }
    return out;
}

bool WriteIco(const QString& file, const std::vector<int>& sizes) {
    std::vector<QByteArray> images;
    for (int size : sizes) images.push_back(IconImage(size));
    QByteArray out;
    Put16(out, 0);
    Put16(out, 1);  // an icon, not a cursor
    Put16(out, std::uint16_t(images.size()));
    std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = sizes[i];
        out.append(char(size >= 256 ? 0 : size)).append(char(size >= 256 ? 0 : size));
        out.append('\0').append('\0');  // no palette
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, std::uint32_t(images[i].size()));
        Put32(out, offset);
        offset += std::uint32_t(images[i].size());
    }
    for (const QByteArray& image : images) out.append(image);
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size() && f.flush();
}

std::vector<int> Sizes(int argc, char** argv, int first) {
    std::vector<int> sizes;
    for (int i = first; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > 256) {
            std::fprintf(stderr, "linamp_render_icons: bad size %s\n", argv[i]);
            std::exit(2);
        }
        sizes.push_back(size);
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: linamp_render_icons OUTDIR NAME SIZE...\n"
                     "       linamp_render_icons --ico FILE SIZE...\n");
        return 2;
    }
    if (QString::fromLocal8Bit(argv[1]) == QStringLiteral("--ico")) {
        const QString file = QString::fromLocal8Bit(argv[2]);
        if (!WriteIco(file, Sizes(argc, argv, 3))) {
            std::fprintf(stderr, "linamp_render_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
        return 0;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int size : Sizes(argc, argv, 3)) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        const QString file = dir + '/' + name + QStringLiteral(".png");
        if (!QDir().mkpath(dir) || !linamp::PanelImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "linamp_render_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
