#include "labels_ui/Unietq.h"

#include "core/UniKernix.h"
#include "storage/DbError.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QRegularExpression>

// The models window's sheet part: the rows of the chosen kind, the page's
// size and the presets.

QString TForEtq::presetCaption(const SheetPreset &p)
{
    const SheetFormat &s = p.sheet;
    const auto mm = [](double v) { return QString::number(v, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$"))).replace(QLatin1Char('.'), QLatin1Char(',')); };
    QString caption = p.code;
    if (!p.aliases.isEmpty())
        caption += QStringLiteral(" (") + p.aliases.join(QStringLiteral(", ")) + QLatin1Char(')');
    const QString page = s.page == QLatin1String("LETTER") ? QStringLiteral("Carta") : s.page == QLatin1String("A4") ? s.page : QStringLiteral("%1x%2").arg(mm(s.pageWidthMm), mm(s.pageHeightMm));
    return caption + QStringLiteral(" - %1, %2x%3, %4x%5 mm").arg(page).arg(s.columns).arg(s.rows).arg(mm(s.labelWidthMm), mm(s.labelHeightMm));
}

void TForEtq::showKind()
{
    const bool sheet = kind_->currentIndex() == 1;
    // The right-hand boxes of a sheet model share the width; a text model has none.
    static_cast<QGridLayout *>(fichaPage()->layout())->setColumnStretch(3, sheet ? 1 : 0);
    for (const KindRow &r : kindRows_) {
        if (r.label)
            r.label->setVisible(r.sheet == sheet);
        r.field->setVisible(r.sheet == sheet);
    }
}

// The page size boxes show a standard page's size and take one only for
// another size.
void TForEtq::showPageSize()
{
    const QString word = page_->currentData().toString();
    if (const auto size = SheetPresets::pageSize(word)) {
        edit("Ed_LarPag")->setText(LabelModelForm::widthText(size->width()));
        edit("Ed_AltPag")->setText(LabelModelForm::widthText(size->height()));
    }
    const bool editing = mode() == Mode::Insert || mode() == Mode::Change;
    edit("Ed_LarPag")->setEnabled(editing && word == QLatin1String("CUSTOM"));
    edit("Ed_AltPag")->setEnabled(editing && word == QLatin1String("CUSTOM"));
}

void TForEtq::fillFromPreset()
{
    const QString code = preset_->currentData().toString();
    if (loading_ || code.isEmpty())
        return;
    try {
        const std::optional<SheetPreset> preset = SheetPresets::shipped().find(code);
        if (!preset)
            return;
        LabelModelForm f = readForm();
        f.applyPreset(*preset);
        showForm(f);
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Não foi possível ler os modelos de folha: "), e.message());
    }
}
