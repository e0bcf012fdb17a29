/*
 * Checks that product data is read from a package file into TOEMInfo and that registry paths are
 * composed from its company and product. The fixture writes a document with WritePackageFile and
 * the tests read it back with ReadProductInfo, so writer and reader are exercised as a pair. The
 * application's own reg.enc is read through InitProductInfo instead, and its result is seen
 * through OEMInfo and RegistryKeys.
 */
#include "catalogue/ProductInfo.h"
#include "package/PackageErrors.h"
#include "package/PackageWriter.h"
#include "settings/RegistryKeys.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The child element repeats Product with another value, so ExpectFull also proves that only the
// root's attributes count.
const QByteArray kProduct =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Info Name=\"N\" Company=\"Acme Tools\" ShortCompanyName=\"Acme\" Product=\"Quorell\" "
    "HomepageLink=\"https://h/\" OrderLink=\"https://o/\" SupportLink=\"https://s/\" "
    "PrivacyLink=\"https://p/\"><Child Product=\"ignored\"/></Info>\n";

void ExpectFull(const TOEMInfo& info) {
    EXPECT_EQ(info.Name, "N");
    EXPECT_EQ(info.Company, "Acme Tools");
    EXPECT_EQ(info.ShortCompanyName, "Acme");
    EXPECT_EQ(info.Product, "Quorell");
    EXPECT_EQ(info.HomepageLink, "https://h/");
    EXPECT_EQ(info.OrderLink, "https://o/");
    EXPECT_EQ(info.SupportLink, "https://s/");
    EXPECT_EQ(info.PrivacyLink, "https://p/");
}

class ProductFile : public ::testing::Test {
protected:
    // The path is the same on each call, so a test has to read one file before it writes the next.
    QString Write(const QByteArray& document, const TPackageOptions& options) {
        const QString path = dir.filePath("reg.enc");
        WritePackageFile(path, document, options);
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ProductFile, PlainAndProtectedFilesReadTheSame) {
    // The reader gets only a path, so it must find out from the file itself which of the three
    // option sets wrote it.
    ExpectFull(ReadProductInfo(Write(kProduct, {})));
    ExpectFull(ReadProductInfo(Write(kProduct, TPackageOptions{false, true, 3, {}, false})));
    ExpectFull(ReadProductInfo(Write(kProduct, TPackageOptions{false, true, 2, {}, true})));
}

TEST_F(ProductFile, AttributeNamesAreCaseSensitive) {
    // Only Company matches exactly; product and NAME are left unread. The root is called r here
    // and Info in kProduct, so its name does not matter.
    const TOEMInfo info = ReadProductInfo(
        Write("<r product=\"lower\" Company=\"C\" NAME=\"upper\"/>", TPackageOptions{}));
    EXPECT_TRUE(info.Product.isEmpty());
    EXPECT_TRUE(info.Name.isEmpty());
    EXPECT_EQ(info.Company, "C");
}

TEST_F(ProductFile, MalformedDocumentGivesEmptyFields) {
    // The root element is never closed. The attributes before the error are dropped too, and no
    // exception is thrown.
    const TOEMInfo info = ReadProductInfo(
        Write("<r Product=\"P\" Company=\"C\">", TPackageOptions{false, true, 3, {}, false}));
    EXPECT_TRUE(info.Product.isEmpty());
    EXPECT_TRUE(info.Company.isEmpty());
    // Empty fields still give a usable key: the company level is left out and the product falls
    // back to Quorell.
    const TRegistryKeys keys = ComposeRegistryKeys(info.Company, info.Product);
    EXPECT_EQ(keys.RegBaseKey, "Software\\Quorell");
}

TEST_F(ProductFile, UnreadableFileStopsTheStart) {
    EXPECT_THROW(ReadProductInfo(dir.filePath("missing.enc")), EPackageError);
    QFile bad(dir.filePath("bad.enc"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The length 4 is passed explicitly because the constructor would otherwise stop at the first
    // zero byte. The readable document after the header must not be accepted as a plain file.
    bad.write(QByteArray("BINARYSTREAM") + QByteArray("\x04\0\0\0", 4) + kProduct);
    bad.close();
    EXPECT_THROW(ReadProductInfo(bad.fileName()), EPackageError);
}

TEST(ProductInfo, ShippedFileNamesTheProductAndItsKeys) {
    // Has to come before OEMInfo and RegistryKeys, which take no arguments and are expected to
    // reflect the file read here.
    InitProductInfo(QStringLiteral(QUORELL_APP_DIR "/reg.enc"));
    const TOEMInfo& info = OEMInfo();
    EXPECT_EQ(info.Product, "Quorell");
    EXPECT_FALSE(info.Company.isEmpty());
    for (const QString& link :
         {info.HomepageLink, info.OrderLink, info.SupportLink, info.PrivacyLink}) {
        EXPECT_TRUE(link.startsWith("https://")) << qPrintable(link);
    }
    EXPECT_EQ(RegistryKeys().RegBaseKey, "Software\\" + info.Company + "\\Quorell");
}

TEST(RegistryKeyPaths, ComposedFromCompanyAndProduct) {
    struct Case {
        const char* company;
        const char* product;
        const char* base;
    };
    for (const Case c :
         {Case{"Acme", "Quorell", "Software\\Acme\\Quorell"}, Case{"", "", "Software\\Quorell"},
          Case{"", "Tool", "Software\\Tool"}, Case{"Acme", "", "Software\\Acme\\Quorell"}}) {
        // Company and product fall back independently: "Acme" with no product gives
        // Software\Acme\Quorell, and "Tool" with no company gives Software\Tool.
        const TRegistryKeys keys = ComposeRegistryKeys(c.company, c.product);
        EXPECT_EQ(keys.RegBaseKey, c.base);
        EXPECT_EQ(keys.RegFilesGridKey, QString(c.base) + "\\FilesGridSettings");
        EXPECT_EQ(keys.RegConvertOptionsKey, QString(c.base) + "\\ConvertOptionsSettings\\2.0");
    }
}
