#pragma once
// A card's parameter set as a text file (suffix .qnp) for people and for
// version control: UTF-8, a header, then one line per parameter with the
// value as the grid shows it. Plain C++: the window and a command line
// write, read and check it through here.
//
//   # comments start with '#', anywhere on a line; blank lines are fine
//   program = qnpmsm 0.1
//   format = 1
//   card = 1
//   saved = 2024-03-05 14:07:09 +08:00
//   2-2  maxcurr    = 15       # 额定电流 A<30
//   0-3  runparm    = 1500     # 控制参数 R/M
//
// A parameter's key is its group and subindex and its name; lines come in
// any order. Numbers always take a point as the decimal separator, so a
// file reads the same on every machine. The version's text is quoted.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/conversion.h"

namespace qn {

inline constexpr char kSetFileSeparator = '.';
inline constexpr const char* kSetFileSuffix = "qnp";
inline constexpr int kSetFileFormat = 1;
// A parameter file is a few kilobytes; anything this big is some other file.
inline constexpr std::size_t kSetFileMaxBytes = 1 << 20;

struct SetFileHeader {
    std::string program;  // "qnpmsm 0.1"
    int card = 0;
    std::string saved;  // "2024-03-05 14:07:09 +08:00"
};

// The file of the card's parameters as `cat` holds them, in grid order.
std::string FormatSetFile(const Catalogue& cat, int card, const SetFileHeader& header);

// Something wrong with a file, in the operator's words; line 0 is the
// file as a whole.
struct SetFileProblem {
    int line = 0;
    std::string text;
};

// One parameter line as read, not yet checked against a catalogue.
struct SetFileEntry {
    int line = 0;  // from 1
    int group = 0;
    int subindex = 0;
    std::string name;
    std::string value;  // trimmed; a quoted text without its quotes and escapes
};

struct SetFile {
    SetFileHeader header;  // card 0: no valid card line
    std::vector<SetFileEntry> entries;
    std::vector<SetFileProblem> problems;  // of the text itself: junk, duplicates, header
};

// Reads a file's bytes: UTF-8 (a byte-order mark allowed), or GBK when they
// are no UTF-8, as an editor on a Chinese system may save; line ends LF or
// CR LF. `fileSize`, when known, is the whole file's size, for the message
// about a file over the limit (the caller reads only one byte past it).
SetFile ReadSetFile(std::string_view bytes, std::uint64_t fileSize = 0);

// A value the file gives a card's parameter, checked: it fits as typed
// values must (ReadTyped) at `place`.
struct SetFileValue {
    const TQNvarobj* record = nullptr;  // the card's own record
    Place place;                        // the control parameter's under the mode in force
    std::uint16_t raw = 0;              // what is stored and sent
};

struct SetFileCheck {
    int fileCard = 0;                  // the card the file was saved from
    std::vector<SetFileValue> values;  // in row order, one per parameter named
    // Parameters a load would set that the file does not name, in row order.
    std::vector<const TQNvarobj*> missing;
    // Every problem, in line order: any at all refuses the whole file.
    std::vector<SetFileProblem> problems;
    bool ok() const { return problems.empty(); }
};

// Whether the file's value for the record is ever put into a card: the
// version is read-only, and the card number is the card's address, which a
// set copied from one card to another must not carry along.
bool LoadedFromSetFile(const TQNvarobj& rec);

// Checks a read file against `card`'s records in `cat`: unknown keys, a
// name that is not the key's, values that are no number or do not fit.
// The control parameter is read under the control mode in force when it is
// sent: the file's own `runmode` when it has one, else `modeOutsideFile`.
SetFileCheck CheckSetFile(const Catalogue& cat, int card, const SetFile& file,
                          std::uint8_t modeOutsideFile);

// All problems as one message, at most `limit` lines of them.
std::string SetFileProblemsText(const std::vector<SetFileProblem>& problems,
                                std::size_t limit = 30);

}  // namespace qn
