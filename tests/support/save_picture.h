#pragma once
// Saves a picture for a person to look at under a fixed path in the build folder. It is written
// under another name and renamed into place, so whoever reads the path (the test itself, or a
// second run of the suite in the same build folder) sees a whole picture, never half a file.
#include <QImage>
#include <QSaveFile>
#include <QString>

namespace testsupport {

inline bool SavePicture(const QImage& image, const QString& path) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

}  // namespace testsupport
