#include "logtally/log/log_analysis.h"

#include "logtally/textio/text_to_number.h"

namespace logtally {

ConnectStamp stampOf(const LogRecord& record) {
    // Two characters can neither overflow nor lose digits in single precision.
    return {static_cast<float>(textToNumber(record.dayText)),
            static_cast<float>(textToNumber(record.hourText)),
            static_cast<float>(textToNumber(record.minuteText))};
}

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
    addCount(table, station, CounterColumn::HRS, endHour - startHour);
    addCount(table, station, CounterColumn::MNS, endMinute - startMinute);
}

} // namespace logtally
