#pragma once
// Saves a picture for a person to look at under a fixed path in the build folder. It is written
// under another name and renamed into place, so whoever reads the path (the test itself, or a
// second run of the suite in the same build folder) sees a whole picture, never half a file.
#include <QImage>
#include <QSaveFile>
#include <QSet>
#include <QString>

namespace testsupport {

inline bool SavePicture(const QImage& image, const QString& path) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

// Distinct colours on every second pixel of every second line: a window that drew nothing shows
// only a handful.
inline int SampledColourCount(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

}  // namespace testsupport
