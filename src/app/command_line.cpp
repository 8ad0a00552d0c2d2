#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "catalogue/program_notice.h"

namespace qn {
namespace {

// Texts are taken when this runs: after the translations are installed they
// come in the program's language. Our own help option: the toolkit's would
// also offer --help-all, whose list of the toolkit's options needs a window.
void AddOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QCoreApplication::translate(
        "qn::CommandLine",
        "启南旋变电机管理：经串口转CAN或网络网关调试和运行最多四张永磁同步电机驱动卡。"));
    parser.addOption(
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                           QCoreApplication::translate("qn::CommandLine", "显示这份帮助。")));
    parser.addVersionOption();
    // Every language there is a translation for, each in its own words.
    const QStringList codes = AvailableLanguages();
    QStringList named;
    for (const QString& code : codes)
        named << code + QLatin1Char(' ') + LocaleOf(Language(code)).nativeLanguageName();
    parser.addOption(QCommandLineOption(
        QStringLiteral("lang"),
        QCoreApplication::translate("qn::CommandLine", "界面语言：%1（不给时按系统的语言）")
            .arg(named.join(QCoreApplication::translate("qn::CommandLine", "，"))),
        codes.join(QLatin1Char('|'))));
}

void Print(FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

}  // namespace

CommandLine ReadCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    AddOptions(parser);
    const bool parsed = parser.parse(arguments);
    CommandLine line;
    const QString lang = parser.value(QStringLiteral("lang"));
    line.language = ParseLanguage(lang);
    const bool badLanguage = parser.isSet(QStringLiteral("lang")) && !line.language;
    // A fault other than an unknown option (a --lang without its value) is
    // ours to report; an unknown option may still be the toolkit's.
    const bool fault = !parsed && parser.unknownOptionNames().isEmpty();
    line.informOnly = parser.isSet(QStringLiteral("help")) ||
                      parser.isSet(QStringLiteral("version")) || badLanguage || fault;
    return line;
}

void NameTheProgram() {
    QCoreApplication::setApplicationName(QStringLiteral("qnpmsm"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QNPMSM_VERSION));
}

int Inform(const QStringList& arguments) {
    QCommandLineParser parser;
    AddOptions(parser);
    const QString name = QCoreApplication::applicationName();
    const auto fault = [&](const QString& what) {
        Print(stderr,
              QStringLiteral("%1: %2\n").arg(name, what) +
                  QCoreApplication::translate("qn::CommandLine", "用 %1 --help 查看可用的选项。")
                      .arg(name) +
                  QLatin1Char('\n'));
        return 2;
    };
    if (!parser.parse(arguments)) return fault(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        Print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        Print(stdout, QStringLiteral("%1 %2\n").arg(name, QCoreApplication::applicationVersion()) +
                          QString::fromUtf8(kLicenceNotice));
        return 0;
    }
    const QString lang = parser.value(QStringLiteral("lang"));
    if (parser.isSet(QStringLiteral("lang")) && !ParseLanguage(lang)) {
        return fault(
            QCoreApplication::translate("qn::CommandLine", "没有这种语言：“%1”（--lang 可取 %2）")
                .arg(lang, AvailableLanguages().join(QLatin1Char('|'))));
    }
    if (!parser.positionalArguments().isEmpty()) {
        return fault(QCoreApplication::translate("qn::CommandLine", "多余的参数：%1")
                         .arg(parser.positionalArguments().join(QLatin1Char(' '))));
    }
    return -1;
}

}  // namespace qn
