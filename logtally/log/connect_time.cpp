#include "logtally/log/log_analysis.h"

#include "logtally/textio/forms/text_to_number.h"

#include <string_view>

namespace logtally {

namespace stamp_detail {

// Digits perhaps with blanks, which the numeric conversion skips inside a number ("5 " and
// " 5" are 5, blanks alone are 0), are worked out here; anything else goes through the full
// conversion, with its errors.
float stampNumberTheLongWay(std::string_view field) {
    int value = 0;
    for (const char c : field) {
        if (c >= '0' && c <= '9')
            value = value * 10 + (c - '0');
        else if (c != ' ')
            return static_cast<float>(textToNumber(field));
    }
    return static_cast<float>(value);
}

} // namespace stamp_detail

void addConnectTime(StationTable& table, int station, ConnectStamp start, ConnectStamp end) {
    const float startDay = start.day;
    const float startHour = start.hour;
    const float startMinute = start.minute;
    float endDay = end.day;
    float endHour = end.hour;
    float endMinute = end.minute;

    // The stamps know nothing of month lengths: a smaller day is taken as the next day.
    if (endDay < startDay)
        endDay = startDay + 1.0F;
    // Past midnight the whole span goes into the minutes, which the end of input carries.
    if (endHour < startHour) {
        endHour += 24.0F * (endDay - startDay);
        endMinute += 60.0F * (endHour - startHour);
        endHour = startHour;
    }
    if (endMinute < startMinute) {
        endMinute += 60.0F * (endHour - startHour);
        endHour = startHour;
    }
    table.addCount(station, CounterColumn::HRS, endHour - startHour);
    table.addCount(station, CounterColumn::MNS, endMinute - startMinute);
}

} // namespace logtally
