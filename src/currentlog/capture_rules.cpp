/*
 * Remembers the latest speed, Iq and Iv texts as they arrive one by one, and lets an Iu value
 * complete a row from them.
 */
#include "currentlog/capture_rules.h"

#include <algorithm>
#include <cstdio>

namespace qn {

std::optional<CurrentRow> CaptureRules::Capture(int card, int group, int subindex,
                                                std::string_view text) {
    // Records arriving while logging is off leave the remembered texts untouched.
    if (card != kLogCard || !logEnabled_) return std::nullopt;
    if (group == kSpeedGroup && subindex == kSpeedSubindex) {
        lastSpeed_ = text;
    } else if (group == kIqGroup && subindex == kIqSubindex) {
        lastIq_ = text;
        iqSeen_ = true;
    } else if (group == kIvGroup && subindex == kIvSubindex) {
        lastIv_ = text;
    } else if (group == kIuGroup && subindex == kIuSubindex) {
        lastIu_ = text;
        // The flag stays set after a row, so two Iu values after one Iq give two rows with the
        // same Iq. Speed or Iv not yet received goes in empty.
        if (iqSeen_) return CurrentRow{"1", lastSpeed_, lastIq_, lastIu_, lastIv_};
    }
    return std::nullopt;
}

std::string FormatLogTime(const LocalTime& t) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d-%03d ", t.year,
                                t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
    if (n <= 0) return {};
    // snprintf returns the full length even when it cut the text, hence the limit of 63.
    return std::string(buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1));
}

}  // namespace qn
