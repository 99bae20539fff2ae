/*
 * Checks the copy of a picture made for upload: turned upright, kept within a size bound, stripped
 * of metadata and encoded as JPEG, then written to a private folder. A helper makes pictures with
 * a known colour band, a quarter turn in the orientation tag and a text to look for. The copies
 * are decoded without applying any orientation, so what the tests measure is the stored pixels.
 */
#include "shared/services/picture_upload_copy.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// A picture wider than tall, stored with a quarter turn in its orientation tag and a text
// chunk standing for its metadata.
QByteArray taggedPicture(const char* format, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The band is 20 rows high. Turned clockwise by a quarter, it becomes the 20 rightmost
    // columns.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(255, 0, 0)); // a red band along the stored top
    image.setText(QStringLiteral("GPS"), QStringLiteral("-6.7924,39.2083"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // The turn is recorded in the file and the pixels stay as they are: 3000 by 1000 is stored,
    // and a reader that honours the tag shows 1000 by 3000.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

QImage decoded(const QByteArray& jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false); // as stored: upright already
    return reader.read();
}

TEST(PictureUploadCopyTest, UprightJpegWithinTheBoundWithoutMetadata)
{
    for (const char* format : { "png", "jpeg" }) {
        SCOPED_TRACE(format);
        const QByteArray original = taggedPicture(format, QSize(3000, 1000));
        // Upright the picture is 1000 wide and 3000 tall.
        const std::optional<QByteArray> receipt
            = PictureUploadCopy::jpeg(original, PictureUploadCopy::Bound::width, 1200);
        ASSERT_TRUE(receipt);
        // These two bytes open every JPEG, so a PNG source must have been encoded again.
        ASSERT_TRUE(receipt->startsWith("\xFF\xD8"));
        EXPECT_FALSE(receipt->contains("-6.7924"));
        EXPECT_FALSE(receipt->contains("Exif"));
        const QImage upright = decoded(*receipt);
        EXPECT_EQ(upright.size(), QSize(1000, 3000)); // never upscaled
        // The red band of the stored top is now the right edge.
        EXPECT_GT(qRed(upright.pixel(995, 1500)), 200);
        EXPECT_LT(qGreen(upright.pixel(995, 1500)), 60);

        const std::optional<QByteArray> proof
            = PictureUploadCopy::jpeg(original, PictureUploadCopy::Bound::longestSide, 1200);
        ASSERT_TRUE(proof);
        // The longest side goes from 3000 to 1200, a factor of 0.4, which takes the width from
        // 1000 to 400.
        EXPECT_EQ(decoded(*proof).size(), QSize(400, 1200));
    }
    const QByteArray wide = taggedPicture("png", QSize(1000, 5000)); // upright 5000 wide
    // Here the width is over the bound: 5000 to 1200 is a factor of 0.24, so the height goes from
    // 1000 to 240.
    EXPECT_EQ(decoded(*PictureUploadCopy::jpeg(wide, PictureUploadCopy::Bound::width, 1200)).size(),
        QSize(1200, 240));
}

TEST(PictureUploadCopyTest, BytesThatAreNoPictureGiveNone)
{
    EXPECT_FALSE(PictureUploadCopy::jpeg(QByteArray("just some text, named .jpg"),
        PictureUploadCopy::Bound::width, 1200));
    EXPECT_FALSE(PictureUploadCopy::jpeg({}, PictureUploadCopy::Bound::width, 1200));
}

TEST(PictureUploadCopyTest, WrittenWholeUnderAFreshNameInAPrivateFolder)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("receipts"));
    // The receipts folder does not exist yet, so the write has to create it. Writing the same
    // bytes twice must still give two files.
    const std::optional<QString> first = PictureUploadCopy::writePrivate("jpeg-bytes", folder);
    const std::optional<QString> second = PictureUploadCopy::writePrivate("jpeg-bytes", folder);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(QFileInfo(*first).dir().absolutePath(), QDir(folder).absolutePath());
    QFile file(*first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "jpeg-bytes");
    // The mask picks out reading by the group and reading or writing by others; none of these may
    // be set on the folder.
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

} // namespace
