#pragma once
// Which decoded values of card 1 make a row of the current log, and the time
// text each row carries. Plain C++: the window and any other front end feed
// it the display texts the decoder produced.

#include <optional>
#include <string>
#include <string_view>

namespace qn {

// One row as it goes into the log, in the insert's order.
struct CurrentRow {
    std::string cardid;
    std::string speed;
    std::string iq;
    std::string iu;
    std::string iv;
    bool operator==(const CurrentRow&) const = default;
};

// Where the four logged values travel: group and subindex of card 1's
// live reports.
inline constexpr int kLogCard = 1;
inline constexpr int kSpeedGroup = 16, kSpeedSubindex = 1;
inline constexpr int kIqGroup = 15, kIqSubindex = 1;
inline constexpr int kIvGroup = 12, kIvSubindex = 0;
inline constexpr int kIuGroup = 11, kIuSubindex = 2;

class CaptureRules {
  public:
    // A click on "保存电流": a row needs a fresh Iq value after every switch,
    // on or off. The captured texts stay.
    void SetLogging(bool ticked) {
        iqSeen_ = false;
        logEnabled_ = ticked;
    }

    // One decoded record. Returns the row to insert when it completes one:
    // the U-phase current of card 1 arrives once an Iq value has been seen
    // since logging was switched on.
    std::optional<CurrentRow> Capture(int card, int group, int subindex, std::string_view text);

    bool logEnabled() const { return logEnabled_; }
    bool iqSeen() const { return iqSeen_; }
    const std::string& lastSpeed() const { return lastSpeed_; }
    const std::string& lastIq() const { return lastIq_; }
    const std::string& lastIu() const { return lastIu_; }
    const std::string& lastIv() const { return lastIv_; }

  private:
    bool logEnabled_ = false;
    bool iqSeen_ = false;
    std::string lastSpeed_;
    std::string lastIq_;
    std::string lastIu_;
    std::string lastIv_;
};

// A local time as the clock gave it.
struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;  // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// "YYYY-MM-DD HH:NN:SS-ZZZ ": 24 characters with the trailing space, the
// time stamp every row of the log carries.
std::string FormatLogTime(const LocalTime& t);

}  // namespace qn
