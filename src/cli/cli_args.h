#pragma once
// The command line of qnpmsm-cli: one link before the verb, then the verb
// with its card and arguments. Reading it touches nothing: the session
// acts on what comes out.

#include <QString>
#include <QStringList>
#include <optional>

namespace qn::cli {

// What the program tells its caller.
enum Exit : int {
    kDone = 0,
    kUsage = 2,    // the command line is wrong
    kLink = 3,     // no link, or the link failed
    kRefused = 4,  // the input was refused (a value, a file, a missing --yes)
    kNoAnswer = 5  // the card did not answer, or does not hold what was sent
};

enum class Verb {
    kNone,
    kLive,
    kParams,
    kSet,
    kStart,
    kStop,
    kSetpoint,
    kOutput,
    kRestore,
    kSave,
    kLoad,
    kLogExport,
    kLogTail,
};

struct LinkChoice {
    enum class Kind { kSettings, kTcp, kSerial };
    Kind kind = Kind::kSettings;
    QString host;
    quint16 port = 0;
    QString serialPort;
    qint32 baud = 9600;
    bool adapter = false;
};

struct Invocation {
    LinkChoice link;
    Verb verb = Verb::kNone;
    bool help = false;
    bool version = false;
    int card = 0;
    bool allCards = false;  // stop all
    bool json = false;
    std::optional<int> watchMs;
    bool yes = false;
    bool verify = false;
    bool force = false;       // set, load: values outside the unit column's range go out
    QStringList assignments;  // set: NAME=VALUE, as typed
    QString mode;             // setpoint
    QString value;            // setpoint
    QString index;            // output
    QString file;             // save, load, log export
    int tailRows = 10;        // log tail
    // A usage fault, one line in the program's language; empty when none.
    QString error;
};

// `args` without the program's name.
Invocation ParseArguments(const QStringList& args);

// English help: the program's for kNone, else the verb's.
QString HelpText(Verb verb);

// Verbs that talk to a card.
bool NeedsLink(Verb verb);

}  // namespace qn::cli
