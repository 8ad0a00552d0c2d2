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
    kUsage = 2,     // the command line is wrong
    kLink = 3,      // no link, or the link failed before any frame that changes a card
    kRefused = 4,   // the input was refused (a value, a file, a missing --yes)
    kNoAnswer = 5,  // the card did not answer, or does not hold what was sent
    // Some frames that change a card went out, and the run did not end as
    // asked (the link failed, or a signal stopped it): the report says which.
    kPartlySent = 6,
    // Everything was done, but the result could not be written to standard
    // output (closed, full, a reader gone).
    kOutputFailed = 7,
    // The log could not be read whole: damaged (the rows that could be read
    // were written), or locked by another program (nothing was read).
    kLogIncomplete = 8,
    // SIGINT or SIGTERM before any frame that changes a card went out.
    kInterrupted = 130,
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
    kReport,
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
    QString file;             // save, load, log export; report: --out
    QString reportOperator;   // report: --operator, --site, --notes
    QString reportSite;
    QString reportNotes;
    int tailRows = 10;  // log tail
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
