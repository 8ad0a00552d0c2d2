// qnpmsm-report: draws a report that the command line gathered. The command
// line runs where no display or widget library is; drawing a PDF needs the
// toolkit's painting, so it lives in this small program beside it.
//
//   qnpmsm-report --in REPORT.json|- --out FILE.pdf
//
// Writes the file whole or not at all; says why on standard error.

#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

#include "report/report.h"
#include "report/report_pdf.h"

int main(int argc, char** argv) {
    // No window is ever shown: a machine without a display draws the same pages.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QString in, out;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--in")) in = args[i + 1];
        if (args[i] == QLatin1String("--out")) out = args[i + 1];
    }
    auto fail = [](const QString& why) {
        std::fprintf(stderr, "qnpmsm-report: %s\n", why.toUtf8().constData());
        return 1;
    };
    if (in.isEmpty() || out.isEmpty() || args.size() != 5)
        return fail(QStringLiteral("用法：qnpmsm-report --in REPORT.json --out FILE.pdf"));
    QFile f;
    const bool opened = in == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly)
                                                 : (f.setFileName(in), f.open(QIODevice::ReadOnly));
    if (!opened) return fail(QStringLiteral("无法读取 %1").arg(in));
    const std::optional<qn::CardReport> report = qn::ReportFromJson(f.readAll());
    if (!report) return fail(QStringLiteral("报告数据无效：%1").arg(in));
    if (const std::optional<QString> why = qn::WriteReportPdf(*report, out)) return fail(*why);
    return 0;
}
