/*
 * Reads a pointer image file whole, decodes it from memory with Qt's image reader and makes a
 * cursor from it. When the header marks the file as a cursor file, the hot spot from its first
 * directory entry is used. loadPointerImage throws Error for a missing, unopenable or undecodable
 * file, and tryLoadPointerImage turns such an Error into an empty optional.
 */
#include "app/gui/PointerImage.h"

#include "core/Error.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

namespace cw {

namespace {

// Little-endian 16-bit value at byte at; the caller must ensure that at + 1 is within bytes.
unsigned le16(const QByteArray& bytes, int at)
{
    return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8);
}

// The hot spot of the first image of a cursor file (type 2), when the file is one.
std::optional<QPoint> cursorHotSpot(const QByteArray& bytes)
{
    // The layout is a 6-byte header (reserved 0, type 2, image count at least 1) followed by
    // 16-byte entries. The hot spot's x is at offset 4 of an entry and its y at offset 6.
    constexpr int kHeader = 6, kEntry = 16;
    if (bytes.size() < kHeader + kEntry || le16(bytes, 0) != 0 || le16(bytes, 2) != 2 || le16(bytes, 4) < 1)
        return std::nullopt;
    return QPoint(static_cast<int>(le16(bytes, kHeader + 4)), static_cast<int>(le16(bytes, kHeader + 6)));
}

} // namespace

QCursor loadPointerImage(const QString& path)
{
    QFile file(path);
    // A missing file and an existing file that cannot be opened raise different errors.
    if (!file.exists())
        throw Error(ErrorNumber::FileNotFound, QStringLiteral("File not found"));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(ErrorNumber::PermissionDenied, QStringLiteral("Permission denied"));
    const QByteArray bytes = file.readAll();

    // The bytes are read once and serve both the decoder and the hot-spot lookup.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Qt's icon reader takes cursor files too.
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    if (image.isNull())
        throw Error(ErrorNumber::InvalidPicture, QStringLiteral("Invalid picture"));

    const QPixmap pixmap = QPixmap::fromImage(image);
    if (const auto hotSpot = cursorHotSpot(bytes)) {
        // Clamping keeps the hot spot inside the image: (40, 5) on a 32 by 32 image becomes (31,
        // 5).
        const int x = std::clamp(hotSpot->x(), 0, image.width() - 1);
        const int y = std::clamp(hotSpot->y(), 0, image.height() - 1);
        return QCursor(pixmap, x, y);
    }
    // With no hot spot given, QCursor places it at the pixmap's centre.
    return QCursor(pixmap);
}

std::optional<QCursor> tryLoadPointerImage(const QString& path)
{
    try {
        return loadPointerImage(path);
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace cw
