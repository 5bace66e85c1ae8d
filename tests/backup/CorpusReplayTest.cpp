/*
 * Replays every saved fuzz input against four targets: Lzrw1kh decompression, a compress and
 * decompress round trip, 7-Zip listing parsing, and a full ReadTitle and Restore. Each input must
 * either be refused with one of the accepted BackupError texts or be read to its end. Afterwards
 * nothing may remain in the box folder except the archive and entries under destino.
 */
#include "BackupFixture.h"

#include "backup/Backup.h"
#include "backup/BackupError.h"
#include "backup/BackupReader.h"
#include "backup/Lzrw1kh.h"
#include "backup/ArchiveCheck.h"
#include "backup/ArchiveName.h"
#include "backup/SevenZipListing.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

using namespace BackupFixture;

// The inputs the fuzz targets found (scripts/fuzz), run through the decoder
// and the whole restore: each is refused with one of the known messages or
// read to its end, and nothing lands outside the destination.
class CorpusReplayTest : public QObject
{
    Q_OBJECT
private slots:
    void replay_data()
    {
        QTest::addColumn<QString>("path");
        // Each corpus file becomes one row named by its parent folder and file name.
        QDirIterator it(QStringLiteral(REMETIX_CORPUS_DIR), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QTest::newRow(qPrintable(it.fileInfo().dir().dirName() + QLatin1Char('/') + it.fileName())) << path;
        }
    }
    void replay()
    {
        QFETCH(QString, path);
        const QByteArray bytes = readFile(path);

        QByteArray out;
        // Decompression may refuse the input; if it succeeds, the output may not exceed the
        // reader's block limit.
        if (Lzrw1kh::decompress(bytes, out, BackupReader::MaxBlockOutput))
            QVERIFY(out.size() <= BackupReader::MaxBlockOutput);
        // At most MaxInput leading bytes are used, so compress gets a valid input. The round trip
        // must give them back exactly.
        const QByteArrayView plain = QByteArrayView(bytes).first(qMin(bytes.size(), Lzrw1kh::MaxInput));
        QVERIFY(Lzrw1kh::decompress(Lzrw1kh::compress(plain), out, Lzrw1kh::MaxInput));
        QCOMPARE(out, plain.toByteArray());

        // As a 7-Zip listing: a name the checks pass stays inside its folder.
        const SevenZipListing::Listing listing = SevenZipListing::parse(bytes);
        // Paths are checked only when the listing was parsed whole and ArchiveCheck reports no
        // problem with it.
        if (listing.whole && ArchiveCheck::entries(listing.entries).isEmpty())
            for (const SevenZipListing::Entry &e : listing.entries)
                QVERIFY2(QDir::cleanPath(QStringLiteral("/pasta/") + e.path).startsWith(QStringLiteral("/pasta/")), qPrintable(e.path));

        QTemporaryDir dir;
        ScriptedMessages messages;
        // The archive, destination and temporary folder all sit under box, so the tree taken after
        // the restore sees every file the restore wrote.
        const QString archive = dir.filePath(QStringLiteral("box/Copia.bck"));
        const QString dest = dir.filePath(QStringLiteral("box/destino/"));
        QVERIFY(writeFile(archive, bytes));
        TBackupFile backup;
        backup.setTemporaryFolder(dir.filePath(QStringLiteral("box/temp/")));
        const QStringList known{QStringLiteral("Não foi possível ler arquivo"), QStringLiteral("Tipo de arquivo inválido")};
        try {
            // If ReadTitle throws, Restore is never reached.
            backup.ReadTitle(archive);
            backup.Restore(archive, {}, dest, true);
        } catch (const BackupError &e) {
            QVERIFY2(known.contains(e.text()) || e.text().startsWith(QStringLiteral("Tabela danificada no backup: "))
                         || e.text().startsWith(QStringLiteral("Nome de arquivo inválido no backup")),
                     qPrintable(e.text()));
        }
        // Folders are listed too, so a temp folder left behind fails here as well.
        QMap<QString, QByteArray> left = tree(dir.filePath(QStringLiteral("box")));
        for (auto it = left.begin(); it != left.end(); ++it)
            QVERIFY2(it.key() == QLatin1String("Copia.bck") || it.key().startsWith(QLatin1String("destino")), qPrintable(it.key()));
    }
};

REMETIX_TEST(CorpusReplayTest)
#include "CorpusReplayTest.moc"
