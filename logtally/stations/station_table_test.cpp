#include "logtally/stations/station_table.h"

#include "logtally/textio/fakes.h"
#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace logtally {
namespace {

std::string trimmedRow(const TextIo& io, int row) {
    std::string text = io.screen.rowText(row);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::vector<std::string> callSigns(const StationTable& table) {
    std::vector<std::string> signs;
    for (const StationRow& row : table.rows)
        signs.push_back(row.callSign);
    return signs;
}

TEST(NormaliseCallSign, UpperCasesAndDropsTrailingBlanksAndDashes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"w1abc-", "W1ABC"},
        {"W1ABC ", "W1ABC"},
        {"W1ABC -", "W1ABC"},
        {"W1ABC- ", "W1ABC"},
        {"w1abc--  -", "W1ABC"},
        {"W1ABC-1", "W1ABC-1"},
        {" W1ABC", " W1ABC"},
        {"W1 ABC", "W1 ABC"},
        {"- -", ""},
        {"", ""},
        {"\xE4q-", "\xE4Q"},
        {"ab\tc\t", "AB\tC\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string sign = c.in;
        normaliseCallSign(sign);
        EXPECT_EQ(sign, c.out);
    }
}

TEST(FindOrAdd, OneStationPerNormalisedCallSignInFirstSeenOrder) {
    testing::FakeIo fake;
    StationTable table;
    const struct {
        const char* given;
        const char* normalised;
        int station;
    } cases[] = {
        {"w1abc-", "W1ABC", 1},
        {"W1ABC ", "W1ABC", 1},
        {"W1ABC", "W1ABC", 1},
        {"W1ABC-1", "W1ABC-1", 2},
        {" W1ABC", " W1ABC", 3},
        {"- -", "", 4},
        {" ", "", 4},
        {"k2xyz", "K2XYZ", 5},
        {"w1abc-1 ", "W1ABC-1", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        std::string sign = c.given;
        EXPECT_EQ(findOrAdd(table, fake.io, sign), c.station);
        EXPECT_EQ(sign, c.normalised); // the caller's call sign takes the normalised form
    }
    EXPECT_EQ(callSigns(table),
              (std::vector<std::string>{"W1ABC", "W1ABC-1", " W1ABC", "", "K2XYZ"}));
    for (const StationRow& row : table.rows)
        for (float counter : row.counters)
            EXPECT_EQ(counter, 0);
}

TEST(FindOrAdd, ShowsEachNewStationOnRow16) {
    testing::FakeIo fake;
    StationTable table;
    std::string sign = "w1abcd";
    findOrAdd(table, fake.io, sign);
    EXPECT_EQ(trimmedRow(fake.io, 16), "# USERS - 1   LAST > W1ABCD");
    EXPECT_EQ(fake.io.screen.cursorRow(), 17);
    EXPECT_EQ(fake.io.screen.cursorColumn(), 1);

    // The five blanks wipe the tail of the longer call sign shown before.
    sign = "K2X";
    findOrAdd(table, fake.io, sign);
    EXPECT_EQ(trimmedRow(fake.io, 16), "# USERS - 2   LAST > K2X");

    // Finding a station shows nothing.
    fake.io.screen.moveCursor(1, 1);
    const Screen before = fake.io.screen;
    sign = "w1abcd";
    EXPECT_EQ(findOrAdd(table, fake.io, sign), 1);
    EXPECT_TRUE(fake.io.screen == before);
}

TEST(FindOrAdd, HoldsFiveHundredStationsAndRefusesTheNext) {
    testing::FakeIo fake;
    StationTable table;
    for (int n = 1; n <= MAX_STATIONS; ++n) {
        std::string sign = std::string{"S"}.append(std::to_string(n));
        ASSERT_EQ(findOrAdd(table, fake.io, sign), n);
    }
    EXPECT_EQ(trimmedRow(fake.io, 16), "# USERS - 500   LAST > S500");

    std::string extra = "n501";
    try {
        findOrAdd(table, fake.io, extra);
        FAIL() << "a 501st station was added";
    } catch (const RunError& e) {
        EXPECT_EQ(e.errorNumber, err::TABLE_FULL);
    }
    EXPECT_EQ(table.stationCount(), MAX_STATIONS);
    EXPECT_EQ(table.index.size(), 500U);
    EXPECT_EQ(trimmedRow(fake.io, 16), "# USERS - 500   LAST > S500");

    // The stations already held are still found, the full table notwithstanding.
    for (const char* held : {"s1", "S250 ", "S500-"}) {
        SCOPED_TRACE(held);
        std::string sign = held;
        EXPECT_NO_THROW(findOrAdd(table, fake.io, sign));
    }
    std::string last = "S500";
    EXPECT_EQ(findOrAdd(table, fake.io, last), 500);
}

TEST(FindOrAdd, FindsRowsStoredWithoutTheIndex) {
    testing::FakeIo fake;
    StationTable table;
    table.rows.push_back({"W1ABC", {}});
    table.rows.push_back({"K2XYZ", {}});
    std::string sign = "k2xyz";
    EXPECT_EQ(findOrAdd(table, fake.io, sign), 2);
    sign = "N3QRS";
    EXPECT_EQ(findOrAdd(table, fake.io, sign), 3);
    EXPECT_EQ(callSigns(table), (std::vector<std::string>{"W1ABC", "K2XYZ", "N3QRS"}));
}

TEST(StationCounts, RowAndTotalsTogetherOrApart) {
    testing::FakeIo fake;
    StationTable table;
    std::string a = "A";
    std::string b = "B";
    findOrAdd(table, fake.io, a);
    findOrAdd(table, fake.io, b);

    addCount(table, 1, CounterColumn::CONN, 1);
    addCount(table, 2, CounterColumn::CONN, 2);
    addCount(table, 2, CounterColumn::KT, 1);
    addToRow(table, 1, CounterColumn::SP, 0.5F);
    addToTotal(table, CounterColumn::SB, 7);

    EXPECT_EQ(table.row(1)[CounterColumn::CONN], 1);
    EXPECT_EQ(table.row(2)[CounterColumn::CONN], 2);
    EXPECT_EQ(table.totals[CounterColumn::CONN], 3);
    EXPECT_EQ(table.row(2)[CounterColumn::KT], 1);
    EXPECT_EQ(table.totals[CounterColumn::KT], 1);
    EXPECT_EQ(table.row(1)[CounterColumn::SP], 0.5F);
    EXPECT_EQ(table.totals[CounterColumn::SP], 0);
    EXPECT_EQ(table.totals[CounterColumn::SB], 7);
    EXPECT_EQ(table.row(1)[CounterColumn::SB], 0);
    EXPECT_EQ(table.row(2)[CounterColumn::SB], 0);
}

TEST(CarryHours, CarriesOnlyMinutesAbove59) {
    const struct {
        float hours, minutes, carriedHours, leftMinutes;
    } cases[] = {
        {0, 60, 1, 0},      {0, 125, 2, 5}, {3, 59, 3, 59},       {0, -5, 0, -5},
        {0, -125, 0, -125}, {4, 0, 4, 0},   {0, 59.5F, 0, 59.5F}, {1, 119.5F, 2, 59.5F},
        {0, 1620, 27, 0},   {2, 61, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hours << "h " << c.minutes << "m");
        float hours = c.hours;
        float minutes = c.minutes;
        carryHours(hours, minutes);
        EXPECT_EQ(hours, c.carriedHours);
        EXPECT_EQ(minutes, c.leftMinutes);
    }
}

// Sums of merged data files can hold minutes far beyond what a float counts exactly; the carry
// must still leave them below 60, so that carrying again changes nothing.
TEST(CarryHours, HugeMinutesEndBelowSixty) {
    for (const float huge : {6.7108984E7F, 1.0E10F, 8.888889E18F, 3.0E38F}) {
        SCOPED_TRACE(huge);
        float hours = 0;
        float minutes = huge;
        carryHours(hours, minutes);
        EXPECT_EQ(minutes, std::fmod(huge, 60.0F));
        EXPECT_GE(minutes, 0);
        EXPECT_LT(minutes, 60);
        EXPECT_NEAR(hours, huge / 60.0F, huge / 60.0F * 1.0E-6F);
        const float carried = hours;
        carryHours(hours, minutes);
        EXPECT_EQ(hours, carried);
    }
}

TEST(NormaliseTime, RowsAndTotalsCarryFromTheirOwnMinutes) {
    testing::FakeIo fake;
    StationTable table;
    for (const char* name : {"A", "B", "C", "D"}) {
        std::string sign = name;
        findOrAdd(table, fake.io, sign);
    }
    addCount(table, 1, CounterColumn::MNS, 50);
    addCount(table, 2, CounterColumn::MNS, 50);
    addCount(table, 3, CounterColumn::MNS, 60);
    addCount(table, 3, CounterColumn::HRS, 2);
    addCount(table, 4, CounterColumn::MNS, -45);

    normaliseTime(table);
    const float expected[][2] = {{0, 50}, {0, 50}, {3, 0}, {0, -45}};
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(table.row(n)[CounterColumn::HRS], expected[n - 1][0]);
        EXPECT_EQ(table.row(n)[CounterColumn::MNS], expected[n - 1][1]);
    }
    // The totals held 2 hours and 115 minutes: not the sum of the carried rows (3 h 55 m).
    EXPECT_EQ(table.totals[CounterColumn::HRS], 3);
    EXPECT_EQ(table.totals[CounterColumn::MNS], 55);

    const StationTable once = table;
    normaliseTime(table);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(table.row(n).counters, once.row(n).counters);
    EXPECT_EQ(table.totals.totals, once.totals.totals);
}

TEST(NormaliseTime, TwoRowsOfFiftyMinutesCarryOnlyInTheTotals) {
    testing::FakeIo fake;
    StationTable table;
    for (const char* name : {"A", "B"}) {
        std::string sign = name;
        addCount(table, findOrAdd(table, fake.io, sign), CounterColumn::MNS, 50);
    }
    normaliseTime(table);
    EXPECT_EQ(table.row(1)[CounterColumn::MNS], 50);
    EXPECT_EQ(table.row(2)[CounterColumn::MNS], 50);
    EXPECT_EQ(table.row(1)[CounterColumn::HRS], 0);
    EXPECT_EQ(table.totals[CounterColumn::HRS], 1);
    EXPECT_EQ(table.totals[CounterColumn::MNS], 40);
}

TEST(NormaliseTime, TotalsMergedApartFromRowsCarryOnTheirOwn) {
    StationTable table;
    table.rows.push_back({"A", {}});
    addToRow(table, 1, CounterColumn::MNS, 130);
    addToTotal(table, CounterColumn::MNS, 30);
    normaliseTime(table);
    EXPECT_EQ(table.row(1)[CounterColumn::HRS], 2);
    EXPECT_EQ(table.row(1)[CounterColumn::MNS], 10);
    EXPECT_EQ(table.totals[CounterColumn::HRS], 0);
    EXPECT_EQ(table.totals[CounterColumn::MNS], 30);
}

} // namespace
} // namespace logtally
