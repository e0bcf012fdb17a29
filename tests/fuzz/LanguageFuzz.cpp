// Language files: the input is written as a language file, loaded, listed and looked up.
#include "FuzzCheck.h"
#include "support/XmlLanguage.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so one folder serves every run in the process; WriteOnly truncates Fuzzed.xml, so
    // nothing of a longer earlier input remains.
    static QTemporaryDir folder;
    const QByteArray bytes = FuzzBytes(data, size);
    {
        // The enclosing block closes the file, flushing its buffer, before LoadLanguage reads it.
        QFile file(folder.filePath(QStringLiteral("Fuzzed.xml")));
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    TXMLLanguage language(folder.path());
    const bool loaded = language.LoadLanguage(QStringLiteral("Fuzzed"));
    // Checked both ways: a refused file must not become the current language.
    FUZZ_CHECK(loaded == (language.CurrentLanguage() == QStringLiteral("Fuzzed")));
    language.Text(QStringLiteral("cSConverting"));
    language.Text(QStringLiteral("CSCONVERTING"));
    language.ExpandTextReferences(QStringLiteral("%cSConverting% 100%% %a%%b%"));
    language.ListLanguages();
    return 0;
}
