/*
 * Turns the words typed after the program's name into one Invocation and supplies the English help
 * texts. ParseArguments walks the list once with a single index: link options, then the verb, then
 * that verb's options and words; a last switch moves the collected words into the fields the verb
 * uses. The first fault is kept as one line in Invocation::error while fields filled before it
 * stay set, so a caller has to look at error before using the rest. Modes, assignments and file
 * names come out as typed, without a check of their meaning.
 */
#include "cli/cli_args.h"

#include <QRegularExpression>
#include <map>
#include <set>

#include "link/gateway_port.h"

namespace qn::cli {
namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

struct VerbInfo {
    const char* word;
    Verb verb;
};
// export and tail stand here as bare words, but ParseArguments lets them through only after the
// word log. A new verb needs a row here, its options in VerbOptions, and a case in the switches of
// ParseArguments and HelpText.
const VerbInfo kVerbs[] = {
    {"live", Verb::kLive},     {"params", Verb::kParams},    {"set", Verb::kSet},
    {"start", Verb::kStart},   {"stop", Verb::kStop},        {"setpoint", Verb::kSetpoint},
    {"output", Verb::kOutput}, {"restore", Verb::kRestore},  {"save", Verb::kSave},
    {"load", Verb::kLoad},     {"export", Verb::kLogExport}, {"tail", Verb::kLogTail},
    {"report", Verb::kReport},
};

// The options each verb takes after it.
const std::map<Verb, std::set<QString>>& VerbOptions() {
    // A verb without an entry takes no option from this table. save and log export have none, and
    // report's options carry free text, so ParseArguments reads them in a branch of their own.
    // --help and -- are handled before the table is asked.
    static const std::map<Verb, std::set<QString>> options = {
        {Verb::kLive, {"--json", "--watch"}},
        {Verb::kParams, {"--json"}},
        {Verb::kSet, {"--json", "--force"}},
        {Verb::kStart, {"--json"}},
        {Verb::kStop, {"--json"}},
        {Verb::kSetpoint, {"--json"}},
        {Verb::kOutput, {"--json"}},
        {Verb::kRestore, {"--yes", "--json"}},
        {Verb::kLoad, {"--verify", "--yes", "--force", "--json"}},
        {Verb::kLogTail, {"-n"}},
    };
    return options;
}

// A negative number is a value, not an option ("setpoint 1 0 -100").
bool LooksLikeOption(const QString& a) {
    // Just the character after the dash is looked at, so -100 and -.5 are values, and so is -5abc.
    // A lone dash is a word too, because of the size test.
    static const QRegularExpression number(QStringLiteral("^-[0-9.]"));
    return a.startsWith(QLatin1Char('-')) && a.size() > 1 && !number.match(a).hasMatch();
}

// Accepts 1 to 4. toInt skips white space around a number, so the comparison with the trimmed text
// is what turns " 2" away; 0, 5 and text that is no number give nullopt as well.
std::optional<int> Card(const QString& text) {
    bool ok = false;
    const int card = text.toInt(&ok);
    if (!ok || card < 1 || card > 4 || text.trimmed() != text) return std::nullopt;
    return card;
}

}  // namespace

// A verb added to the enum counts as needing a link until it is excluded here.
bool NeedsLink(Verb verb) {
    return verb != Verb::kNone && verb != Verb::kLogExport && verb != Verb::kLogTail;
}

Invocation ParseArguments(const QStringList& args) {
    Invocation inv;
    // Keeps the first message, then returns a copy of inv, so a fault can leave the function with
    // return fail(...). The count and card helpers further down drop that copy and rely on the
    // error left in inv.
    auto fail = [&inv](const QString& why) {
        if (inv.error.isEmpty()) inv.error = why;
        return inv;
    };
    qsizetype i = 0;
    // Flags of their own, because link.kind holds just the last choice and could not show that
    // both links were given.
    bool tcp = false, serial = false;
    // The link, before the verb.
    for (; i < args.size() && LooksLikeOption(args[i]); ++i) {
        QString a = args[i];
        // The end of the options, as getopt reads it: the verb comes next.
        if (a == QLatin1String("--")) {
            // Steps over the -- itself: break skips the loop's increment, and without this step --
            // would be read as the verb.
            ++i;
            break;
        }
        QString value;
        // The first = splits, and only for options with two dashes: --tcp=host:2000 gives a =
        // --tcp and value = host:2000. args[i] keeps the full text for the unknown-option message.
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        const bool inlineValue = a.startsWith(QStringLiteral("--")) && eq > 0;
        if (inlineValue) {
            value = a.mid(eq + 1);
            a = a.left(eq);
        }
        // Uses the inline value if there is one, else moves i onto the next argument so the loop's
        // increment passes it. False means nothing followed. An inline value may be empty, as in
        // --serial=, so callers test the value as well.
        auto takeValue = [&]() -> bool {
            if (inlineValue) return true;
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            inv.help = true;
        } else if (a == QLatin1String("--version")) {
            inv.version = true;
        } else if (a == QLatin1String("--adapter")) {
            inv.link.adapter = true;
        } else if (a == QLatin1String("--tcp")) {
            if (!takeValue()) return fail(U("--tcp 后面缺少 主机:端口"));
            // The last colon separates the port, so a host with colons stays whole: ::1:2000 gives
            // host ::1 and port text 2000. colon > 0 refuses a missing colon and an empty host.
            const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
            const std::optional<quint16> port =
                colon > 0 ? GatewayPort(value.mid(colon + 1)) : std::nullopt;
            if (!port) return fail(U("--tcp 应为 主机:端口（例如 127.0.0.1:2000）：") + value);
            inv.link.kind = LinkChoice::Kind::kTcp;
            inv.link.host = value.left(colon);
            inv.link.port = *port;
            tcp = true;
        } else if (a == QLatin1String("--serial")) {
            if (!takeValue() || value.isEmpty()) return fail(U("--serial 后面缺少串口名"));
            // COM3@115200 gives the name COM3 and the rate 115200; without an @ the rate keeps its
            // default. The last @ counts, so a name may contain one if a rate follows it.
            const qsizetype at = value.lastIndexOf(QLatin1Char('@'));
            inv.link.serialPort = at >= 0 ? value.left(at) : value;
            if (at >= 0) {
                bool ok = false;
                const int baud = value.mid(at + 1).toInt(&ok);
                if (!ok || baud <= 0) return fail(U("--serial 的波特率不是正整数：") + value);
                inv.link.baud = baud;
            }
            // Needed besides the first test: @9600 is not empty as a value, but leaves no port
            // name once the rate is cut off.
            if (inv.link.serialPort.isEmpty()) return fail(U("--serial 后面缺少串口名"));
            inv.link.kind = LinkChoice::Kind::kSerial;
            serial = true;
        } else {
            return fail(U("未知的选项 ") + args[i] + U("（--help 列出用法）"));
        }
    }
    // Both checks wait for the end of the loop because the options may come in any order, so
    // --adapter can stand before its --serial.
    if (tcp && serial) return fail(U("--tcp 和 --serial 只能给出一个"));
    if (inv.link.adapter && !serial) return fail(U("--adapter 只用于 --serial"));
    if (i >= args.size()) {
        // With no verb left, --help or --version alone is a complete command line; verb stays
        // kNone, for which HelpText gives the program's text.
        if (!inv.help && !inv.version) return fail(U("缺少命令（--help 列出命令）"));
        return inv;
    }

    // The verb; "log" takes a second word.
    QString word = args[i++];
    if (word == QLatin1String("log")) {
        if (i >= args.size() || LooksLikeOption(args[i])) {
            // log --help returns with verb still kNone, so it leads to the program's help, not to
            // the text of one log verb.
            if (i < args.size() && (args[i] == QLatin1String("--help") || args[i] == "-h")) {
                inv.help = true;
                return inv;
            }
            return fail(U("log 后面应为 export 或 tail"));
        }
        word = args[i++];
        if (word != QLatin1String("export") && word != QLatin1String("tail"))
            return fail(U("log 后面应为 export 或 tail：") + word);
    } else if (word == QLatin1String("export") || word == QLatin1String("tail")) {
        // Both words are in kVerbs, so without this branch a bare export or tail would be taken as
        // the log verb.
        return fail(U("未知的命令 ") + word + U("（是 log ") + word + U(" 吗？）"));
    }
    for (const VerbInfo& v : kVerbs) {
        if (word == QLatin1String(v.word)) inv.verb = v.verb;
    }
    if (inv.verb == Verb::kNone) return fail(U("未知的命令 ") + word + U("（--help 列出命令）"));

    // Its options anywhere after it, its words in order.
    const auto found = VerbOptions().find(inv.verb);
    const std::set<QString> allowed =
        found == VerbOptions().end() ? std::set<QString>{} : found->second;
    QStringList words;
    // After a -- each argument is a word whatever it begins with: save 1 -- -a.qnp gives the file
    // -a.qnp, which would otherwise be refused as an option.
    bool optionsEnd = false;
    for (; i < args.size(); ++i) {
        const QString& a = args[i];
        if (optionsEnd || !LooksLikeOption(a)) {
            words << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Returns before the words are counted, so live --help works without a card.
            inv.help = true;
            return inv;
        }
        if (inv.verb == Verb::kReport) {
            // --out FILE or --out=FILE; the others alike.
            const qsizetype eq = a.indexOf(QLatin1Char('='));
            // Splits at the first =, so --notes=a=b sets the notes to a=b. In the separate form
            // the next argument is the value even when it begins with a dash.
            const QString name = eq > 0 ? a.left(eq) : a;
            // Points at the field of inv to fill. Any other option leaves it null and falls
            // through to the allowed test, which refuses it because report has no entry in
            // VerbOptions.
            QString* into = name == QLatin1String("--out")        ? &inv.file
                            : name == QLatin1String("--operator") ? &inv.reportOperator
                            : name == QLatin1String("--site")     ? &inv.reportSite
                            : name == QLatin1String("--notes")    ? &inv.reportNotes
                                                                  : nullptr;
            if (into) {
                if (eq > 0) {
                    *into = a.mid(eq + 1);
                } else if (i + 1 < args.size()) {
                    *into = args[++i];
                } else {
                    return fail(name + U(" 后面缺少值"));
                }
                continue;
            }
        }
        // This test is what ties options to verbs; the chain below sets fields without asking
        // which verb it serves. The whole argument is compared, so --watch=500 is refused while
        // --watch 500 is accepted.
        if (!allowed.count(a)) return fail(U("命令 ") + word + U(" 不接受选项 ") + a);
        if (a == QLatin1String("--json")) {
            inv.json = true;
        } else if (a == QLatin1String("--yes")) {
            inv.yes = true;
        } else if (a == QLatin1String("--verify")) {
            inv.verify = true;
        } else if (a == QLatin1String("--force")) {
            inv.force = true;
        } else if (a == QLatin1String("--watch") || a == QLatin1String("-n")) {
            bool ok = false;
            // ok stays false when no argument follows, so a missing number, text, 0 and a negative
            // number all end in the same message. i moves on only once the number is good.
            const int n = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
            if (!ok || n < 1) return fail(a + U(" 后面应为正整数"));
            ++i;
            if (a == QLatin1String("--watch")) {
                inv.watchMs = n;
            } else {
                inv.tailRows = n;
            }
        }
    }

    // The words each verb takes.
    auto count = [&](qsizetype n, const char* what) -> bool {
        // Anything but exactly n words leaves a usage line in inv.error: log tail 5 has one word
        // where none is allowed. The log is put back in front because word holds just the second
        // word by now.
        if (words.size() == n) return true;
        fail(U("用法：qnpmsm-cli ") +
             (inv.verb == Verb::kLogExport || inv.verb == Verb::kLogTail ? U("log ") : QString()) +
             word + U(" ") + U(what));
        return false;
    };
    // Reads words[0] without a size test, so each case calls it only after count or its own size
    // check. all is accepted for stop alone and sets allCards, leaving card at 0.
    auto card = [&]() -> bool {
        if (inv.verb == Verb::kStop && words[0] == QLatin1String("all")) {
            inv.allCards = true;
            return true;
        }
        const std::optional<int> c = Card(words[0]);
        if (!c) {
            fail(U("卡号应为 1 到 4：") + words[0]);
            return false;
        }
        inv.card = *c;
        return true;
    };
    // A case that breaks after a failed helper still reaches the return at the end, with the fault
    // already in inv.error.
    switch (inv.verb) {
        case Verb::kLive:
        case Verb::kParams:
        case Verb::kStart:
        case Verb::kRestore:
            if (count(1, "卡号")) card();
            break;
        case Verb::kStop:
            if (count(1, "卡号|all")) card();
            break;
        case Verb::kSet:
            // The number of assignments is open, so count cannot test it. Here it is called with
            // fewer than two words, so it fails and writes the usage line.
            if (words.size() < 2) {
                count(2, "卡号 名称=值 …");
                break;
            }
            if (!card()) break;
            for (qsizetype w = 1; w < words.size(); ++w) {
                // Needs a name in front of the first =, so =5 and a plain word are refused, while
                // maxcurr= passes with an empty value.
                if (words[w].indexOf(QLatin1Char('=')) <= 0)
                    return fail(U("应为 名称=值：") + words[w]);
                inv.assignments << words[w];
            }
            break;
        case Verb::kSetpoint:
            // The order of the && matters: the word indexes are valid only once count has
            // confirmed three words. For setpoint 1 0 -100 the mode is 0 and the value -100, both
            // kept as text.
            if (count(3, "卡号 模式 设定值") && card()) {
                inv.mode = words[1];
                inv.value = words[2];
            }
            break;
        case Verb::kOutput:
            if (count(2, "卡号 输出状态") && card()) inv.index = words[1];
            break;
        case Verb::kSave:
        case Verb::kLoad:
            if (count(2, "卡号 文件") && card()) inv.file = words[1];
            break;
        case Verb::kLogExport:
            if (count(1, "文件.csv")) inv.file = words[0];
            break;
        case Verb::kLogTail:
            count(0, "[-n 行数]");
            break;
        case Verb::kReport:
            // --out was read with the options, so its absence shows only as an empty file; --out=
            // with nothing after it is treated the same.
            if (count(1, "卡号 --out 文件.pdf") && card() && inv.file.isEmpty())
                return fail(U("用法：qnpmsm-cli report 卡号 --out 文件.pdf（缺少 --out）"));
            break;
        case Verb::kNone:
            break;
    }
    return inv;
}

QString HelpText(Verb verb) {
    // Each Verb has a case that sets this. There is no default, so compilers that warn about
    // unhandled enumerators can point out a new verb without a text.
    const char* text = nullptr;
    switch (verb) {
        case Verb::kNone:
            // decode is listed for the user but is no Verb: ParseArguments would call it an
            // unknown command, and RunDecode reads its arguments and has its own help. The 9600
            // baud repeats the default of LinkChoice::baud, so the two change together.
            text =
                "Usage: qnpmsm-cli [LINK] VERB ARGS...\n"
                "       qnpmsm-cli --help | --version | VERB --help\n"
                "\n"
                "The drive cards from a terminal, for scripts and end-of-line checks.\n"
                "\n"
                "LINK (one; without it, the link selected in qnpmsm.ini):\n"
                "  --tcp HOST:PORT        TCP to the card gateway\n"
                "  --serial PORT[@BAUD]   serial port of the CAN adapter (default 9600 baud)\n"
                "  --adapter              with --serial: the adapter's 16-byte records\n"
                "                         (recognised in either case)\n"
                "\n"
                "Verbs (CARD is 1 to 4):\n"
                "  live CARD [--watch MS] [--json]   live values, once or every MS\n"
                "  params CARD [--json]              all parameters, freshly read\n"
                "  set CARD NAME=VALUE... [--force]  write parameters, then verify\n"
                "  start CARD                        start the motor\n"
                "  stop CARD|all                     stop the motor (always allowed)\n"
                "  setpoint CARD MODE VALUE          control mode 0-6 and set-point\n"
                "  output CARD INDEX                 output state 0 or 1\n"
                "  restore CARD --yes                restore the card's defaults\n"
                "  save CARD FILE                    save the parameters to a .qnp file\n"
                "  load CARD FILE [--verify] [--yes] write a .qnp file's parameters\n"
                "  log export FILE.csv               the current log as CSV\n"
                "  log tail [-n ROWS]                the newest rows of the current log\n"
                "  report CARD --out FILE.pdf        the commissioning report as a PDF\n"
                "  decode FILE [--json|--csv]        a flight recording, decoded (no link)\n"
                "The verbs that write (set to load) take --json: the outcome as one object.\n"
                "\n"
                "A read waits for the card's frames; no answer within 2 s is an error.\n"
                "A run that ends before all its frames went out (the link failed, Ctrl+C\n"
                "or SIGTERM, which stop after the frame being written) lists each frame\n"
                "as written or not written.\n"
                "Exit status: 0 done, 2 usage, 3 link (nothing sent), 4 refused input,\n"
                "5 verify mismatch or no answer, 6 partly sent, 7 done but the result\n"
                "could not be printed, 8 log damaged or locked, 130 interrupted (nothing\n"
                "sent). Errors: one line each on stderr.\n";
            break;
        case Verb::kLive:
            text =
                "Usage: qnpmsm-cli [LINK] live CARD [--watch MS] [--json]\n"
                "\n"
                "Reads the card's live values (all eight live frames) and prints them as a\n"
                "table: caption, value, unit. --watch MS reads again every MS milliseconds\n"
                "until Ctrl+C (exit 0). --json prints one JSON object per sample, one per\n"
                "line: card, time and every live variable (key group-subindex, name,\n"
                "caption, value text, unit, and number when the value is one).\n";
            break;
        case Verb::kParams:
            text =
                "Usage: qnpmsm-cli [LINK] params CARD [--json]\n"
                "\n"
                "Reads all parameter groups of the card and prints every parameter:\n"
                "key (group-subindex), name, caption, value, unit; or one JSON object.\n";
            break;
        case Verb::kSet:
            text =
                "Usage: qnpmsm-cli [LINK] set CARD NAME=VALUE... [--force]\n"
                "\n"
                "NAME is a parameter's name (maxcurr) or its key (2-2; quansu needs 4-1 or\n"
                "4-2). The card's parameters are read first; each changed group is written\n"
                "in one frame, then the card is read again and every parameter written is\n"
                "compared. A value that is no number, or that the card would not show back\n"
                "as typed, refuses the whole command (exit 4) and nothing is written; values\n"
                "that can be judged without the card are refused before the link is opened.\n"
                "The version (ver) is read-only. Exit 5 when the card holds other values.\n"
                "A value outside the range its unit states (maxvol V<120) is refused\n"
                "(exit 4) unless --force is given.\n";
            break;
        case Verb::kStart:
            text =
                "Usage: qnpmsm-cli [LINK] start CARD\n"
                "\n"
                "Starts the card's motor in its control mode and set-point.\n";
            break;
        case Verb::kStop:
            text =
                "Usage: qnpmsm-cli [LINK] stop CARD|all\n"
                "\n"
                "Stops the motor of one card, or of cards 1 to 4. No read, no question:\n"
                "a stop is always sent, ahead of anything waiting.\n";
            break;
        case Verb::kSetpoint:
            text =
                "Usage: qnpmsm-cli [LINK] setpoint CARD MODE VALUE\n"
                "\n"
                "MODE: 0 speed (rpm), 1 voltage (V), 2 current (A), 3 torque (N*m),\n"
                "4 V/F (rpm), 5 angle (degrees), 6 turns. Speed and V/F are whole numbers;\n"
                "volts, degrees and turns in tenths, amperes and N*m in hundredths.\n"
                "A value the card would not show back as typed is refused (exit 4).\n";
            break;
        case Verb::kOutput:
            text =
                "Usage: qnpmsm-cli [LINK] output CARD INDEX\n"
                "\n"
                "Sets the card's output state: 0 off, 1 on.\n";
            break;
        case Verb::kRestore:
            // ParseArguments accepts restore without --yes and just leaves the flag false, with no
            // error set. The refusal described here is therefore up to the code that acts on the
            // Invocation.
            text =
                "Usage: qnpmsm-cli [LINK] restore CARD --yes\n"
                "\n"
                "Restores the card's default parameters (in force after power-up).\n"
                "Without --yes nothing is sent (exit 4).\n";
            break;
        case Verb::kSave:
            text =
                "Usage: qnpmsm-cli [LINK] save CARD FILE\n"
                "\n"
                "Reads all parameters of the card afresh and writes them to FILE in the\n"
                "window's parameter file format (.qnp). The file is written whole or not\n"
                "at all; a card that does not answer saves nothing (exit 5).\n";
            break;
        case Verb::kLoad:
            text =
                "Usage: qnpmsm-cli [LINK] load CARD FILE [--verify] [--yes] [--force] [--json]\n"
                "\n"
                "Checks all of FILE, which must be a regular file, first (any problem\n"
                "refuses it whole, exit 4), then writes its parameters to the card, one\n"
                "frame per changed group. The version and the card number are never\n"
                "loaded. A file saved from another card is refused unless --yes is given.\n"
                "A value outside the range its unit states is refused (exit 4) unless\n"
                "--force is given. --verify reads the card again and compares every\n"
                "parameter written (exit 5 on a difference). A load cut short (link lost,\n"
                "Ctrl+C) lists the groups written and not written (exit 6).\n";
            break;
        case Verb::kLogExport:
            text =
                "Usage: qnpmsm-cli log export FILE.csv\n"
                "\n"
                "Writes every row of the current log (qnpmsmadmindb beside qnpmsm.ini),\n"
                "newest first, under the log page's titles, as CSV (UTF-8 with a\n"
                "byte-order mark), row by row; the file is replaced only when whole.\n"
                "No link is used. Another program's write lock is waited out for up to\n"
                "5 s; a log still locked, or damaged (its readable rows are written),\n"
                "ends with exit 8.\n";
            break;
        case Verb::kLogTail:
            // The default of 10 repeats Invocation::tailRows, so the two change together.
            text =
                "Usage: qnpmsm-cli log tail [-n ROWS]\n"
                "\n"
                "Prints the newest ROWS rows (default 10) of the current log, oldest of\n"
                "them first; only those rows are read. Then the whole file is checked as\n"
                "the window checks it. No link is used. A log still locked after 5 s,\n"
                "or damaged, ends with exit 8.\n";
            break;
        case Verb::kReport:
            text =
                "Usage: qnpmsm-cli [LINK] report CARD --out FILE.pdf [--operator NAME]\n"
                "                  [--site SITE] [--notes TEXT]\n"
                "\n"
                "Reads all parameters and the live values of the card afresh and writes\n"
                "the commissioning report (A4 PDF, in Chinese): the link, the card's\n"
                "number and version as it reports them, the operator, site and notes,\n"
                "every parameter with its unit, stated range and read time (a value\n"
                "outside its range is marked), the live values with their age, and the\n"
                "faults seen in this run. A card that does not report every parameter\n"
                "gets no report (exit 5). The file is written whole or not at all (exit 4\n"
                "when it cannot be). The pages are drawn by qnpmsm-report, installed\n"
                "with this program.\n";
            break;
    }
    return QString::fromUtf8(text);
}

}  // namespace qn::cli
