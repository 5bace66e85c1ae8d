/*
 * Tests sheet label models at three levels: the presets file parsed by SheetPresets, the geometry
 * checks of LabelModel::refusal, and the Tbetq round trip through LabelModelRules. The geometry
 * tests start from the shipped A4256 preset built by a4256() and change one field per data row,
 * expecting a message and the name of the form box it belongs to. The storage tests need an
 * installation: MasterInstallation for a current one, and TempInstallation with its dictionary
 * rolled back one version for an older one, which GlobalStructure::runGlobal then upgrades.
 * cleanup resets Session after every test.
 */
#include "core/DataDictionary.h"
#include "core/GlobalStructure.h"
#include "core/Session.h"
#include "labels/LabelModel.h"
#include "labels/LabelModelRules.h"
#include "labels/SheetPresets.h"
#include "storage/DbError.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/MasterLogin.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QTest>

namespace {

// The sheet model a label of A4256 stock makes, fonts and all valid.
LabelModel a4256()
{
    // find returns a std::optional and is dereferenced directly; A4256 is among the shipped codes,
    // as the lookup test checks. The model's column and row counts are copied from the sheet so
    // both agree, and sheetRefusalsNameTheBox keeps them equal when it changes them.
    LabelModel m;
    m.name = QStringLiteral("FOLHA");
    m.kind = LabelModel::Kind::Sheet;
    m.sheet = SheetPresets::shipped().find(QStringLiteral("A4256"))->sheet;
    m.columns = m.sheet.columns;
    m.labelsPerColumn = m.sheet.rows;
    m.preset = QStringLiteral("A4256");
    return m;
}

// The Tbetq columns a sheet model adds: removed from the dictionary to fake an older installation,
// then expected back after the upgrade.
const QStringList kSheetColumns{"tip_etq", "pag_etq", "lpg_etq", "apg_etq", "lar_etq", "alt_etq", "msu_etq",
                                "mla_etq", "phz_etq", "pvt_etq", "fmx_etq", "fmn_etq", "cba_etq", "pre_etq"};

void openModels(Table &t, const QString &dir)
{
    // Opens Tbetq in the given tables directory; callers then wrap it in LabelModelRules or append
    // rows to it directly.
    t.setDirectory(dir);
    t.setTableName(QStringLiteral("Tbetq"));
    t.open();
}

} // namespace

// Sheet label models: the presets file, the refusals of a sheet's geometry,
// and what Tbetq keeps of a sheet model, old installations included.
class SheetModelTest : public QObject
{
    Q_OBJECT
private slots:
    // Session holds the directories of the last installation; resetting it after each test keeps
    // one test's installation from reaching the next.
    void cleanup() { Session::reset(); }

    // Every shipped sheet lies inside its page and is accepted as a model.
    void everyPresetFitsItsPage()
    {
        const QList<SheetPreset> &all = SheetPresets::shipped().all();
        QVERIFY(!all.isEmpty());
        for (const SheetPreset &p : all) {
            const SheetFormat &s = p.sheet;
            const QByteArray name = p.code.toLatin1();
            // Rightmost label edge: left margin, plus a pitch for every column after the first,
            // plus one label width. For A4256 that is 7.2 + 2 × 66.1 + 63.5 = 202.9 mm within 210
            // mm; down the page, 8.8 + 10 × 25.4 + 25.4 = 288.2 mm within 297 mm.
            QVERIFY2(s.leftMm + (s.columns - 1) * s.pitchXMm + s.labelWidthMm <= s.pageWidthMm, name);
            QVERIFY2(s.topMm + (s.rows - 1) * s.pitchYMm + s.labelHeightMm <= s.pageHeightMm, name);
            // A pitch smaller than the label would make neighbouring labels overlap.
            QVERIFY2(s.pitchXMm >= s.labelWidthMm && s.pitchYMm >= s.labelHeightMm, name);
            LabelModel m;
            m.kind = LabelModel::Kind::Sheet;
            m.sheet = s;
            QString box;
            // A model with only its kind and sheet set must pass refusal; on failure the message
            // and box name are printed beside the preset code.
            QVERIFY2(m.refusal(&box).isEmpty(), qPrintable(p.code + QLatin1Char(' ') + m.refusal() + QLatin1Char(' ') + box));
        }
    }

    void presetsFoundByCodeOrAliasWhateverTheCase_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("page");
        QTest::addColumn<double>("pageWidth");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("labelWidth");
        QTest::addColumn<double>("pitchX");
        // Lookup trims blanks and ignores case, and an alias returns the preset it belongs to:
        // 6280 finds 6180 on a LETTER page. Unknown or empty text finds nothing.
        QTest::newRow("code") << "A4256" << "A4256" << "A4" << 210.0 << 3 << 11 << 63.5 << 66.1;
        QTest::newRow("lower case") << "a4362" << "A4362" << "A4" << 210.0 << 2 << 8 << 99.0 << 101.6;
        QTest::newRow("alias") << "6280" << "6180" << "LETTER" << 215.9 << 3 << 10 << 66.7 << 69.8;
        QTest::newRow("alias, lower case, blanks") << " a4351 " << "A4251" << "A4" << 210.0 << 5 << 13 << 38.2 << 40.7;
        QTest::newRow("unknown") << "A4999" << "" << "" << 0.0 << 0 << 0 << 0.0 << 0.0;
        QTest::newRow("empty") << "" << "" << "" << 0.0 << 0 << 0 << 0.0 << 0.0;
    }
    void presetsFoundByCodeOrAliasWhateverTheCase()
    {
        QFETCH(QString, asked);
        QFETCH(QString, code);
        // QTEST compares each field with the data column of the same name.
        const std::optional<SheetPreset> found = SheetPresets::shipped().find(asked);
        QCOMPARE(found.has_value(), !code.isEmpty());
        if (!found)
            return;
        QCOMPARE(found->code, code);
        QTEST(found->sheet.page, "page");
        QTEST(found->sheet.pageWidthMm, "pageWidth");
        QTEST(found->sheet.columns, "columns");
        QTEST(found->sheet.rows, "rows");
        QTEST(found->sheet.labelWidthMm, "labelWidth");
        QTEST(found->sheet.pitchXMm, "pitchX");
    }

    void malformedPresetsAreRefusedNamingTheLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("why");
        // Each line has seven blank-separated fields: code, aliases or '-', page, columns x rows,
        // label width x height, top/left margins and horizontal/vertical pitches.
        QTest::newRow("field missing") << "X1 - A4 3x11 63.5x25.4 8.8/7.2" << "esperados 7 campos";
        QTest::newRow("field more") << "X1 - A4 3x11 63.5x25.4 8.8/7.2 66.1/25.4 9" << "esperados 7 campos";
        // Numbers in the presets file take a decimal point only; 63,5 is refused as a label size.
        QTest::newRow("decimal comma") << "X1 - A4 3x11 63,5x25.4 8.8/7.2 66.1/25.4" << "tamanho de etiqueta";
        QTest::newRow("zero columns") << "X1 - A4 0x11 63.5x25.4 8.8/7.2 66.1/25.4" << "colunas x linhas";
        QTest::newRow("no rows") << "X1 - A4 3x 63.5x25.4 8.8/7.2 66.1/25.4" << "colunas x linhas";
        QTest::newRow("zero height") << "X1 - A4 3x11 63.5x0 8.8/7.2 66.1/25.4" << "tamanho de etiqueta";
        QTest::newRow("negative margin") << "X1 - A4 3x11 63.5x25.4 -8.8/7.2 66.1/25.4" << "margens";
        QTest::newRow("pitch missing") << "X1 - A4 3x11 63.5x25.4 8.8/7.2 66.1" << "passos";
        QTest::newRow("unknown page") << "X1 - A5 3x11 63.5x25.4 8.8/7.2 66.1/25.4" << "página";
        // A code or alias equal to a code already given is refused whatever its case; here the
        // alias A4256 repeats the good line's code.
        QTest::newRow("code given twice") << "X1 A4256 A4 3x11 63.5x25.4 8.8/7.2 66.1/25.4" << "código repetido";
        QTest::newRow("code twice, other case") << "a4256 - A4 3x11 63.5x25.4 8.8/7.2 66.1/25.4" << "código repetido";
        QTest::newRow("bad code") << "X-1 - A4 3x11 63.5x25.4 8.8/7.2 66.1/25.4" << "código";
    }
    void malformedPresetsAreRefusedNamingTheLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, why);
        // The bad line comes third, after a comment and the good line, so each message must start
        // with "folhas.txt, linha 3: " and the reason; comment lines are counted.
        const QString good = QStringLiteral("A4256 - A4 3x11 63.5x25.4 8.8/7.2 66.1/25.4");
        const QString text = QStringLiteral("# sheets\n") + good + QLatin1Char('\n') + line + QLatin1Char('\n');
        // Proves the good line parses on its own, so the error comes from the line under test.
        QCOMPARE(SheetPresets::parse(QStringLiteral("# sheets\n") + good, QStringLiteral("f")).all().size(), 1);
        try {
            SheetPresets::parse(text, QStringLiteral("folhas.txt"));
            QFAIL("accepted");
        } catch (const DbError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("folhas.txt, linha 3: ") + why), qPrintable(e.message()));
        }
        // A text with no preset at all is an error, as is a file that cannot be read.
        QVERIFY_THROWS_EXCEPTION(DbError, SheetPresets::parse(QStringLiteral("# nothing\n\n"), QStringLiteral("f")));
        QVERIFY_THROWS_EXCEPTION(DbError, SheetPresets::load(QStringLiteral("/nonexistent/sheets.txt")));
    }

    // A custom page is given as its size and kept.
    void customPagePreset()
    {
        // A page given as width x height instead of a word becomes a CUSTOM page of that size;
        // aliases are comma-separated and found whatever their case, so C3 finds c3, and the
        // parser accepts a horizontal pitch of 0.
        const SheetPresets p = SheetPresets::parse(QStringLiteral("C1 C2,c3 100x150.5 1x4 90x30 5/5 0/35"), QStringLiteral("f"));
        const SheetFormat s = p.find(QStringLiteral("C3"))->sheet;
        QCOMPARE(s.page, QStringLiteral("CUSTOM"));
        QCOMPARE(s.pageWidthMm, 100.0);
        QCOMPARE(s.pageHeightMm, 150.5);
    }

    void sheetRefusalsNameTheBox_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("message");
        // Each row changes one thing in the valid A4256 model; box is the form field reported with
        // the message, empty when accepted.
        QTest::newRow("valid") << "" << 0.0 << "" << "";
        QTest::newRow("zero columns") << "columns" << 0.0 << "Ed_Col" << "O número de colunas deve ser maior que zero!";
        QTest::newRow("zero rows") << "rows" << 0.0 << "Ed_Epc" << "O número de etiquetas por coluna deve ser maior que zero!";
        QTest::newRow("unknown page") << "page" << 0.0 << "Cb_Pagina" << "Escolha o tamanho da página!";
        QTest::newRow("custom without width") << "pageWidth" << 0.0 << "Ed_LarPag" << "A largura da página deve ser maior que zero!";
        QTest::newRow("custom without height") << "pageHeight" << 0.0 << "Ed_AltPag" << "A altura da página deve ser maior que zero!";
        QTest::newRow("no label width") << "labelWidth" << 0.0 << "Ed_LarEtq" << "A largura da etiqueta deve ser maior que zero!";
        QTest::newRow("no label height") << "labelHeight" << 0.0 << "Ed_AltEtq" << "A altura da etiqueta deve ser maior que zero!";
        QTest::newRow("negative top") << "top" << -1.0 << "Ed_MgSup" << "A margem superior não pode ser negativa!";
        QTest::newRow("negative left") << "left" << -0.5 << "Ed_MgEsq" << "A margem esquerda não pode ser negativa!";
        QTest::newRow("labels overlap across") << "pitchX" << 63.4 << "Ed_PasH" << "O passo horizontal não pode ser menor que a largura da etiqueta!";
        QTest::newRow("labels overlap down") << "pitchY" << 25.3 << "Ed_PasV" << "O passo vertical não pode ser menor que a altura da etiqueta!";
        // Overflow past the right edge is reported on the columns box: 4 columns give 7.2 + 3 ×
        // 66.1 + 63.5 = 269 mm. A left margin of 14.31 mm gives 210.01 mm, just past the page,
        // while 14.3 mm in the "edges exactly" row lands on the 210 mm edge and is accepted.
        QTest::newRow("past the right edge") << "columns" << 4.0 << "Ed_Col" << "As etiquetas passam da largura da página (269,00 mm de 210,00 mm)!";
        QTest::newRow("past the right edge by the margin") << "left" << 7.2 + 7.11 << "Ed_Col" << "As etiquetas passam da largura da página (210,01 mm de 210,00 mm)!";
        // 12 rows reach 8.8 + 11 × 25.4 + 25.4 = 313.6 mm, reported on the rows box with a decimal
        // comma.
        QTest::newRow("past the bottom") << "rows" << 12.0 << "Ed_Epc" << "As etiquetas passam da altura da página (313,60 mm de 297,00 mm)!";
        // Both fonts must lie within 4 to 36 points, fractional values included, and the minimum
        // may not exceed the maximum.
        QTest::newRow("font max too big") << "fontMax" << 37.0 << "Ed_FonMax" << "A fonte máxima deve estar entre 4 e 36 pontos!";
        QTest::newRow("font max too small") << "fontMax" << 3.5 << "Ed_FonMax" << "A fonte máxima deve estar entre 4 e 36 pontos!";
        QTest::newRow("font min too small") << "fontMin" << 3.0 << "Ed_FonMin" << "A fonte mínima deve estar entre 4 e 36 pontos!";
        QTest::newRow("font min over max") << "fontMin" << 10.5 << "Ed_FonMin" << "A fonte mínima não pode ser maior que a máxima!";
        // One column or row: the pitch across it is not used.
        QTest::newRow("one column, no pitch") << "oneColumn" << 0.0 << "" << "";
        QTest::newRow("edges exactly") << "left" << 7.2 + 7.1 << "" << "";
    }
    void sheetRefusalsNameTheBox()
    {
        QFETCH(QString, change);
        QFETCH(double, value);
        LabelModel m = a4256();
        SheetFormat &s = m.sheet;
        // Pointers into m.sheet through the reference s, so one assignment reaches whichever
        // length the row names; they stay valid while m lives.
        const QHash<QString, double *> lengths{{"pageWidth", &s.pageWidthMm}, {"pageHeight", &s.pageHeightMm},
                                               {"labelWidth", &s.labelWidthMm}, {"labelHeight", &s.labelHeightMm},
                                               {"top", &s.topMm}, {"left", &s.leftMm}, {"pitchX", &s.pitchXMm},
                                               {"pitchY", &s.pitchYMm}, {"fontMax", &s.fontMaxPt}, {"fontMin", &s.fontMinPt}};
        // "page" picks A5, a page word refusal does not accept; "pageWidth" and "pageHeight"
        // switch to CUSTOM so that the zero length set next is the one checked.
        if (change.startsWith(QLatin1String("page")))
            s.page = change == QLatin1String("page") ? QStringLiteral("A5") : QStringLiteral("CUSTOM");
        if (lengths.contains(change))
            *lengths.value(change) = value;
        // Columns and rows are set on the sheet and on the model together, as a4256 does.
        if (change == QLatin1String("columns"))
            s.columns = m.columns = int(value);
        if (change == QLatin1String("rows"))
            s.rows = m.labelsPerColumn = int(value);
        // One column with pitch 0: the horizontal pitch check does not apply, so the model is
        // accepted.
        if (change == QLatin1String("oneColumn")) {
            s.columns = m.columns = 1;
            s.pitchXMm = 0;
        }
        QString box;
        QTEST(m.refusal(&box), "message");
        QTEST(box, "box");
    }

    // The sheet fields stored and read back; the page's size comes from its
    // word except for a custom page.
    void sheetModelsKeepTheirGeometryInTbetq()
    {
        MasterInstallation inst;
        QVERIFY(inst.start());
        Table models;
        openModels(models, inst.inst.tabelasDir());
        LabelModelRules rules(models);
        // Form fields are text with decimal commas; insert returns a result that is false on
        // success and carries the refused box otherwise.
        LabelModelForm form = LabelModelForm::fromModel(a4256());
        form.name = QStringLiteral("A4 TRES COLUNAS");
        form.barcode = true;
        form.fontMax = QStringLiteral("12,5");
        // On a named page the size comes from the page word, so A4 is stored as 210 mm whatever is
        // typed here.
        form.pageWidth = QStringLiteral("1"); // not used for A4
        ScriptedMessages none;
        QVERIFY(!rules.insert(form));
        form.name = QStringLiteral("CARTAO");
        // A custom page keeps the typed size, and labelWidth 90,555 is stored rounded to 90.56.
        form.page = QStringLiteral("CUSTOM");
        form.pageWidth = QStringLiteral("100");
        form.pageHeight = QStringLiteral("297");
        form.columns = QStringLiteral("1");
        form.labelWidth = QStringLiteral("90,555"); // two decimals kept
        form.preset.clear();
        QVERIFY(!rules.insert(form));
        // ScriptedMessages records every box shown, so an empty list means both inserts ran
        // without a message.
        QCOMPARE(none.texts(), QStringList());

        const LabelModel a4 = *LabelModelRules::stored(inst.inst.tabelasDir(), QStringLiteral("A4 TRES COLUNAS"));
        QVERIFY(a4.isSheet());
        QCOMPARE(a4.preset, QStringLiteral("A4256"));
        QCOMPARE(a4.columns, 3);
        QCOMPARE(a4.sheet.columns, 3);
        QCOMPARE(a4.sheet.rows, 11);
        QCOMPARE(a4.sheet.pageWidthMm, 210.0);
        QCOMPARE(a4.sheet.pageHeightMm, 297.0);
        QCOMPARE(a4.sheet.labelHeightMm, 25.4);
        QCOMPARE(a4.sheet.pitchXMm, 66.1);
        QCOMPARE(a4.sheet.topMm, 8.8);
        QCOMPARE(a4.sheet.fontMaxPt, 12.5);
        // The minimum font was not changed in the form and comes back as 6 points, carried over
        // from a4256().
        QCOMPARE(a4.sheet.fontMinPt, 6.0);
        QVERIFY(a4.sheet.barcode);
        // fromModel formats lengths with two decimals and a comma, so 66.1 shows as 66,10.
        QCOMPARE(LabelModelForm::fromModel(a4).pitchX, QStringLiteral("66,10"));

        const LabelModel card = *LabelModelRules::stored(inst.inst.tabelasDir(), QStringLiteral("CARTAO"));
        QCOMPARE(card.sheet.page, QStringLiteral("CUSTOM"));
        QCOMPARE(card.sheet.pageWidthMm, 100.0);
        QCOMPARE(card.sheet.labelWidthMm, 90.56);
        QCOMPARE(card.preset, QString());
        QCOMPARE(card.sheet.columns, 1);

        // A sheet past its page is refused before anything is written.
        form.name = QStringLiteral("LARGA");
        // With one column, 7.2 + 92.81 = 100.01 mm passes the 100 mm custom page by 0.01 mm, as
        // the message shows.
        form.labelWidth = QStringLiteral("92,81"); // the 7,20 mm margin beside it
        ScriptedMessages refused;
        QCOMPARE(rules.insert(form).box, QStringLiteral("Ed_Col"));
        QCOMPARE(refused.texts(), QStringList{QString::fromUtf8("As etiquetas passam da largura da página (100,01 mm de 100,00 mm)!")});
        QVERIFY(!LabelModelRules::stored(inst.inst.tabelasDir(), QStringLiteral("LARGA")));
    }

    // An installation made before sheet models: its dictionary tables and
    // its Tbetq without the sheet columns, a text model in it. The next start
    // adds the columns in its file, and the model reads as the text model it
    // was; a sheet model can then be saved beside it.
    void olderInstallationKeepsItsTextModels()
    {
        ScriptedMessages messages;
        TempInstallation inst;
        Session::values().ExeDir = inst.exeDir();
        Session::values().ProgramDir = inst.dataRoot();
        QVERIFY(inst.initData());
        const QString dir = inst.tabelasDir();
        int shipped = 0;
        {
            DataDictionary older;
            GlobalStructure structure(older, inst.dataRoot());
            QVERIFY(structure.openDictionary() && structure.openVerifiedStructures());
            // The dictionary version the current program ships; the older installation is faked
            // one below it.
            shipped = older.version();
            Table rows;
            rows.setDirectory(dir);
            rows.setTableName(QStringLiteral("TbStrD"));
            rows.open();
            // Deletes the dictionary's TBETQ column row for each sheet field; locate must find
            // every one, so the test fails if any is absent.
            for (const QString &field : kSheetColumns) {
                QVERIFY(rows.locate(QStringLiteral("Tab_Str;Tip_Str;Cam_Str"), {QStringLiteral("TBETQ"), QStringLiteral("C"), field}));
                rows.remove();
            }
            Table heads;
            heads.setDirectory(dir);
            heads.setTableName(QStringLiteral("TbStr"));
            heads.open();
            // Every TbStr head gets version shipped - 1, matching the dictionary version set
            // below.
            for (heads.first(); !heads.eof(); heads.next()) {
                heads.edit();
                heads.setValue(QStringLiteral("ver_str"), shipped - 1);
                heads.post();
            }
            // The file as the older dictionary made it.
            older.setVersion(shipped - 1);
            // Drops TbEtq's entry from TbVerEstru when one exists; checkStructure then rewrites
            // Tbetq's file from the reduced dictionary, which the column checks below confirm.
            if (older.TbVerEstru.locate(QStringLiteral("tab_est"), {DataDictionary::verifiedKey(dir, QStringLiteral("TbEtq"))}))
                older.TbVerEstru.remove();
            QVERIFY(older.checkStructure(QStringLiteral("TbEtq"), QStringLiteral("TbEtq"), dir, inst.dataRoot()));
        }
        // Rereads the file's definition on each call and compares names ignoring case, so it sees
        // the columns the upgrade adds.
        const auto hasColumn = [&](const QString &field) {
            const QList<FieldDef> fields = TableFile::readDefinition(dir, QStringLiteral("Tbetq")).fields;
            return std::any_of(fields.cbegin(), fields.cend(), [&](const FieldDef &d) { return d.name.compare(field, Qt::CaseInsensitive) == 0; });
        };
        // cpp_etq is a text-model column and must survive the rollback, while no sheet column may
        // remain.
        QVERIFY(hasColumn(QStringLiteral("cpp_etq")));
        QVERIFY(std::none_of(kSheetColumns.cbegin(), kSheetColumns.cend(), hasColumn));
        {
            Table models;
            openModels(models, dir);
            models.append();
            // A text model written field by field, with no sheet columns to fill.
            const QList<QPair<QString, QVariant>> values{{"nom_etq", "TRES COLUNAS"}, {"qcl_etq", 3}, {"qli_etq", 1},
                                                         {"mge_etq", 2}, {"lee_etq", 1}, {"cee_etq", 2},
                                                         {"lge_etq", 8.5}, {"epc_etq", 11}, {"flg_etq", "S"},
                                                         {"ass_opr", 0}, {"cpp_etq", "20"}};
            for (const auto &[field, value] : values)
                models.setValue(field, value);
            models.post();
        }
        const LabelModel before = *LabelModelRules::stored(dir, QStringLiteral("TRES COLUNAS"));
        QVERIFY(!before.isSheet());

        // The next start of the program.
        DataDictionary dictionary;
        GlobalStructure structure(dictionary, inst.dataRoot());
        // On failure, prints the message boxes captured during the upgrade.
        QVERIFY2(structure.runGlobal(), qPrintable(messages.texts().join(QLatin1Char('\n'))));
        // The upgrade restores the shipped version and adds every sheet column to the file.
        QCOMPARE(dictionary.version(), shipped);
        for (const QString &f : kSheetColumns)
            QVERIFY2(hasColumn(f), qPrintable(f));

        const LabelModel after = *LabelModelRules::stored(dir, QStringLiteral("TRES COLUNAS"));
        QVERIFY(!after.isSheet());
        // Widths are compared through the form's text; the model keeps every text field it had,
        // with a width of 68 and no refusal.
        QCOMPARE(LabelModelForm::fromModel(after).width, LabelModelForm::fromModel(before).width);
        QCOMPARE(after.columns, 3);
        QCOMPARE(after.topMargin, 1);
        QCOMPARE(after.charsBetween, 2);
        QCOMPARE(after.labelsPerColumn, 11);
        QCOMPARE(after.pitch, QStringLiteral("20"));
        QVERIFY(after.contact);
        QCOMPARE(after.width(), 68);
        QCOMPARE(after.refusal(), QString());

        Table models;
        openModels(models, dir);
        LabelModelRules rules(models);
        LabelModelForm form = LabelModelForm::fromModel(a4256());
        form.name = QStringLiteral("FOLHA");
        QVERIFY(!rules.insert(form));
        // With the columns in place, a sheet model is saved beside the old text model without any
        // message.
        QVERIFY(LabelModelRules::stored(dir, QStringLiteral("FOLHA"))->isSheet());
        QCOMPARE(messages.texts(), QStringList());
    }
};

REMETIX_TEST(SheetModelTest)

#include "SheetModelTest.moc"
