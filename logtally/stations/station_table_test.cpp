#include "logtally/stations/station_table.h"

#include "logtally/stations/report_fixture.h"
#include "logtally/textio/io/fakes.h"
#include "logtally/textio/run_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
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
    for (const StationRow& row : table.rows())
        signs.push_back(row.callSign);
    return signs;
}

// The rules in their plainest form, to hold the word-at-a-time code against.
std::string plainlyNormalised(std::string sign) {
    for (char& c : sign)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    while (!sign.empty() && (sign.back() == ' ' || sign.back() == '-'))
        sign.pop_back();
    return sign;
}

// A table kept by a linear search over the call signs in order.
struct LinearTable {
    std::vector<std::string> signs;
    int findOrAdd(const std::string& given) {
        const std::string sign = plainlyNormalised(given);
        const auto at = std::find(signs.begin(), signs.end(), sign);
        if (at != signs.end())
            return static_cast<int>(at - signs.begin()) + 1;
        signs.push_back(sign);
        return static_cast<int>(signs.size());
    }
};

// The row of every slot of the index, in slot order.
std::vector<std::uint32_t> slotsOf(const StationTable& table) {
    std::vector<std::uint32_t> slots;
    for (std::size_t slot = 0; slot < table.slotCount(); ++slot)
        slots.push_back(table.rowOfSlot(slot));
    return slots;
}

// Every row is found through the index at its own number, and the index holds nothing else.
void expectIndexMatchesRows(const StationTable& table) {
    int used = 0;
    for (std::size_t slot = 0; slot < table.slotCount(); ++slot)
        used += table.rowOfSlot(slot) != 0 ? 1 : 0;
    EXPECT_EQ(used, table.stationCount());
    for (int n = 1; n <= table.stationCount(); ++n) {
        SCOPED_TRACE(::testing::Message() << "row " << n << " '" << table.row(n).callSign << "'");
        EXPECT_EQ(table.findStation(table.row(n).callSign), n);
    }
}

// Looks up every call sign in turn, in the table and in the linear one, which must agree on
// every station number, every normalised call sign and the rows in the end.
void expectSameAsLinearSearch(const std::vector<std::string>& given) {
    testing::FakeIo fake;
    StationTable table;
    LinearTable linear;
    for (std::size_t i = 0; i < given.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "call sign " << i << " '" << given[i] << "'");
        std::string sign = given[i];
        ASSERT_EQ(findOrAdd(table, fake.io, sign), linear.findOrAdd(given[i]));
        ASSERT_EQ(sign, plainlyNormalised(given[i]));
    }
    EXPECT_EQ(callSigns(table), linear.signs);
    expectIndexMatchesRows(table);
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

// Every byte value at every place of call signs up to 17 bytes long, around blanks, dashes
// and lower-case letters: a-z alone change, and only blanks and dashes at the end go.
TEST(NormaliseCallSign, EveryByteAtEveryPlaceAsThePlainRules) {
    int mismatches = 0;
    for (std::size_t size = 1; size <= 17; ++size)
        for (const char filler : {'w', ' ', '-', 'Z'})
            for (std::size_t at = 0; at < size; ++at)
                for (int byte = 0; byte < 256; ++byte) {
                    std::string sign(size, filler);
                    sign[at] = static_cast<char>(byte);
                    const std::string want = plainlyNormalised(sign);
                    std::string got = sign;
                    normaliseCallSign(got);
                    if (got != want && ++mismatches <= 5)
                        ADD_FAILURE() << "size " << size << ", '" << filler << "' with byte "
                                      << byte << " at " << at << ": '" << got << "'";
                }
    EXPECT_EQ(mismatches, 0);
}

TEST(NormaliseCallSign, MixedBytesAsThePlainRules) {
    using namespace std::string_view_literals;
    const std::string_view bytes = "aAzZ`{@[ - -09\0\x01\x7F\x80\xA0\xAD\xC1\xE1\xFA\xFB\xFF"sv;
    std::mt19937 random(20261222);
    for (int round = 0; round < 20000; ++round) {
        std::string sign(random() % 21, ' ');
        for (char& c : sign)
            c = bytes[random() % bytes.size()];
        SCOPED_TRACE(sign);
        std::string got = sign;
        normaliseCallSign(got);
        ASSERT_EQ(got, plainlyNormalised(sign));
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
    for (const StationRow& row : table.rows())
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

    const std::vector<std::string> signsBefore = callSigns(table);
    const std::vector<std::uint32_t> indexBefore = slotsOf(table);
    const Screen screenBefore = fake.io.screen;
    for (const char* extra : {"n501", "a call sign longer than eight bytes", ""}) {
        SCOPED_TRACE(extra);
        std::string sign = extra;
        EXPECT_EQ(testing::errorOf([&] { findOrAdd(table, fake.io, sign); }), err::TABLE_FULL);
        EXPECT_EQ(testing::errorOf([&] { table.appendStation(extra); }), err::TABLE_FULL);
        EXPECT_EQ(callSigns(table), signsBefore);
        EXPECT_TRUE(slotsOf(table) == indexBefore);
        EXPECT_TRUE(fake.io.screen == screenBefore);
    }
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

TEST(AppendStation, AppendsSilentlyAndFindOrAddFindsTheRow) {
    testing::FakeIo fake;
    StationTable table;
    const Screen blank = fake.io.screen;
    EXPECT_EQ(table.appendStation("W1ABC"), 1);
    EXPECT_EQ(table.appendStation("KA1XYZ-15"), 2);
    EXPECT_TRUE(fake.io.screen == blank);
    for (const StationRow& row : table.rows())
        EXPECT_EQ(row.counters, (std::array<float, COUNTER_COLUMNS>{}));

    std::string sign = "ka1xyz-15 -";
    EXPECT_EQ(findOrAdd(table, fake.io, sign), 2);
    sign = "N3QRS";
    EXPECT_EQ(findOrAdd(table, fake.io, sign), 3);
    EXPECT_EQ(trimmedRow(fake.io, 16), "# USERS - 3   LAST > N3QRS");
    EXPECT_EQ(callSigns(table), (std::vector<std::string>{"W1ABC", "KA1XYZ-15", "N3QRS"}));
    expectIndexMatchesRows(table);
}

// Appending a call sign that is held already is the caller's mistake; the lookup still keeps to
// the first row of it, as a search of the rows in order would.
TEST(AppendStation, TheFirstRowOfACallSignIsTheOneFound) {
    StationTable table;
    for (const char* sign : {"A", "B", "A", "B"})
        table.appendStation(sign);
    EXPECT_EQ(table.findStation("A"), 1);
    EXPECT_EQ(table.findStation("B"), 2);
}

TEST(FindStation, ExactBytesOnlyAndZeroForACallSignNotHeld) {
    StationTable table;
    table.appendStation("W1ABC");
    table.appendStation("");
    table.appendStation("ABCDEFGHIJ");
    const struct {
        std::string_view sign;
        int station;
    } cases[] = {
        {"W1ABC", 1}, {"", 2},          {"ABCDEFGHIJ", 3},  {"w1abc", 0},   {"W1ABC ", 0},
        {"W1AB", 0},  {"ABCDEFGHI", 0}, {"ABCDEFGHIJ-", 0}, {{"\0", 1}, 0}, {{"W1ABC\0", 6}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "'" << c.sign << "' of " << c.sign.size());
        EXPECT_EQ(table.findStation(c.sign), c.station);
    }
}

// Call signs are kept apart by every byte, at every length, also where only the length or a
// byte past the eighth tells them apart, and what normalises to the same bytes is one station
// whichever length it was given at.
TEST(FindOrAdd, AgreesWithALinearSearchOverTheRows) {
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::vector<std::string> signs;
    } cases[] = {
        {"the empty call sign", {"", "A", " ", "-", "- - - - - - - - - -", "a", "", "A-"}},
        {"NUL bytes",
         {"AB"s, "AB\0"s, "AB\0\0"s, "\0"s, ""s, "\0\0\0\0\0\0\0\0\0"s, "A\0B"s, "ab\0 "s, "\0"s,
          "AB\0\0\0\0\0\0\0"s, "AB\0\0\0\0\0\0"s}},
        {"bytes of 128 and up",
         {"\xE1", "\xC1", "\xA0", "\xAD", "\xE1\xA0", "\xE1 ",
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "\xC1", "\x80W1ABC\x80"}},
        {"longer than eight bytes",
         {"ABCDEFGHI", "ABCDEFGHJ", "ABCDEFGHIJKLMNOP1", "ABCDEFGHIJKLMNOP2", "ABCDEFGHIJKLMNOPQ",
          "ABCDEFGHIJKLMNOP", "abcdefghi", "ABCDEFGHIJKLMNOP2 -",
          "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456788"}},
        {"normalised across eight bytes",
         {"abcdefgh- ", "ABCDEFGH", "W1ABC    ", "W1ABC", "w1abc-   - -", "ABCDEFG -", "ABCDEFG",
          "ABCDEFGH-", "ABCDEFGHIJKLMNOP----", "ABCDEFGHIJKLMNOP"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectSameAsLinearSearch(c.signs);
    }
}

// Many call signs whose search starts at the same slot, and more starting at the slots that
// follow, the run of them wrapping round from the last slot to the first; call signs of the
// same home slot that are not held must still be missed.
TEST(FindOrAdd, CallSignsOfTheSameHomeSlotWrappingRoundTheIndex) {
    const StationTable empty;
    const std::size_t LAST = empty.slotCount() - 1;
    std::map<std::size_t, std::vector<std::string>> byHome;
    for (int n = 0; n < 200000; ++n) {
        const std::string number = std::to_string(n);
        for (const std::string& sign :
             {std::string{"Q"}.append(number), std::string{"LONGCALLSIGN"}.append(number)}) {
            const std::size_t home = empty.homeSlotOf(sign);
            if (home == LAST - 1 || home == LAST || home <= 1)
                byHome[home].push_back(sign);
        }
    }
    const struct {
        std::size_t home;
        std::size_t held;
    } groups[] = {{LAST - 1, 20}, {LAST, 60}, {0, 40}, {1, 20}};
    std::vector<std::string> held;
    std::vector<std::string> notHeld;
    for (const auto& g : groups) {
        const std::vector<std::string>& signs = byHome[g.home];
        ASSERT_GE(signs.size(), g.held + 10) << "home slot " << g.home;
        held.insert(held.end(), signs.begin(), signs.begin() + static_cast<std::ptrdiff_t>(g.held));
        notHeld.insert(notHeld.end(), signs.begin() + static_cast<std::ptrdiff_t>(g.held),
                       signs.begin() + static_cast<std::ptrdiff_t>(g.held) + 10);
    }
    // Interleaved, so that each home slot's run is broken up by the others'.
    std::mt19937 random(7);
    std::shuffle(held.begin(), held.end(), random);
    std::vector<std::string> lookups = held;
    lookups.insert(lookups.end(), held.rbegin(), held.rend());
    expectSameAsLinearSearch(lookups);

    testing::FakeIo fake;
    StationTable table;
    for (std::string sign : held)
        findOrAdd(table, fake.io, sign);
    for (const std::string& sign : notHeld) {
        SCOPED_TRACE(sign);
        EXPECT_EQ(table.findStation(sign), 0);
    }
}

// A call sign and the same call sign with a NUL byte after it make the same word. Where the
// shorter one has been pushed on into the longer one's home slot, only the size tells them
// apart: fillers take every slot from the shorter one's home slot up to the longer one's.
TEST(FindOrAdd, CallSignsEndingInNulBytesAreKeptApartInOneSlot) {
    using namespace std::string_literals;
    const std::string sign = "Q1";
    const std::string longer = "Q1\0"s;
    StationTable table;
    const std::size_t mask = table.slotCount() - 1;
    const std::size_t from = table.homeSlotOf(sign);
    const std::size_t gap = (table.homeSlotOf(longer) - from) & mask;
    ASSERT_LT(gap, 400U);
    std::map<std::size_t, std::string> fillerOfSlot;
    for (int n = 0; n < 200000 && fillerOfSlot.size() < gap; ++n) {
        const std::string filler = std::string{"F"}.append(std::to_string(n));
        const std::size_t ahead = (table.homeSlotOf(filler) - from) & mask;
        if (ahead < gap)
            fillerOfSlot.try_emplace(ahead, filler);
    }
    ASSERT_EQ(fillerOfSlot.size(), gap);

    std::vector<std::string> lookups;
    lookups.reserve(fillerOfSlot.size() + 4);
    for (const auto& [ahead, filler] : fillerOfSlot)
        lookups.push_back(filler);
    for (const std::string& filler : lookups)
        table.appendStation(filler);
    table.appendStation(sign);
    EXPECT_EQ(table.findStation(longer), 0);
    EXPECT_EQ(table.findStation(sign), static_cast<int>(gap) + 1);

    lookups.insert(lookups.end(), {sign, longer, sign, longer});
    expectSameAsLinearSearch(lookups);
}

// Call signs of up to 14 bytes, each met again and again in other spellings (case, trailing
// blanks and dashes), so that most lookups find a station and many cross the eight-byte mark.
TEST(FindOrAdd, ManySpellingsAgreeWithALinearSearch) {
    using namespace std::string_view_literals;
    const std::string_view bytes = "AZ09 -\0\x80\xE1\xFF"
                                   "az"sv;
    std::mt19937 random(20261222);
    std::vector<std::string> bases;
    for (int n = 0; n < 450; ++n) {
        std::string base(1 + random() % 14, ' ');
        for (char& c : base)
            c = bytes[random() % bytes.size()];
        bases.push_back(base);
    }
    std::vector<std::string> lookups;
    for (int n = 0; n < 6000; ++n) {
        std::string sign = bases[random() % bases.size()];
        for (char& c : sign)
            if (c >= 'A' && c <= 'Z' && random() % 2 == 0)
                c = static_cast<char>(c - 'A' + 'a');
        for (std::size_t tail = random() % 4; tail > 0; --tail)
            sign.push_back(random() % 2 == 0 ? ' ' : '-');
        lookups.push_back(sign);
    }
    expectSameAsLinearSearch(lookups);
}

// The limit is the table's own: the index is sized from it once, and a table of many more
// stations than the default still finds every one and refuses the one past its limit.
TEST(StationLimit, IndexSizedFromTheLimitAndTheStationPastItRefused) {
    const struct {
        int limit;
        std::size_t slots;
    } cases[] = {{1, 4}, {3, 16}, {MAX_STATIONS, 2048}, {20000, 131072}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        testing::FakeIo fake;
        StationTable table(c.limit);
        EXPECT_EQ(table.maxStations(), c.limit);
        EXPECT_EQ(table.slotCount(), c.slots);
        for (int n = 1; n <= c.limit; ++n) {
            std::string sign = std::string{"s"}.append(std::to_string(n));
            ASSERT_EQ(findOrAdd(table, fake.io, sign), n);
        }
        std::string extra = "EXTRA";
        EXPECT_EQ(testing::errorOf([&] { findOrAdd(table, fake.io, extra); }), err::TABLE_FULL);
        EXPECT_EQ(table.stationCount(), c.limit);
        EXPECT_EQ(table.slotCount(), c.slots) << "the index never grows";
        expectIndexMatchesRows(table);
    }
    EXPECT_THROW(StationTable(0), std::invalid_argument);
    EXPECT_THROW(StationTable(MAX_STATION_LIMIT + 1), std::invalid_argument);
}

TEST(StationCounts, RowAndTotalsTogetherOrApart) {
    testing::FakeIo fake;
    StationTable table;
    std::string a = "A";
    std::string b = "B";
    findOrAdd(table, fake.io, a);
    findOrAdd(table, fake.io, b);

    table.addCount(1, CounterColumn::CONN, 1);
    table.addCount(2, CounterColumn::CONN, 2);
    table.addCount(2, CounterColumn::KT, 1);
    table.addToRow(1, CounterColumn::SP, 0.5F);
    table.addToTotal(CounterColumn::SB, 7);

    EXPECT_EQ(table.row(1)[CounterColumn::CONN], 1);
    EXPECT_EQ(table.row(2)[CounterColumn::CONN], 2);
    EXPECT_EQ(table.totals()[CounterColumn::CONN], 3);
    EXPECT_EQ(table.row(2)[CounterColumn::KT], 1);
    EXPECT_EQ(table.totals()[CounterColumn::KT], 1);
    EXPECT_EQ(table.row(1)[CounterColumn::SP], 0.5F);
    EXPECT_EQ(table.totals()[CounterColumn::SP], 0);
    EXPECT_EQ(table.totals()[CounterColumn::SB], 7);
    EXPECT_EQ(table.row(1)[CounterColumn::SB], 0);
    EXPECT_EQ(table.row(2)[CounterColumn::SB], 0);
}

// A sum beyond the largest single, either way, is error 6 and changes nothing: neither the
// row nor the total, nor any column of a merged record.
TEST(StationCounts, ASumThatWouldBeInfiniteIsOverflowAndChangesNothing) {
    testing::FakeIo fake;
    StationTable table;
    std::string a = "A";
    findOrAdd(table, fake.io, a);
    const float big = 3.0E38F;
    table.addToRow(1, CounterColumn::MNS, big);
    table.addToTotal(CounterColumn::CONN, -big);
    table.addToTotal(CounterColumn::MNS, 1.0F);

    const auto unchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(table.row(1)[CounterColumn::MNS], big);
        EXPECT_EQ(table.row(1)[CounterColumn::CONN], 0);
        EXPECT_EQ(table.totals()[CounterColumn::CONN], -big);
        EXPECT_EQ(table.totals()[CounterColumn::MNS], 1.0F);
    };
    EXPECT_EQ(testing::errorOf([&] { table.addCount(1, CounterColumn::MNS, big); }), err::OVERFLOW);
    unchanged("the row would overflow");
    EXPECT_EQ(testing::errorOf([&] { table.addCount(1, CounterColumn::CONN, -big); }),
              err::OVERFLOW);
    unchanged("the total would overflow");
    EXPECT_EQ(testing::errorOf([&] { table.addToRow(1, CounterColumn::MNS, big); }), err::OVERFLOW);
    EXPECT_EQ(testing::errorOf([&] { table.addToTotal(CounterColumn::CONN, -big); }),
              err::OVERFLOW);
    unchanged("one of them alone");

    std::array<float, COUNTER_COLUMNS> record{};
    record.fill(1.0F);
    record[static_cast<std::size_t>(CounterColumn::MNS) - 1] = big;
    EXPECT_EQ(testing::errorOf([&] { table.addToRow(1, record); }), err::OVERFLOW);
    record[static_cast<std::size_t>(CounterColumn::MNS) - 1] = 1.0F;
    record[static_cast<std::size_t>(CounterColumn::CONN) - 1] = -big;
    EXPECT_EQ(testing::errorOf([&] { table.addToTotals(record); }), err::OVERFLOW);
    unchanged("a merged record");

    // The largest single itself is a value like any other; one step beyond is not.
    table.addToTotal(CounterColumn::KT, FLOAT_LARGEST);
    table.addToTotal(CounterColumn::KT, 1.0F);
    EXPECT_EQ(table.totals()[CounterColumn::KT], FLOAT_LARGEST) << "rounds back, stays finite";
    EXPECT_EQ(testing::errorOf([&] { table.addToTotal(CounterColumn::KT, 2.0E31F); }),
              err::OVERFLOW);
    record.fill(1.0F);
    table.addToRow(1, record);
    EXPECT_EQ(table.row(1)[CounterColumn::CONN], 1.0F);
    EXPECT_EQ(table.row(1)[CounterColumn::MNS], big);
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

TEST(CarryHours, HoursThatWouldOverflowAreError6AndLeaveBothAsTheyWere) {
    float hours = FLOAT_LARGEST;
    float minutes = 3.0E38F;
    EXPECT_EQ(testing::errorOf([&] { carryHours(hours, minutes); }), err::OVERFLOW);
    EXPECT_EQ(hours, FLOAT_LARGEST);
    EXPECT_EQ(minutes, 3.0E38F);
}

TEST(NormaliseTime, RowsAndTotalsCarryFromTheirOwnMinutes) {
    testing::FakeIo fake;
    StationTable table;
    for (const char* name : {"A", "B", "C", "D"}) {
        std::string sign = name;
        findOrAdd(table, fake.io, sign);
    }
    table.addCount(1, CounterColumn::MNS, 50);
    table.addCount(2, CounterColumn::MNS, 50);
    table.addCount(3, CounterColumn::MNS, 60);
    table.addCount(3, CounterColumn::HRS, 2);
    table.addCount(4, CounterColumn::MNS, -45);

    normaliseTime(table);
    const float expected[][2] = {{0, 50}, {0, 50}, {3, 0}, {0, -45}};
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(table.row(n)[CounterColumn::HRS], expected[n - 1][0]);
        EXPECT_EQ(table.row(n)[CounterColumn::MNS], expected[n - 1][1]);
    }
    // The totals held 2 hours and 115 minutes: not the sum of the carried rows (3 h 55 m).
    EXPECT_EQ(table.totals()[CounterColumn::HRS], 3);
    EXPECT_EQ(table.totals()[CounterColumn::MNS], 55);

    const StationTable once = table;
    normaliseTime(table);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(table.row(n).counters, once.row(n).counters);
    EXPECT_EQ(table.totals().totals, once.totals().totals);
}

TEST(NormaliseTime, TwoRowsOfFiftyMinutesCarryOnlyInTheTotals) {
    testing::FakeIo fake;
    StationTable table;
    for (const char* name : {"A", "B"}) {
        std::string sign = name;
        table.addCount(findOrAdd(table, fake.io, sign), CounterColumn::MNS, 50);
    }
    normaliseTime(table);
    EXPECT_EQ(table.row(1)[CounterColumn::MNS], 50);
    EXPECT_EQ(table.row(2)[CounterColumn::MNS], 50);
    EXPECT_EQ(table.row(1)[CounterColumn::HRS], 0);
    EXPECT_EQ(table.totals()[CounterColumn::HRS], 1);
    EXPECT_EQ(table.totals()[CounterColumn::MNS], 40);
}

TEST(NormaliseTime, TotalsMergedApartFromRowsCarryOnTheirOwn) {
    StationTable table;
    table.appendStation("A");
    table.addToRow(1, CounterColumn::MNS, 130);
    table.addToTotal(CounterColumn::MNS, 30);
    normaliseTime(table);
    EXPECT_EQ(table.row(1)[CounterColumn::HRS], 2);
    EXPECT_EQ(table.row(1)[CounterColumn::MNS], 10);
    EXPECT_EQ(table.totals()[CounterColumn::HRS], 0);
    EXPECT_EQ(table.totals()[CounterColumn::MNS], 30);
}

} // namespace
} // namespace logtally
