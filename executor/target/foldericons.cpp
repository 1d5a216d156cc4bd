/*
 * Draws folder icons in code and installs them in backup folders. iconLayers turns a kind and
 * category into a stack of shapes, each an inside test in unit coordinates with a colour.
 * rasterise turns that stack into BGRA pixels, dibImage wraps the pixels in the ICO image form,
 * and FolderIconData puts the three sizes behind an ICO directory. WriteFolderIcon stores the
 * result as folder.ico and points .directory at it. AddFolderIcon adds the protocol, and
 * AddTargetFolderIcons walks the folders that TargetFolderChain derives.
 */
#include "executor/target/foldericons.h"

#include "executor/run/executor.h"
#include "platform/fileattributes.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace cv {

using namespace Qt::StringLiterals;

namespace {

// A tiny rasteriser: shapes in unit coordinates, 4 x 4 samples a pixel.
struct TRgba
{
    // Components run from 0 to 1; a is the alpha.
    double r, g, b, a;
};

struct TLayer
{
    // Gets a point in unit coordinates, with (0,0) at the top left and y growing downwards,
    // because rasterise fills the top row first.
    std::function<bool(double x, double y)> inside;
    TRgba colour;
};

// Hue in degrees from 0 to under 360, saturation and value from 0 to 1. For example, h=0, s=0.6,
// v=0.88 gives c=0.528, x=0 and m=0.352, so the result is (0.88, 0.352, 0.352).
TRgba hsv(double h, double s, double v)
{
    const double c = v * s;
    const double hp = std::fmod(h / 60.0, 6.0);
    const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1) {
        r = c;
        g = x;
    } else if (hp < 2) {
        r = x;
        g = c;
    } else if (hp < 3) {
        g = c;
        b = x;
    } else if (hp < 4) {
        g = x;
        b = c;
    } else if (hp < 5) {
        r = x;
        b = c;
    } else {
        r = c;
        b = x;
    }
    const double m = v - c;
    return {r + m, g + m, b + m, 1.0};
}

// A factor below 1 darkens and one above 1 lightens (1.18 for the front edge). Each channel is
// capped at 1, and alpha is kept.
TRgba shade(TRgba c, double factor)
{
    return {std::clamp(c.r * factor, 0.0, 1.0), std::clamp(c.g * factor, 0.0, 1.0),
            std::clamp(c.b * factor, 0.0, 1.0), c.a};
}

std::function<bool(double, double)> roundedRect(double x0, double y0, double x1, double y1, double radius)
{
    return [=](double x, double y) {
        if (x < x0 || x > x1 || y < y0 || y > y1)
            return false;
        // Clamps the point into the rectangle shrunk by the radius, then measures the distance to
        // that nearest point. Along the straight sides this distance is zero, so only the corners
        // are rounded. This needs a radius no larger than half the width or height.
        const double cx = std::clamp(x, x0 + radius, x1 - radius);
        const double cy = std::clamp(y, y0 + radius, y1 - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

std::function<bool(double, double)> circle(double cx, double cy, double r)
{
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

std::function<bool(double, double)> ring(double cx, double cy, double outer, double inner)
{
    // Both bounds are inclusive, so the ring includes its inner and outer edges.
    return [=](double x, double y) {
        const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d <= outer * outer && d >= inner * inner;
    };
}

TRgba kindColour(TFolderIconKind kind, int category)
{
    switch (kind) {
    case TFolderIconKind::Media:
        return {0.18, 0.47, 0.80, 1};
    case TFolderIconKind::User:
        return {0.22, 0.62, 0.35, 1};
    case TFolderIconKind::Archive:
        return {0.80, 0.50, 0.14, 1};
    case TFolderIconKind::Category:
        break;
    }
    // Numbers outside 0 to 10 fall back to 0. The 11 categories are spread evenly over the hue
    // circle, 360/11 ≈ 32.7 degrees apart, so category 3 gets a hue of about 98.2.
    const int c = (category >= 0 && category <= 10) ? category : 0;
    return hsv(c * 360.0 / 11.0, 0.60, 0.88);
}

std::vector<TLayer> iconLayers(TFolderIconKind kind, int category)
{
    const TRgba base = kindColour(kind, category);
    const TRgba white{1, 1, 1, 1};
    // The glyph is a darker shade of the base colour, drawn on the white badge.
    const TRgba glyph = shade(base, 0.75);
    // Layers are painted in order, each over the ones before. The tab comes first, so the back and
    // front cover its lower part.
    std::vector<TLayer> layers{
        {roundedRect(0.04, 0.10, 0.46, 0.30, 0.05), shade(base, 0.70)}, // tab
        {roundedRect(0.04, 0.18, 0.96, 0.88, 0.06), shade(base, 0.70)}, // back
        {roundedRect(0.04, 0.30, 0.96, 0.90, 0.06), base},              // front
        {roundedRect(0.04, 0.30, 0.96, 0.36, 0.03), shade(base, 1.18)}, // front edge light
        {circle(0.68, 0.64, 0.22), white},                              // badge
    };
    // Each kind adds its glyph inside the badge circle centred at (0.68, 0.64).
    switch (kind) {
    case TFolderIconKind::Media: // a disc
        layers.push_back({ring(0.68, 0.64, 0.16, 0.05), glyph});
        break;
    case TFolderIconKind::User: // head and shoulders
        layers.push_back({circle(0.68, 0.57, 0.065), glyph});
        layers.push_back({[](double x, double y) {
                              const double dx = (x - 0.68) / 0.13, dy = (y - 0.78) / 0.11;
                              // Keeps only the part of the ellipse at or above its centre line,
                              // since y grows downwards. This gives a dome 0.26 wide for the
                              // shoulders.
                              return y <= 0.78 && dx * dx + dy * dy <= 1.0;
                          },
                          glyph});
        break;
    case TFolderIconKind::Archive: // a box with a lid
        layers.push_back({roundedRect(0.56, 0.53, 0.80, 0.59, 0.01), glyph});
        layers.push_back({roundedRect(0.58, 0.60, 0.78, 0.76, 0.01), glyph});
        layers.push_back({roundedRect(0.64, 0.63, 0.72, 0.66, 0.005), white});
        break;
    case TFolderIconKind::Category: // a dot in the category's colour
        layers.push_back({circle(0.68, 0.64, 0.12), glyph});
        break;
    }
    return layers;
}

// BGRA rows, top row first.
QByteArray rasterise(const std::vector<TLayer>& layers, int size)
{
    QByteArray out(size * size * 4, '\0');
    // 4 x 4 = 16 samples per pixel, tested separately for each layer.
    constexpr int n = 4;
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            TRgba acc{0, 0, 0, 0}; // premultiplied
            for (const TLayer& layer : layers) {
                int hits = 0;
                for (int sy = 0; sy < n; ++sy)
                    for (int sx = 0; sx < n; ++sx)
                        if (layer.inside((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size))
                            ++hits;
                // Coverage is the share of samples that hit, times the layer's alpha. For example,
                // 8 of 16 hits with alpha 1 gives a = 0.5.
                const double a = layer.colour.a * hits / (n * n);
                // The "over" operator on premultiplied values: a = 1 replaces what lies below, and
                // a = 0 leaves it unchanged.
                acc = {layer.colour.r * a + acc.r * (1 - a), layer.colour.g * a + acc.g * (1 - a),
                       layer.colour.b * a + acc.b * (1 - a), a + acc.a * (1 - a)};
            }
            const auto byte = [](double v) { return char(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            const double a = acc.a;
            char* p = out.data() + (py * size + px) * 4;
            // Divides out the premultiplied alpha. Pixels no layer touched stay zero in all four
            // bytes.
            p[0] = byte(a > 0 ? acc.b / a : 0);
            p[1] = byte(a > 0 ? acc.g / a : 0);
            p[2] = byte(a > 0 ? acc.r / a : 0);
            p[3] = byte(a);
        }
    return out;
}

// ICO and BMP fields are little-endian.
void putLe16(QByteArray& b, quint16 v)
{
    char d[2];
    qToLittleEndian(v, d);
    b.append(d, 2);
}

void putLe32(QByteArray& b, quint32 v)
{
    char d[4];
    qToLittleEndian(v, d);
    b.append(d, 4);
}

// One icon image as the ICO format keeps it: a bottom-up 32-bit DIB of
// double height followed by the 1-bit mask (set where fully transparent).
QByteArray dibImage(const QByteArray& bgra, int size)
{
    QByteArray b;
    // Mask rows are padded to whole 32-bit words: 4 bytes for 16 and 32 pixels, 8 bytes for 48.
    const int maskStride = ((size + 31) / 32) * 4;
    // BITMAPINFOHEADER: header size 40, width, doubled height covering colour plus mask, 1 plane,
    // 32 bits, 0 for no compression, then the image size and four zero fields.
    putLe32(b, 40);
    putLe32(b, quint32(size));
    putLe32(b, quint32(size * 2));
    putLe16(b, 1);
    putLe16(b, 32);
    putLe32(b, 0);
    // At 16 pixels this is 16*16*4 + 4*16 = 1088 bytes.
    putLe32(b, quint32(size * size * 4 + maskStride * size));
    for (int i = 0; i < 4; ++i)
        putLe32(b, 0);
    for (int row = size - 1; row >= 0; --row)
        b.append(bgra.constData() + row * size * 4, size * 4);
    for (int row = size - 1; row >= 0; --row) {
        QByteArray line(maskStride, '\0');
        for (int x = 0; x < size; ++x)
            if (bgra.at((row * size + x) * 4 + 3) == 0)
                line[x / 8] = char(line.at(x / 8) | (0x80 >> (x % 8)));
        b.append(line);
    }
    return b;
}

// Points the folder's .directory at folder.ico, keeping the rest of a file
// that is already there (file managers keep view settings in it).
bool writeDirectoryFile(const QString& path)
{
    QStringList lines;
    QFile existing(path);
    // A missing .directory starts from no lines. One that exists but cannot be read returns false
    // without writing anything.
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            return false;
        lines = QString::fromUtf8(existing.readAll()).split(u'\n');
        existing.close();
        // Trailing blank lines are dropped so that the final join plus a single newline ends the
        // file cleanly.
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
    }
    const QString iconLine = u"Icon=./folder.ico"_s;
    qsizetype section = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).trimmed() == u"[Desktop Entry]"_s) {
            section = i;
            break;
        }
    if (section < 0) {
        // A new section is separated from existing content by one empty line.
        if (!lines.isEmpty())
            lines.append(QString());
        lines << u"[Desktop Entry]"_s << iconLine;
    } else {
        qsizetype i = section + 1;
        bool replaced = false;
        // Looks only up to the next section header. Every Icon line found there is replaced; if
        // there is none, the line goes directly after the header.
        for (; i < lines.size() && !lines.at(i).trimmed().startsWith(u'['); ++i)
            if (lines.at(i).trimmed().startsWith(u"Icon="_s) ||
                lines.at(i).trimmed().startsWith(u"Icon ="_s)) {
                lines[i] = iconLine;
                replaced = true;
            }
        if (!replaced)
            lines.insert(section + 1, iconLine);
    }
    QSaveFile out(path);
    const QByteArray data = (lines.join(u'\n') + u'\n').toUtf8();
    // QSaveFile replaces the file only on commit, so a failed write leaves the old .directory as
    // it was.
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && out.commit();
}

} // namespace

QByteArray FolderIconData(TFolderIconKind kind, int category)
{
    static constexpr std::array<int, 3> sizes{16, 32, 48};
    const std::vector<TLayer> layers = iconLayers(kind, category);
    std::vector<QByteArray> images;
    for (const int size : sizes)
        images.push_back(dibImage(rasterise(layers, size), size));
    QByteArray ico;
    // ICONDIR: reserved 0, type 1 for icons, then the image count.
    putLe16(ico, 0);
    putLe16(ico, 1);
    putLe16(ico, quint16(sizes.size()));
    // The first image follows the 6-byte header and one 16-byte entry per image, which is 54 bytes
    // for three sizes.
    quint32 offset = quint32(6 + 16 * sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        // Width and height each fit in one byte, since the largest size is 48.
        ico.append(char(sizes[i]));
        ico.append(char(sizes[i]));
        // Colour count 0 (no palette) and the reserved byte.
        ico.append('\0');
        ico.append('\0');
        putLe16(ico, 1);
        putLe16(ico, 32);
        putLe32(ico, quint32(images[i].size()));
        putLe32(ico, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray& image : images)
        ico.append(image);
    return ico;
}

TFolderIconResult WriteFolderIcon(const QString& nativeFolder, TFolderIconKind kind, int category)
{
    const QString iconPath = QDir(nativeFolder).filePath(u"folder.ico"_s);
    // This check comes before anything is created, so an existing folder.ico is never rewritten
    // and its .directory is not touched.
    if (QFileInfo::exists(iconPath))
        return TFolderIconResult::AlreadyThere;
    // An empty path is rejected. mkpath also succeeds when the folder already exists.
    if (nativeFolder.isEmpty() || !QDir().mkpath(nativeFolder))
        return TFolderIconResult::CannotCreate;
    // Written whole or not at all: a half icon would stay for ever, since an
    // existing folder.ico is never touched again.
    QSaveFile icon(iconPath);
    const QByteArray data = FolderIconData(kind, category);
    if (!icon.open(QIODevice::WriteOnly) || icon.write(data) != data.size() || !icon.commit())
        return TFolderIconResult::WriteFailed;
    // .directory is written only after the icon has been committed.
    const QString directoryPath = QDir(nativeFolder).filePath(u".directory"_s);
    if (!writeDirectoryFile(directoryPath))
        return TFolderIconResult::WriteFailed;
    // Both files are marked hidden only after both writes have succeeded.
    platform::setHidden(platform::toWindowsPath(iconPath), true);
    platform::setHidden(platform::toWindowsPath(directoryPath), true);
    return TFolderIconResult::Added;
}

TFolderIconResult AddFolderIcon(TExecutor& executor, const QString& folder, TFolderIconKind kind,
                                int category)
{
    // Only CannotCreate goes into the protocol; the other results are returned without a line.
    const TFolderIconResult result = WriteFolderIcon(platform::toNativePath(folder), kind, category);
    if (result == TFolderIconResult::CannotCreate) {
        executor.AddLastSystemError();
        executor.AddProtocolLine(TProtocolLevel::Error,
                                 u"Fehler bei Ordnersymbol-Pfaderstellung: "_s + folder);
    }
    return result;
}

void AddTargetFolderIcons(TExecutor& executor, const TTargetFolders& folders)
{
    // With the option off, no folder is touched.
    if (!executor.State().options.addFolderIcons)
        return;
    // The entries refer to the strings in `folders` and list them outermost first, so parents get
    // their icons before their children.
    const struct
    {
        const QString& folder;
        TFolderIconKind kind;
    } steps[] = {
        {folders.mediaFolder, TFolderIconKind::Media},
        {folders.userFolder, TFolderIconKind::User},
        {folders.categoryFolder, TFolderIconKind::Category},
        {folders.archiveFolder, TFolderIconKind::Archive},
    };
    for (const auto& step : steps)
        if (!step.folder.isEmpty())
            AddFolderIcon(executor, step.folder, step.kind, folders.category);
}

TTargetFolders TargetFolderChain(const QString& root, const QString& mediaSetFolder, const QString& userFolder,
                                 const QString& categoryFolder)
{
    // Strips backslashes from both ends of the part and appends exactly one. For example, root
    // "D:\Backup\" with "\Set1\" gives "D:\Backup\Set1\".
    auto below = [](const QString& base, QString part) {
        while (part.startsWith(u'\\'))
            part.remove(0, 1);
        while (part.endsWith(u'\\'))
            part.chop(1);
        return part.isEmpty() ? QString() : base + part + u'\\';
    };
    TTargetFolders folders;
    folders.mediaFolder = below(root, mediaSetFolder);
    // An empty level adds no folder, so the next level hangs below the nearest one that exists.
    // With no media folder, user part "U1" gives root + "U1\".
    const QString outer = folders.mediaFolder.isEmpty() ? root : folders.mediaFolder;
    folders.userFolder = below(outer, userFolder);
    folders.categoryFolder = below(folders.userFolder.isEmpty() ? outer : folders.userFolder, categoryFolder);
    // category and archiveFolder are left at their defaults here.
    return folders;
}

} // namespace cv
