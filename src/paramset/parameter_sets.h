#pragma once
// A card's parameter set kept outside the card, put back into a card, and
// checked there: "保存参数" reads all parameters of the card afresh and
// writes them to a file; "载入参数" puts a file's values into the card's
// grid as changes not yet sent; after "发送修改" the card is read again and
// every parameter written is compared with what the card holds. Cells with
// a change not yet on the card are marked as pending.
//
// One routine per action serves every card. No widget header here: the
// window hands in its grid cells, status lines and file dialogs as hooks.
// Reads are timed steps on the transmitter, like every other command: a
// read is over when every parameter group of the card has come in, or
// when the read's time has passed.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "link/send_list.h"
#include "link/transmitter.h"
#include "operator/path_chooser.h"
#include "paramset/pending_rule.h"
#include "paramset/set_file.h"
#include "station/card_read.h"

namespace qn {

class LiveRefresh;
class Prompter;
struct RecordUpdate;

// A parameter file's "saved" item: "2024-03-05 14:07:09 +08:00", the local
// time and which local time it was.
QString SetFileStamp(const QDateTime& now);

class ParameterSets final : public QObject {
    Q_OBJECT
  public:
    // A card has this long after the read request went out to report all
    // its parameter groups: the pause that "刷新全部" gives the replies.
    static constexpr int kReadMs = 1500;

    // Asks for a file: dialog title, where to start (a folder, or a file
    // name in it), filter; the path comes later, or never on a cancel.
    using FileChooser = PathChooser;

    struct Hooks {
        // The value texts of the card's parameters, as its grid has them.
        std::function<ParameterTexts(int card)> parameterTexts;
        // Writes a value cell, and a unit cell, of the card's parameter grid.
        std::function<void(int card, int row, const QString& text)> setValue;
        std::function<void(int card, int row, const QString& text)> setUnit;
        // Colours a value cell and gives it a tool tip.
        std::function<void(int card, int row, CellMark mark, const QString& tip)> mark;
        // The line under the card's grid; `detail` for its tool tip.
        std::function<void(int card, const QString& text, bool alarm, const QString& detail)>
            status;
        FileChooser chooseSave;
        FileChooser chooseOpen;
        // Shows the card's parameter grid as not read from the card (grey)
        // or as the card's.
        std::function<void(int card, bool unread)> showUnread;
        // A write of the card's parameter group went out; the card, read
        // again, was compared for this parameter.
        std::function<void(int card, int group)> sent;
        std::function<void(int card, const TQNvarobj& rec)> verified;
        // A value a file put into the grid: the file's name and SHA-256.
        std::function<void(int card, int row, const QString& name, const QString& sha256,
                           const QString& text)>
            fromFile;
    };

    ParameterSets(Transmitter& transmitter, Catalogue& catalogue, Prompter& prompter,
                  LiveRefresh& refresh, Hooks hooks, char decimalSeparator, QString program,
                  QObject* parent = nullptr);
    ~ParameterSets() override;

    // "保存参数": asks where, reads all parameters of the card, then writes
    // the file whole. Nothing is written when the card does not report
    // every group in time. The dialog does not wait: the read starts once
    // the path is chosen.
    void Save(int card);
    // "载入参数": asks which file, checks all of it, and only then fills the
    // grid with its values as pending changes. Nothing is sent.
    void Load(int card);
    // "发送修改" has written these group frames to the card: read it again
    // and compare.
    void Written(int card, const SendList& frames);

    // One decoding's records: what each card reported, and whether a read
    // under way is complete.
    void Heard(const std::vector<RecordUpdate>& updates);
    // A value cell of the card's parameter grid changed: marks it anew.
    void CellsChanged(int card);

    // Cells with a change the card does not have.
    int PendingCount(int card) const;

    // The link opened or closed: what the cards reported before may no
    // longer be what they hold, so every card counts as not read.
    void ForgetReports();
    // Whether the card reported every parameter group since the link opened.
    bool AllRead(int card) const;
    // Whether a write of `group` would carry only values the card reported
    // since the link opened, or that a whole parameter file put there: a
    // group goes out whole, and an unread member would go as the program's
    // default.
    bool GroupKnown(int card, int group) const;
    // The control mode (parameter 0-2) the card reported since the link
    // opened; none when it has not.
    std::optional<int> ReportedMode(int card) const;
    // "请先点“刷新全部”读出卡N的参数".
    static QString ReadFirstText(int card);
    // A read for a save or a verify is under way.
    bool Reading(int card) const;

  private:
    struct Read {
        CardRead* read = nullptr;           // the card's read for a save or a verify
        bool held = false;                  // holds the live refresh
        std::optional<QString> savePath;    // a save waits for this read
        std::map<int, DeviceFrame> verify;  // writes a verify waits for, by group
    };

    // `pendingAgreed`: the operator agreed to this many changes being
    // replaced by the card's values.
    void SaveAs(int card, int pendingAgreed);
    void SaveTo(int card, QString path, int pendingAgreed);
    void AskToReplace(int card, int pending, std::function<void()> go);
    void LoadFrom(int card, const QString& path);
    SetFileCheck CheckLoad(int card, const SetFile& file) const;
    void RefuseLoad(int card, const QString& path, const SetFileCheck& checked);
    // Checks the file again and fills the grid; `confirmed`: the operator
    // said Yes to its values outside their stated ranges.
    // `sha256`: the file's, as read.
    void Fill(int card, const QString& path, const SetFile& file, const QString& sha256,
              bool confirmed = false);
    void RequestRead(int card);
    void ReadDone(int card);
    void ReadFailed(int card, const QString& why);
    void EndRead(int card);
    void WriteSet(int card, const QString& path);
    void Verify(int card, const std::vector<DeviceFrame>& writes);
    void Remark(int card);
    void ShowRead(int card);
    void Status(int card, const QString& text, bool alarm, const QString& detail = {});
    ParameterTexts Texts(int card) const;
    QString StartIn(const QString& name) const;
    void Remember(const QString& path);

    QPointer<Transmitter> tx_;
    // What each card last reported (the defaults before any report): what
    // a cell is pending against, and what a verify compares with.
    const Catalogue& catalogue_;
    Prompter& prompter_;
    QPointer<LiveRefresh> refresh_;
    Hooks hooks_;
    char sep_;
    QString program_;
    // Where the file dialogs start: the folder of the last file saved or loaded.
    QString folder_;
    std::array<Read, kCardCount + 1> reads_;
    // The marks each card's cells show, and the verify's marks beneath them.
    struct Shown {
        CellMark mark = CellMark::kNone;
        QString tip;
    };
    std::array<std::map<int, Shown>, kCardCount + 1> shown_;
    std::array<std::map<int, Shown>, kCardCount + 1> verified_;
    bool remarking_ = false;
    // Parameter groups (one bit each, in kParameterGroups order) the card
    // reported since the link opened, and those a whole file filled.
    std::array<std::uint8_t, kCardCount + 1> read_{};
    std::array<std::uint8_t, kCardCount + 1> filled_{};
    // The line under the grid says the card is not read (and nothing else since).
    std::array<bool, kCardCount + 1> unreadShown_{};
    // The line counts changes waiting to be sent (after a load): it goes
    // once there are none.
    std::array<bool, kCardCount + 1> pendingShown_{};
};

}  // namespace qn
