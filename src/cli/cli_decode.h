#pragma once
// qnpmsm-cli decode FILE [--json|--csv]: a recording (a snapshot) as lines a
// script reads. Each received frame becomes one line per value it decodes
// to; each frame the program sent becomes the command it was (start, stop,
// set-point, output, restore, or one line per parameter it wrote). Read
// requests are left out: they say nothing the replies do not.

#include <QByteArray>
#include <QStringList>

#include "link/recording.h"

namespace qn::cli {

enum class DecodeFormat { kText, kJson, kCsv };

// The whole output for `rec`; values with a point as the decimal separator.
QByteArray DecodeRecording(const Recording& rec, DecodeFormat format);

// The verb: `args` are the words after "decode". Writes to standard output
// and standard error, returns the exit status.
int RunDecode(const QStringList& args);

// "decode" and its words, for the program's help.
QString DecodeHelp();

}  // namespace qn::cli
