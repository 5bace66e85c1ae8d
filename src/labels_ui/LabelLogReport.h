#pragma once

#include "ui/PreviewReport.h"

#include <QDate>
#include <QStringList>

// "Informações sobre impressão de etiquetas": the print log on A4 pages,
// the company, the title, the date and the page on each, the memo wrapped
// at characters below.
class LabelLogReport : public PreviewReport
{
public:
    LabelLogReport(const QString &company, const QDate &date, const QString &log);
    QString name() const override { return QStringLiteral("EtiquetasLOG"); }
    void paint(QPrinter *printer) override;
    // Every line as the last paint laid it out.
    const QStringList &lines() const { return lines_; }

private:
    QString company_;
    QDate date_;
    QString log_;
    QStringList lines_;
};
