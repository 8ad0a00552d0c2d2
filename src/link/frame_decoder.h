#pragma once
// Received frames into the cards' records. Whole frames from any Link go
// in; the updates they decode to come out by one signal, in frame order.
// Whatever shows or keeps decoded values connects to it: the grids, the
// current log, the curves, the answer indicators and the fast refresh in
// the window, a command-line front end without one. No widget here.

#include <QByteArray>
#include <QObject>
#include <vector>

#include "catalogue/record_update.h"

namespace qn {

class Catalogue;
class Link;

class FrameDecoder final : public QObject {
    Q_OBJECT
  public:
    // Values are shown with `decimalSeparator`, as the grids show them.
    // `catalogue` must outlive the decoder.
    FrameDecoder(Catalogue& catalogue, char decimalSeparator, QObject* parent = nullptr);

    // Decodes whatever `link` receives from now on. A failure on this path
    // is dropped: it is nobody's action, and nobody is there to be told.
    void Listen(Link& link);

    // Applies whole frames to the records and hands on what they changed;
    // decoding stops at the first frame no card sends (DecodeFrames). Each
    // update carries `arrivedMs`, when the frames were read (0: not known).
    void Decode(const QByteArray& frames, qint64 arrivedMs = 0);

  signals:
    // Every record the frames of one hand-over decoded to, in order; once
    // per hand-over, also when there is none.
    void decoded(const std::vector<qn::RecordUpdate>& updates);

  private:
    Catalogue& catalogue_;
    char sep_;
    std::vector<RecordUpdate> updates_;
    bool busy_ = false;
};

}  // namespace qn
