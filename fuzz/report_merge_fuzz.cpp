// The data-file item reader and the report merge on arbitrary bytes.
//
// The item reader takes texts and numbers in an order the input chooses until the file ends:
// no text it returns holds a NUL or a 1Ah byte or exceeds the text limit, and it fails only
// with the errors of reading past the end (62), a number too large (6) or a bad type mark (13).
//
// The merge reads the bytes as a report data file and answers N to "ANOTHER ?" (or merges the
// same file twice first). A RunError is an outcome like any other; a merge that returns has
// closed channel 1 and left a table of at most 500 distinct, normalised call signs. Such a
// table is then written as a report data file and merged into an empty run: written again,
// that run's file must be the same bytes, so that nothing is lost between runs.
#include "fuzz/fuzz_check.h"
#include "fuzz/station_checks.h"

#include "logtally/stations/report_data_file.h"
#include "logtally/stations/station_table.h"
#include "logtally/textio/forms/text.h"
#include "logtally/textio/io/fakes.h"
#include "logtally/textio/io/file_input.h"
#include "logtally/textio/run_error.h"
#include "logtally/textio/text_io.h"

#include <cmath>
#include <string>

namespace {

using namespace logtally;
using logtally::testing::FakeIo;

const std::string INPUT_NAME = "REPORT.DAT";

void readItems(std::uint8_t choices, std::string_view bytes) {
    FakeIo fake;
    fake.files.files[INPUT_NAME] = std::string(bytes);
    openForReading(fake.io, 1, INPUT_NAME);
    for (unsigned n = 0; !atEndOfFile(fake.io, 1); ++n) {
        try {
            if ((choices >> (n % 8)) & 1U) {
                const float value = readNumberItem(fake.io, 1);
                FUZZ_CHECK(std::isfinite(value));
            } else {
                const std::string text = readTextItem(fake.io, 1);
                FUZZ_CHECK(text.size() <= MAX_TEXT_LENGTH);
                FUZZ_CHECK(text.find('\0') == std::string::npos);
                FUZZ_CHECK(text.find('\x1A') == std::string::npos);
            }
        } catch (const RunError& e) {
            FUZZ_CHECK(e.errorNumber == err::INPUT_PAST_END || e.errorNumber == err::OVERFLOW ||
                       e.errorNumber == err::TYPE_MISMATCH);
            // Past the end means that only blanks were left.
            if (e.errorNumber == err::INPUT_PAST_END)
                FUZZ_CHECK(atEndOfFile(fake.io, 1));
        }
    }
    closeChannel(fake.io, 1);
}

bool isMergeError(std::int16_t number) {
    return number == err::NO_NUMBER || number == err::OVERFLOW || number == err::TABLE_FULL ||
           number == err::TYPE_MISMATCH || number == err::INPUT_PAST_END;
}

void mergeBytes(std::uint8_t choices, std::string_view bytes) {
    FakeIo fake;
    fake.files.files[INPUT_NAME] = std::string(bytes);
    // Either N at once, or the same file a second time and then N.
    fake.keys.keys = (choices & 1U) != 0 ? "y\r" + INPUT_NAME + "\rn\r" : "n\r";
    fuzz::MergeRun state;
    state.inputFileName = INPUT_NAME;
    try {
        mergeReportDataFile(state.merge(), fake.io);
    } catch (const RunError& e) {
        FUZZ_CHECK(isMergeError(e.errorNumber));
        fuzz::checkTable(state.stations);
        return;
    } catch (const BreakRequest&) {
        fuzz::failCheck("a break although the script answers every question", __FILE__, __LINE__);
    }
    FUZZ_CHECK(!isChannelOpen(fake.io, DATA_FILE_CHANNEL));
    FUZZ_CHECK(fake.keys.position == fake.keys.keys.size());
    fuzz::checkTable(state.stations);
    fuzz::checkNormaliseTime(state.stations);
    fuzz::checkRoundTrip(state.stations);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input{data, size};
    const std::uint8_t itemChoices = input.takeByte();
    const std::uint8_t mergeChoices = input.takeByte();
    readItems(itemChoices, input.rest());
    mergeBytes(mergeChoices, input.rest());
    return 0;
}
