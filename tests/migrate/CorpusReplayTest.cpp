#include "migrate/OldValues.h"
#include "migrate/ParadoxChild.h"
#include "testsupport/TestMain.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The inputs the fuzz target found (scripts/fuzz), as the migration takes
// them: an old table read in the child (even first byte; after "--MB--" its
// memo file), or what a child sends through the pipe (odd). Each ends read
// whole, with every record the header states, or with a reason; a crash or
// hang of the library inside the child is such a reason.
class CorpusReplayTest : public QObject
{
    Q_OBJECT
private slots:
    void replay_data()
    {
        QTest::addColumn<QString>("path");
        QDirIterator it(QStringLiteral(REMETIX_PARADOX_CORPUS), QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            QTest::newRow(qPrintable(it.fileName())) << path;
        }
    }

    void replay()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray all = file.readAll();
        if (all.isEmpty())
            return;
        const QByteArray bytes = all.mid(1);
        std::unique_ptr<OldValues> values;
        qint64 stated = -1, taken = 0;
        ParadoxChild::Sink sink;
        sink.header = [&](const RecordStream::TableHeader &header) {
            values = std::make_unique<OldValues>(header);
            stated = header.records;
        };
        sink.record = [&](const RecordStream::Values &in) {
            ++taken;
            for (int i = 0; i < in.size(); ++i)
                if (in.at(i))
                    values->value(i, *in.at(i));
        };
        QString outcome;
        if (all[0] & 1) {
            ParadoxChild::Frames frames(sink);
            try {
                frames.feed(bytes.constData(), bytes.size());
                outcome = frames.outcome();
            } catch (const RecordStream::StreamError &e) {
                outcome = e.reason;
                QVERIFY(!outcome.isEmpty());
            }
        } else {
            QTemporaryDir dir;
            const qsizetype split = bytes.indexOf("\n--MB--\n");
            QFile db(dir.filePath(QStringLiteral("T.DB")));
            QVERIFY(db.open(QIODevice::WriteOnly));
            db.write(split < 0 ? bytes : bytes.left(split));
            db.close();
            QString mb;
            if (split >= 0) {
                QFile memo(mb = dir.filePath(QStringLiteral("T.MB")));
                QVERIFY(memo.open(QIODevice::WriteOnly));
                memo.write(bytes.mid(split + 8));
            }
            outcome = ParadoxChild::read(db.fileName(), mb, sink, 2);
        }
        if (outcome.isEmpty())
            QCOMPARE(taken, stated);
    }
};

REMETIX_TEST(CorpusReplayTest)
#include "CorpusReplayTest.moc"
