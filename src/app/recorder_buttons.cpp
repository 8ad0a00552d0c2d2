/*
 * Puts the snapshot and recording buttons beside 全部停止 and connects them, F11, the two links, the
 * transmitter and the decoder to one Recorder. The constructor only makes the buttons; Build()
 * creates the Recorder and must run before Snapshot() or ToggleRecording(), which use it and the
 * status line unchecked. Snapshots start from the operator, from a card's fault or from a dropped
 * link. Outcomes come back as return values or as the Recorder's signals, and both end up as
 * command messages on the status line.
 */
#include "app/recorder_buttons.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStringList>
#include <utility>

#include "app/mainu_design.h"
#include "app/status_line.h"
#include "catalogue/catalogue.h"
#include "catalogue/numbers.h"
#include "link/frame_decoder.h"
#include "link/recorder.h"
#include "station/link_control.h"

namespace qn {

RecorderButtons::RecorderButtons(Ui::Tmainfrm& ui) : ui_(ui) {
    // Beside 全部停止, in sight on every page.
    QWidget* bar = ui_.qbtzbtn->parentWidget();
    auto* row = qobject_cast<QBoxLayout*>(bar->layout());
    snapshotButton_ = new QPushButton(tr("保存快照"), bar);
    snapshotButton_->setObjectName(QStringLiteral("bckzbtn"));
    snapshotButton_->setToolTip(tr("把最近 10 分钟收发的帧和之后 10 秒的帧存为快照（F11）"));
    snapshotButton_->setAutoDefault(false);
    recordButton_ = new QPushButton(tr("开始录制"), bar);
    recordButton_->setObjectName(QStringLiteral("kslzbtn"));
    recordButton_->setToolTip(tr("把收发的每一帧写入文件，直到停止录制"));
    recordButton_->setAutoDefault(false);
    if (row) {
        // Both go in at the same index, so the second pushes the first to the right: with 全部停止 at
        // 0, `at` is 1, recordButton_ lands at 1 and moves to 2 when snapshotButton_ takes 1.
        const int at = row->indexOf(ui_.qbtzbtn) + 1;
        row->insertWidget(at, recordButton_);
        row->insertWidget(at, snapshotButton_);
    }
    // The keys go from 全部停止 to them, in the order they stand.
    QWidget::setTabOrder(ui_.qbtzbtn, snapshotButton_);
    QWidget::setTabOrder(snapshotButton_, recordButton_);
}

RecorderButtons::~RecorderButtons() = default;

// `links` is held by reference and `status` by pointer in handlers that run long after this
// returns, so both must outlive them. The hooks are copied.
void RecorderButtons::Build(const QString& dataFolder, int followMs, LinkControl& links,
                            Transmitter& tx, FrameDecoder& decoder, StatusLine& status, char sep,
                            Hooks hooks, QWidget* window) {
    status_ = &status;
    sep_ = sep;
    Recorder::Options o;
    o.folder = dataFolder;
    o.followMs = followMs;
    // A callback rather than a finished header, so the link, its settings and the ticked cards are
    // read when the Recorder asks for them, not as they stood at start-up.
    o.header = [this, &links, ticked = hooks.ticked] {
        RecordingHeader h;
        h.program = QStringLiteral("qnpmsm " QNPMSM_VERSION);
        h.link = links.useSerial()
                     ? QStringLiteral("serial %1 %2")
                           .arg(ui_.ckcmb->currentText(), ui_.ckbtlcmb->currentText())
                     : QStringLiteral("tcp %1:%2").arg(ui_.svrip->text(), ui_.svrprt->text());
        QStringList cards;
        // Ticked cards 1 and 3 give "1 3"; with none ticked the text is empty.
        for (int c = 1; c <= kCardCount; ++c) {
            if (ticked(c)) cards << QString::number(c);
        }
        h.cards = cards.join(QLatin1Char(' '));
        return h;
    };
    recorder_ = std::make_unique<Recorder>(std::move(o));
    Recorder& rec = *recorder_;
    rec.Listen(links.serial(), FrameLink::kSerial);
    rec.Listen(links.network(), FrameLink::kNetwork);
    // The link is looked up at each call because the operator can switch between serial and
    // network while the program runs.
    rec.ListenWritten(
        tx, [&links] { return links.useSerial() ? FrameLink::kSerial : FrameLink::kNetwork; });
    // A card's fault code going from 0 to another value saves a snapshot.
    QObject::connect(&decoder, &FrameDecoder::decoded, &rec, &Recorder::Heard);

    const Guard guard = hooks.guard;
    QObject::connect(snapshotButton_, &QAbstractButton::clicked, window,
                     [this, guard] { guard(snapshotButton_, [this] { Snapshot(); }); });
    QObject::connect(recordButton_, &QAbstractButton::clicked, window,
                     [this, guard] { guard(recordButton_, [this] { ToggleRecording(); }); });
    auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), window);
    f11->setContext(Qt::WindowShortcut);
    QObject::connect(f11, &QShortcut::activated, window,
                     [this, guard, window] { guard(window, [this] { Snapshot(); }); });

    // Shared by the handlers below, which copy it; `alarm` is true for faults, drops and failures,
    // false for a snapshot that was saved.
    auto say = [this](const QString& text, bool alarm) {
        status_->Show(StatusLine::Topic::kCommand, text, alarm);
    };
    QObject::connect(
        &rec, &Recorder::snapshotStarted, window, [say](const QString& path, int card) {
            // The number goes in before the path, so a percent sign in a folder name cannot be
            // taken for a placeholder still to be filled.
            say(tr("卡%1 故障：快照将保存到 %2").arg(card).arg(QDir::toNativeSeparators(path)),
                true);
        });
    QObject::connect(&rec, &Recorder::snapshotSaved, window, [say](const QString& path) {
        say(tr("快照已保存：%1").arg(QDir::toNativeSeparators(path)), false);
    });
    QObject::connect(
        &rec, &Recorder::snapshotFailed, window, [say](const QString& path, const QString& why) {
            // One arg() call with both texts fills them in a single pass, so a "%2" inside the
            // path stays as it is.
            say(tr("快照未能保存（%1）：%2").arg(QDir::toNativeSeparators(path), why), true);
        });
    QObject::connect(
        &rec, &Recorder::recordingFailed, window,
        [this, say](const QString& path, const QString& why) {
            // No click led here, so ToggleRecording() does not reset the label; without this line
            // the button would go on offering to stop.
            recordButton_->setText(tr("开始录制"));
            say(tr("录制已停止，文件无法再写入（%1）：%2").arg(QDir::toNativeSeparators(path), why),
                true);
        });

    // A link that drops while cards are refreshed saves a snapshot. Only a
    // link that ended by itself knows why (its cause); the operator's own
    // close, disconnect or reconnect leaves none and is no drop.
    for (Link* link : links.links()) {
        QObject::connect(
            link, &Link::stateChanged, window,
            [this, link, hooks, say, was = Link::State::Closed](Link::State s) mutable {
                // Each link's handler has its own `was`, updated before any early return so that
                // it follows every change. It starts as Closed, so Build() has to run before a
                // link opens, or that link's first drop is missed. Open to Closed goes on; an
                // attempt that fails without reaching Open does not.
                const Link::State before = std::exchange(was, s);
                if (s != Link::State::Closed || before != Link::State::Open) return;
                if (link->cause() == LinkCause::kNone || hooks.closing()) return;
                // One ticked card is enough; with none ticked, a drop saves nothing.
                bool refreshed = false;
                for (int c = 1; c <= kCardCount; ++c) refreshed = refreshed || hooks.ticked(c);
                if (!refreshed) return;
                const QString path = recorder_->Snapshot(0, QStringLiteral("link-drop"));
                say(tr("链路断开：快照将保存到 %1").arg(QDir::toNativeSeparators(path)), true);
            });
    }
}

// Returns before the file is complete: the message names where it will be, and snapshotSaved or
// snapshotFailed reports the end later.
void RecorderButtons::Snapshot() {
    const QString path = recorder_->Snapshot(0, QStringLiteral("operator"));
    status_->Show(
        StatusLine::Topic::kCommand,
        tr("快照：再记录 %1 秒后保存到 %2")
            .arg(QString::fromStdString(FormatFixed(recorder_->followMs() / 1000.0, 0, sep_)))
            .arg(QDir::toNativeSeparators(path)),
        false);
}

// The Recorder's own state decides between stopping and starting, not the button's label, which
// merely follows it.
void RecorderButtons::ToggleRecording() {
    Recorder& rec = *recorder_;
    QString error;
    if (rec.recording()) {
        // Taken while the recording is still on, since the message needs it after the stop.
        const QString path = rec.recordingPath();
        const bool ok = rec.StopRecording(error);
        // The label goes back even if the end of the file could not be written; the failure shows
        // in the alarm text alone.
        recordButton_->setText(tr("开始录制"));
        status_->Show(StatusLine::Topic::kCommand,
                      ok ? tr("录制已保存：%1").arg(QDir::toNativeSeparators(path))
                         : tr("录制未能写完：%1").arg(error),
                      !ok);
        return;
    }
    const std::optional<QString> path = rec.StartRecording(error);
    // A failed start leaves the label at 开始录制, so the next click tries again.
    if (!path) {
        status_->Show(StatusLine::Topic::kCommand, tr("录制未能开始：%1").arg(error), true);
        return;
    }
    recordButton_->setText(tr("停止录制"));
    status_->Show(StatusLine::Topic::kCommand,
                  tr("正在录制：%1").arg(QDir::toNativeSeparators(*path)), false);
}

}  // namespace qn
