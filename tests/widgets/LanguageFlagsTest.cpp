#include "widgets/FlagPictures.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

// The options dialog shows a language's flag by the key of its file; every shipped language has
// one.
TEST(LanguageFlags, EveryShippedLanguageHasAFlag) {
    const QDir folder(QStringLiteral(QUORELL_SOURCE_DIR "/data/Lang"));
    const QFileInfoList files = folder.entryInfoList({"*.xml"}, QDir::Files);
    ASSERT_GE(files.size(), 6);
    for (const QFileInfo& file : files) {
        const QPixmap flag =
            FlagPicture(QStringLiteral("FLAG") + file.completeBaseName().toUpper());
        EXPECT_FALSE(flag.isNull()) << file.fileName().toStdString();
        EXPECT_EQ(flag.size(), FlagPictureSize) << file.fileName().toStdString();
    }
}
