/*
 * Checks how two log stamps become hours and minutes in the station table, and how a stamp is read
 * from a record's columns. For the first part findOrAdd makes the row, addConnectTime adds to it,
 * and row and totals are compared with the expected time. For the second, stampOf reads
 * hand-picked lines and then every minute field of up to two bytes, with textToNumber giving the
 * expected value or error.
 */
#include "logtally/log/log_analysis.h"

#include "logtally/log/log_test_support.h"

#include "logtally/textio/forms/text_to_number.h"
#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace logtally {
namespace {

// Borrowed minutes are not carried back into hours: 10:50 to 12:10 gives 10 + 60 * 2 - 50 = 80
// minutes and no hours. Past midnight, 23:50 to 00:10 makes the end hour 24, so the minutes are 10
// + 60 - 50 = 20. The day matters only when the end hour is the smaller one, which is why 5 10:00
// to 6 11:00 gives one hour.
TEST(AddConnectTime, ElapsedTimeByTheMonthMidnightAndBorrowRules) {
    // Stamps as day, hour, minute.
    const struct {
        const char* name;
        ConnectStamp start, end;
        float hours, minutes;
    } cases[] = {
        {"5 10:10 to 5 10:25", {5, 10, 10}, {5, 10, 25}, 0, 15},
        {"5 10:50 to 5 11:10", {5, 10, 50}, {5, 11, 10}, 0, 20},
        {"5 10:10 to 5 12:30", {5, 10, 10}, {5, 12, 30}, 2, 20},
        {"5 10:50 to 5 12:10", {5, 10, 50}, {5, 12, 10}, 0, 80},
        {"5 23:50 to 6 00:10", {5, 23, 50}, {6, 0, 10}, 0, 20},
        {"30 23:50 to 1 00:10", {30, 23, 50}, {1, 0, 10}, 0, 20},
        {"5 23:10 to 6 01:20", {5, 23, 10}, {6, 1, 20}, 0, 130},
        {"5 22:00 to 7 01:00", {5, 22, 0}, {7, 1, 0}, 0, 1620},
        {"5 10:00 to 6 11:00", {5, 10, 0}, {6, 11, 0}, 1, 0},
        {"5 10:30 to 5 09:45", {5, 10, 30}, {5, 9, 45}, 0, -45},
        {"5 10:30 to a blank stamp", {5, 10, 30}, {0, 0, 0}, 0, 810},
        {"equal stamps", {5, 10, 30}, {5, 10, 30}, 0, 0},
        {"equal minutes never borrow", {5, 10, 30}, {5, 12, 30}, 2, 0},
        {"31 23:30 to 1 00:05", {31, 23, 30}, {1, 0, 5}, 0, 35},
        {"new month, same clock", {28, 10, 0}, {2, 12, 15}, 2, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeIo fake;
        StationTable table;
        std::string a = "A";
        std::string b = "B";
        findOrAdd(table, fake.io, a);
        findOrAdd(table, fake.io, b);
        // The time goes to the second of two rows, so that a write to the wrong row shows in the
        // empty counters expected of row 1.
        addConnectTime(table, 2, c.start, c.end);
        EXPECT_EQ(table.row(2)[CounterColumn::HRS], c.hours);
        EXPECT_EQ(table.row(2)[CounterColumn::MNS], c.minutes);
        EXPECT_EQ(table.totals()[CounterColumn::HRS], c.hours);
        EXPECT_EQ(table.totals()[CounterColumn::MNS], c.minutes);
        EXPECT_EQ(table.row(1).counters, (std::array<float, COUNTER_COLUMNS>{}));
    }
}

// Negative minutes are added as they are: 80 - 45 + 20 leaves 55, and only the third span adds
// hours.
TEST(AddConnectTime, AddsToWhatTheStationHasAlready) {
    testing::FakeIo fake;
    StationTable table;
    std::string a = "A";
    findOrAdd(table, fake.io, a);
    addConnectTime(table, 1, {5, 10, 50}, {5, 12, 10});
    addConnectTime(table, 1, {5, 10, 30}, {5, 9, 45});
    addConnectTime(table, 1, {5, 10, 10}, {5, 12, 30});
    EXPECT_EQ(table.row(1)[CounterColumn::HRS], 2);
    EXPECT_EQ(table.row(1)[CounterColumn::MNS], 80 - 45 + 20);
}

// Day, hour and minute stand in columns 6-7, 8-9 and 10-11. A field that starts with a letter
// reads as 0, "1x" as 1, and a line that ends early leaves a shorter field or none.
TEST(StampOf, NumbersFromTheStampColumns) {
    const struct {
        const char* line;
        ConnectStamp stamp;
    } cases[] = {
        {"X1225051015", {5, 10, 15}}, {"X1225311259ST", {31, 12, 59}}, {"X1225      ", {0, 0, 0}},
        {"X1225", {0, 0, 0}},         {"X1225 7 8 9", {7, 8, 9}},      {"X12257 8 9 ", {7, 8, 9}},
        {"X1225ab0c1x", {0, 0, 1}},   {"X122505101", {5, 10, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        LogRecord record;
        record.text = c.line;
        const ConnectStamp stamp = stampOf(record);
        EXPECT_EQ(stamp.day, c.stamp.day);
        EXPECT_EQ(stamp.hour, c.stamp.hour);
        EXPECT_EQ(stamp.minute, c.stamp.minute);
    }
}

// The stamp fields take a shortcut for digits and blanks; every field of up to two bytes must
// give what the numeric conversion gives, errors included.
TEST(StampOf, EveryTwoByteFieldAsTheNumericConversionGivesIt) {
    // The second value is the error number, -1 for none, so that one comparison of pairs covers
    // both value and error.
    const auto conversion = [](std::string_view field) -> std::pair<float, int> {
        try {
            return {static_cast<float>(textToNumber(field)), -1};
        } catch (const RunError& e) {
            return {0.0F, e.errorNumber};
        }
    };
    // The field in columns 10-11, the line ending there or, as a record with a code does,
    // two bytes later: the stamp columns are then read in one load.
    const auto stampWith = [](std::string_view field,
                              std::string_view code) -> std::pair<float, int> {
        LogRecord record;
        record.text = "X12250510" + std::string(field) + std::string(code);
        try {
            return {stampOf(record).minute, -1};
        } catch (const RunError& e) {
            return {0.0F, e.errorNumber};
        }
    };
    const auto stamp = [&](std::string_view field) {
        // A shorter field is tried only at the end of the line, as a code after it would move up
        // into the minute columns.
        const std::pair<float, int> alone = stampWith(field, "");
        // A code of digits too, so that a load of the wrong bytes could pass as a stamp.
        if (field.size() == 2 &&
            (stampWith(field, "ST") != alone || stampWith(field, "99") != alone))
            return std::pair<float, int>{-1.0F, -2}; // the code changed the stamp
        return alone;
    };
    std::vector<std::string> fields{""};
    for (int a = 0; a < 256; ++a) {
        fields.emplace_back(1, static_cast<char>(a));
        for (int b = 0; b < 256; ++b)
            fields.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    int mismatches = 0;
    for (const std::string& field : fields) {
        // Every mismatch is counted but only the first five are reported, out of 1 + 256 + 65536
        // fields.
        if (stamp(field) != conversion(field) && ++mismatches <= 5)
            ADD_FAILURE() << "field \"" << field << "\": " << stamp(field).first << " against "
                          << conversion(field).first;
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace logtally
